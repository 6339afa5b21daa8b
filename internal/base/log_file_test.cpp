#include "internal/base/log_file.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

// What the scrubber cut out before it became a single forward scan: the same
// three shapes as one regular expression. Only for short texts here, where the
// library's recursion is harmless.
std::string ScrubbedByRegex(const std::string& text) {
  static const std::regex shapes(
      R"(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.?[A-Za-z0-9_-]*|\b(?:AKIA|ASIA)[A-Z0-9]{16}\b|[A-Za-z0-9+/]{40,}={0,2})");
  return std::regex_replace(text, shapes, "[redacted]");
}

TEST(LogScrubTest, CutsOutExactlyWhatTheRegularExpressionCut) {
  const std::string b64_40 = "wJalrXUtnFEMIK7MDENGbPxRfiCYEXAMPLEKEY12";  // 40 characters
  const std::vector<std::string> cases = {
      "",
      "plain text without secrets",
      "eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJhYmMifQ.c2lnbmF0dXJlLWJ5dGVz",
      "Bearer eyJhbGci.eyJzdWIi and more",       // two parts, no signature
      "eyJhbGci.eyJzdWIi.",                      // trailing dot
      "eyJabc.defgh.ijk",                        // first part too short
      "eyJabcd.efg.hij",                         // second part too short
      "xxeyJabcd.efghij",                        // inside a longer word
      "eyJeyJabcd.efgh-ij_kl.mn.op",
      "eyJ" + std::string(30, 'a') + "." + std::string(50, 'b') + ".sig=tail",
      "key AKIAIOSFODNN7EXAMPLE, ASIAIOSFODNN7EXAMPLE.",
      "AKIAIOSFODNN7EXAMPLEX",                   // not a whole word
      "_AKIAIOSFODNN7EXAMPLE",                   // joined to the word before
      "-AKIAIOSFODNN7EXAMPLE-",
      "AKIAiosfodnn7example",                    // lower case
      "AKIA0123456789ABCDEFeyJabcd.efgh",         // key id glued to a token
      b64_40.substr(0, 39),
      b64_40,
      b64_40 + "===",
      "a/b+" + b64_40 + "= rest",
      "session=" + b64_40 + "==&x=1",
      std::string(39, 'A') + "-" + std::string(39, 'B'),
      "ñ" + b64_40 + "\xff",
  };
  for (const auto& text : cases) {
    EXPECT_EQ(SafeValue("note", text), ScrubbedByRegex(text)) << text;
  }

  // Random texts built from the fragments of the three shapes, so that near misses
  // and overlaps of every kind come up; the seed is fixed.
  const std::vector<std::string> fragments = {"eyJ", ".", "AKIA", "ASIA", "=", "+", "/", "_", "-", " ",
                                           "A", "Z", "0", "9", "a", "J", "IOSFODNN", "\n", "\xc3\xb1"};
  std::mt19937 random(20240601);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::size_t count = random() % 80;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string& fragment = fragments[random() % fragments.size()];
      const std::size_t repeat = random() % 4 == 0 ? 1 + random() % 20 : 1;
      for (std::size_t r = 0; r < repeat; ++r) text += fragment;
    }
    ASSERT_EQ(SafeValue("note", text), ScrubbedByRegex(text)) << text;
  }
}

TEST_F(LogFileTest, HugeHostileTextsAreWrittenScrubbed) {
  // A token whose header holds a 60,000-letter algorithm name (the verifier
  // quotes it in its refusal), and a 35,000-character session that the user
  // pool repeats in its error.
  const std::string letters(60000, 'a');
  const std::string header = "eyJhbGciOiJ" + std::string(60000, 'Y') + "In0";
  const std::string token = header + ".eyJzdWIiOiJhYmMifQ.c2ln";
  std::string session;
  for (std::size_t i = 0; i < 35000; ++i) session += "AYABeQxk+/9z"[i % 12];

  const std::string path = (dir_ / "tolvia.log").string();
  auto sink = FileSink::Open(path, 1u << 22);
  ASSERT_TRUE(sink);
  Logger logger(sink, Level::kWarn);
  logger.Warn("jwt parse failed",
              {{"error", "token is malformed: signing method \"" + letters + "\" is not accepted"},
               {"raw", token}});
  logger.Error("password change failed",
               {{"error", "InvalidParameterException: Invalid session for the user: " + session}});
  // Texts that would make a careless scan go back over the same characters.
  std::string near_tokens;
  for (int i = 0; i < 20000; ++i) near_tokens += "eyJ";
  near_tokens += ".x";
  logger.Warn("near misses " + near_tokens, {{"text", std::string(50000, '=') + std::string(39, 'k')}});

  const std::string text = Read(path);
  EXPECT_NE(text.find("level=WARN msg=\"jwt parse failed\" error=\"token is malformed: signing method "
                      "\\\"[redacted]\\\" is not accepted\" raw=[redacted]\n"),
            std::string::npos);
  EXPECT_NE(text.find("level=ERROR msg=\"password change failed\" error=\"InvalidParameterException: Invalid "
                      "session for the user: [redacted]\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("level=WARN msg=\"near misses [redacted]"), std::string::npos);
  EXPECT_EQ(text.find(session.substr(0, 40)), std::string::npos);
  EXPECT_EQ(text.find(letters.substr(0, 40)), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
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
