#pragma once
// Helpers of the self-update hand-off tests: a folder per test, a stand-in
// program that leaves a mark when started, a stand-in process to outlive.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace tolvia::testsupport {

// A fresh temporary folder named after `prefix`, the process and the running test.
inline std::filesystem::path FreshTestDir(const std::string& prefix) {
  const auto dir = std::filesystem::temp_directory_path() /
                   (prefix + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// A program that writes `mark` into started.txt beside itself.
inline void WriteMarkingProgram(const std::filesystem::path& p, const std::string& mark) {
  std::ofstream(p) << "#!/bin/sh\necho " << mark << " > \"$(dirname \"$0\")/started.txt\"\n";
  std::filesystem::permissions(p, std::filesystem::perms::owner_all);
}

// A child process that lives until it is killed (at most 60 seconds).
inline pid_t StartStandInProcess() {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The file's text once it is not empty, or "" after 30 seconds.
inline std::string WaitForFileText(const std::filesystem::path& p) {
  for (int i = 0; i < 300; ++i) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    if (!ss.str().empty()) return ss.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

}  // namespace tolvia::testsupport
