#include "internal/base/log_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tolvia::base::log {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tolvia-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(LogFileTest, WarningsAndErrorsGoToTheFileWithoutSecrets) {
  const std::string path = (dir_ / "tolvia" / "tolvia.log").string();
  auto sink = FileSink::Open(path);
  ASSERT_TRUE(sink);
  Logger logger(sink, Level::kWarn);
  const std::string jwt = "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhYmMifQ.c2lnbmF0dXJlLWJ5dGVz";
  logger.Info("signed in", {{"email", "ana@example.com"}});
  logger.Warn("sqs: report message approaching size limit", {{"tenantID", "t-1"}});
  logger.Error("failed to send bulk receipt via SQS",
               {{"error", "send failed for " + jwt + " with key AKIAIOSFODNN7EXAMPLE"},
                {"houseId", "A-12"},
                {"password", "Hunter2!secret"},
                {"TemporaryPassword", "Tmp-Pass1!"},
                {"idToken", jwt},
                {"SecretAccessKey", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"},
                {"note", "line one\nline two"}});
  const std::string text = Read(path);
  EXPECT_EQ(text.find("signed in"), std::string::npos) << "info is not kept";
  EXPECT_NE(text.find("level=WARN msg=\"sqs: report message approaching size limit\" tenantID=t-1"), std::string::npos)
      << text;
  EXPECT_NE(text.find("level=ERROR msg=\"failed to send bulk receipt via SQS\""), std::string::npos) << text;
  EXPECT_NE(text.find("houseId=A-12"), std::string::npos);
  for (const std::string& secret : {jwt, std::string("AKIAIOSFODNN7EXAMPLE"), std::string("Hunter2!secret"),
                                   std::string("Tmp-Pass1!"), std::string("wJalrXUtnFEMI/K7MDENG")}) {
    EXPECT_EQ(text.find(secret), std::string::npos) << secret << " leaked:\n" << text;
  }
  EXPECT_NE(text.find("password=[redacted]"), std::string::npos);
  EXPECT_NE(text.find("note=\"line one\\nline two\""), std::string::npos) << "one record, one line";
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir_ / "tolvia").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LogFileTest, TheFileIsKeptSmallByRotation) {
  const std::string path = (dir_ / "tolvia.log").string();
  auto sink = FileSink::Open(path, 4096);
  ASSERT_TRUE(sink);
  Logger logger(sink, Level::kWarn);
  for (int i = 0; i < 200; ++i) logger.Error("receipt could not be queued", {{"houseId", std::to_string(i)}});
  EXPECT_LE(std::filesystem::file_size(path), 4096u);
  ASSERT_TRUE(std::filesystem::exists(path + ".1"));
  EXPECT_LE(std::filesystem::file_size(path + ".1"), 4096u);
  EXPECT_FALSE(std::filesystem::exists(path + ".2"));
  EXPECT_NE(Read(path).find("houseId=199"), std::string::npos) << "the newest line is in the current file";

  // A reopened file goes on where it was, still within the bound.
  sink.reset();
  auto again = FileSink::Open(path, 4096);
  ASSERT_TRUE(again);
  Logger(again, Level::kWarn).Error("after restart");
  EXPECT_LE(std::filesystem::file_size(path), 4096u);
  EXPECT_NE(Read(path).find("after restart"), std::string::npos);
}

TEST(LogFilePathTest, StateFolderFollowsTheXDGSetting) {
  const char* old_state = std::getenv("XDG_STATE_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_state = old_state ? old_state : "", saved_home = old_home ? old_home : "";
  ::setenv("HOME", "/home/ana", 1);
  ::setenv("XDG_STATE_HOME", "/var/state", 1);
  EXPECT_EQ(StateLogPath(), "/var/state/tolvia/tolvia.log");
  ::setenv("XDG_STATE_HOME", "relative/state", 1);  // only absolute paths count
  EXPECT_EQ(StateLogPath(), "/home/ana/.local/state/tolvia/tolvia.log");
  ::unsetenv("XDG_STATE_HOME");
  EXPECT_EQ(StateLogPath(), "/home/ana/.local/state/tolvia/tolvia.log");
  ::unsetenv("HOME");
  EXPECT_EQ(StateLogPath(), "");
  if (old_state) ::setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace tolvia::base::log
