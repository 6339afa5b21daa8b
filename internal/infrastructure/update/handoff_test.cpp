#include "internal/infrastructure/update/handoff.hpp"

#include "internal/testsupport/handoff.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace tolvia::infrastructure::update {
namespace {

namespace fs = std::filesystem;

TEST(WindowsWatchdogScript, WaitsInstallsStartsAndDeletesItself) {
  auto s = WindowsWatchdogScript(4242, "C:\\Program Files\\Tolvia\\tolvia\\tolvia.exe",
                                 "C:\\Temp\\tolvia-update-123.exe");
  ASSERT_TRUE(s) << s.error().Text();
  // The whole text is compared, since the order of the lines matters as much as their content:
  // wait, install, start, delete.
  EXPECT_EQ(*s,
            "@echo off\n"
            ":loop\n"
            "timeout /t 2 /nobreak >nul\n"
            "tasklist /FI \"PID eq 4242\" 2>nul | find \"4242\" >nul\n"
            "if not errorlevel 1 goto loop\n"
            "echo Running installer...\n"
            "\"C:\\Temp\\tolvia-update-123.exe\" /S\n"
            "if errorlevel 1 (\n"
            "    echo Installer failed with code %errorlevel% — launching app anyway...\n"
            ")\n"
            "start \"\" \"C:\\Program Files\\Tolvia\\tolvia\\tolvia.exe\"\n"
            "\n"
            ":: Clean up this batch file (safe: cmd.exe already read it)\n"
            "del \"%~f0\" >nul 2>&1\n");
}

TEST(WindowsWatchdogScript, WithoutInstallerOnlyRestarts) {
  auto s = WindowsWatchdogScript(7, "C:\\a\\tolvia.exe", "");
  ASSERT_TRUE(s);
  // Both echo lines belong to the optional block, so the missing word shows that the block was
  // left out whole.
  EXPECT_EQ(s->find("installer"), std::string::npos);
  EXPECT_NE(s->find("if not errorlevel 1 goto loop\nstart \"\" \"C:\\a\\tolvia.exe\"\n"), std::string::npos);
}

TEST(WindowsWatchdogScript, RefusesPathsTheQuotingCannotCarry) {
  EXPECT_EQ(WindowsWatchdogScript(1, "", "").error().Text(), "spawnWindowsWatchdog: execPath is empty");
  // One input for each refusal: a double quote, a percent sign and a line break. Each is tried as
  // the installer and as the program, because the two are checked separately.
  for (const char* bad : {"C:\\a\"&calc&\".exe", "C:\\%PATH%\\x.exe", "C:\\a\r\nb.exe"}) {
    EXPECT_FALSE(WindowsWatchdogScript(1, "C:\\ok.exe", bad)) << bad;
    EXPECT_FALSE(WindowsWatchdogScript(1, bad, "")) << bad;
  }
}

TEST(PosixHandoffScript, RefusesPathsTheQuotingCannotCarry) {
  EXPECT_FALSE(PosixHandoffScript(1, "", "", "/tmp/s.sh"));
  // A single quote, a line break and another control byte, each tried as the program and as the
  // downloaded file.
  for (const char* bad : {"/tmp/it's", "/tmp/a\nb", "/tmp/a\x01"}) {
    EXPECT_FALSE(PosixHandoffScript(1, bad, "/tmp/new", "/tmp/s.sh")) << bad;
    EXPECT_FALSE(PosixHandoffScript(1, "/tmp/prog", bad, "/tmp/s.sh")) << bad;
  }
  // Spaces, dollars and back-quotes are plain text inside single quotes.
  auto ok = PosixHandoffScript(1, "/tmp/a b/$(x)`y`", "/tmp/new", "/tmp/s.sh");
  ASSERT_TRUE(ok);
  EXPECT_NE(ok->find("prog='/tmp/a b/$(x)`y`'\n"), std::string::npos);
}

// A real hand-off in a folder of its own: a stand-in "program" process that the
// script must outlive, a stand-in new program that leaves a mark when started.
class PosixHandoffRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testsupport::FreshTestDir("tolvia-handoff-test-");
    // The space in the folder name makes the run depend on the quoting in the script.
    fs::create_directories(dir_ / "app dir");
    fs::create_directories(dir_ / "tmp");
    program_ = dir_ / "app dir" / "tolvia";
    WriteScript(program_, "old");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteScript(const fs::path& p, const std::string& mark) { testsupport::WriteMarkingProgram(p, mark); }
  pid_t StartStandIn() { return testsupport::StartStandInProcess(); }
  std::string WaitForFile(const fs::path& p) { return testsupport::WaitForFileText(p); }

  fs::path dir_;
  fs::path program_;
};

TEST_F(PosixHandoffRun, InstallsTheNewProgramAfterTheProcessEndsAndStartsIt) {
  const fs::path downloaded = dir_ / "tmp" / "tolvia-update-abc";
  WriteScript(downloaded, "new");
  // Without an execute bit here, the permission checks further down can pass only if the script
  // has run chmod.
  fs::permissions(downloaded, fs::perms::owner_read | fs::perms::owner_write);  // as downloaded: 0600
  const pid_t standin = StartStandIn();

  auto handoff = NewPosixHandoff((dir_ / "tmp").string());
  ASSERT_TRUE(handoff->Spawn(standin, program_.string(), downloaded.string()));
  const fs::path script = dir_ / "tmp" / "tolvia-handoff.sh";
  EXPECT_TRUE(fs::exists(script));

  // While our process lives nothing is touched.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The 1.5 seconds are longer than the script's one-second sleep, so its loop has had time to
  // test the process more than once.
  EXPECT_FALSE(fs::exists(dir_ / "app dir" / "started.txt"));
  EXPECT_TRUE(fs::exists(downloaded));

  ::kill(standin, SIGTERM);
  // Reaping is needed for the script to go on: an ended but unreaped child still answers kill -0.
  int status = 0;
  ::waitpid(standin, &status, 0);

  // "new" shows that the downloaded content now sits at the program's path and was started from
  // there.
  EXPECT_EQ(WaitForFile(dir_ / "app dir" / "started.txt"), "new\n");
  const auto perms = fs::status(program_).permissions();
  EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);
  // The program is started in the background before the script deletes itself, so its mark can
  // appear first. The loop allows up to 300 times 100 ms, which is 30 seconds.
  for (int i = 0; i < 300 && fs::exists(script); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(script));
  // No waiting is needed for these two: the rename and the removal of the download come before the
  // start of the program.
  EXPECT_FALSE(fs::exists(downloaded));
  EXPECT_FALSE(fs::exists(dir_ / "app dir" / ".tolvia-update.tmp"));
}

TEST_F(PosixHandoffRun, StartsTheOldProgramWhenInstallingFails) {
  const pid_t standin = StartStandIn();
  auto handoff = NewPosixHandoff((dir_ / "tmp").string());
  // The downloaded file is gone: the copy fails, the old program starts again.
  ASSERT_TRUE(handoff->Spawn(standin, program_.string(), (dir_ / "tmp" / "missing").string()));
  ::kill(standin, SIGTERM);
  // Reaped for the same reason as in the test above.
  int status = 0;
  ::waitpid(standin, &status, 0);
  // cp fails on the missing file, so the rename is skipped and the program written in SetUp is
  // what starts.
  EXPECT_EQ(WaitForFile(dir_ / "app dir" / "started.txt"), "old\n");
}

}  // namespace
}  // namespace tolvia::infrastructure::update
