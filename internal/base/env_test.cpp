/*
 * Checks the .env parser on text in memory and the loader on real files in a temporary directory.
 * The parser cases compare whole key/value lists, or the exact error text with its line number.
 * The loader case changes the environment of the test process, so it first sets or clears the
 * variables its files name.
 */
#include "internal/base/env.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvia::base {
namespace {

TEST(DotEnv, ParsesCommentsExportAndQuotes) {
  // \\n reaches the parser as a backslash and an n, which double quotes turn into a newline; the #
  // after it is inside the quotes and starts no comment.
  auto parsed = ParseDotEnv(
      "# settings\n"
      "export APP_TIMEZONE=America/Panama\n"
      "\n"
      "QUOTED=\"a b\\n#c\"\n"
      "SINGLE='x $y'\n"
      "TRAIL=value # comment\n"
      "EMPTY=\n");
  ASSERT_TRUE(parsed) << parsed.error().Text();
  std::vector<std::pair<std::string, std::string>> want = {
      {"APP_TIMEZONE", "America/Panama"}, {"QUOTED", "a b\n#c"}, {"SINGLE", "x $y"},
      {"TRAIL", "value"},                 {"EMPTY", ""}};
  EXPECT_EQ(*parsed, want);
  EXPECT_FALSE(ParseDotEnv("JUST_A_WORD\n"));
  EXPECT_FALSE(ParseDotEnv("A=\"unterminated\n"));
}

TEST(DotEnv, QuotedValuesRunOverLinesAndKeepLineNumbers) {
  auto parsed = ParseDotEnv("KEY='first\nsecond' # note\nNEXT=\"tab\\there\"\n");
  ASSERT_TRUE(parsed) << parsed.error().Text();
  std::vector<std::pair<std::string, std::string>> want = {{"KEY", "first\nsecond"}, {"NEXT", "tab\there"}};
  EXPECT_EQ(*parsed, want);

  struct Case {
    const char* content;
    const char* error;
  };
  for (const Case& c : {Case{"A='one\ntwo'\nB=1\nbroken\n", "line 4: expected KEY=VALUE"},
                        Case{"A=1\nB=\"x\" y\n", "line 2: text after quoted value"},
                        Case{"\nbad key=1\n", "line 2: invalid key"},
                        Case{"A=1\nB='open\n", "line 2: unterminated quoted value"}}) {
    auto r = ParseDotEnv(c.content);
    ASSERT_FALSE(r) << c.content;
    EXPECT_EQ(r.error().Text(), c.error) << c.content;
  }
}

TEST(DotEnv, NeverOverridesAndSkipsBadFiles) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's files.
  fs::path dir = fs::temp_directory_path() / ("dotenv-test-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // Each unnamed stream closes at the end of its statement, so the files are complete before
    // they are loaded.
    std::ofstream(dir / "good.env") << "TOLVIA_T_SET=from-file\nTOLVIA_T_NEW=new\n";
    std::ofstream(dir / "bad.env") << "TOLVIA_T_BAD=1\nnot a line\n";
  }
  ::setenv("TOLVIA_T_SET", "from-env", 1);
  ::unsetenv("TOLVIA_T_NEW");
  ::unsetenv("TOLVIA_T_BAD");
  EXPECT_TRUE(LoadDotEnv((dir / "good.env").string()));
  EXPECT_EQ(Getenv("TOLVIA_T_SET"), "from-env");
  EXPECT_EQ(Getenv("TOLVIA_T_NEW"), "new");
  EXPECT_FALSE(LoadDotEnv((dir / "bad.env").string()));
  EXPECT_FALSE(LookupEnv("TOLVIA_T_BAD").has_value());  // malformed file sets nothing
  EXPECT_FALSE(LoadDotEnv((dir / "missing.env").string()));
  EXPECT_EQ(GetenvOr("TOLVIA_T_UNSET_X", "fallback"), "fallback");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tolvia::base
