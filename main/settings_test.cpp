#include "main/settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "internal/base/env.hpp"

namespace tolvia::main {
namespace {

namespace fs = std::filesystem;

// Three folders standing for the source folder, the executable's folder and the
// working directory, each with its own ".env".
class DotEnvOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("tolvia-dotenv-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    for (const char* d : {"source", "bin", "work"}) fs::create_directories(root_ / d);
    for (const char* v : kVars) ::unsetenv(v);
  }
  void TearDown() override {
    for (const char* v : kVars) ::unsetenv(v);
    fs::remove_all(root_);
  }
  void Write(const std::string& dir, const std::string& text) { std::ofstream(root_ / dir / ".env") << text; }
  std::vector<std::string> Files() const {
    return DotEnvFiles((root_ / "source").string(), (root_ / "bin" / "tolvia").string(), (root_ / "work").string());
  }

  static constexpr const char* kVars[] = {"TOLVIA_T_REAL", "TOLVIA_T_A", "TOLVIA_T_B", "TOLVIA_T_C", "TOLVIA_T_D",
                                          kUpdateManifestURLSetting};
  fs::path root_;
};

TEST_F(DotEnvOrderTest, FilesComeInTheirOrder) {
  const auto files = Files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], (root_ / "source" / ".env").string());
  EXPECT_EQ(files[1], (root_ / "bin" / ".env").string());
  EXPECT_EQ(files[2], (root_ / "work" / ".env").string());
  // Unknown places are skipped.
  EXPECT_EQ(DotEnvFiles("", "", "/w"), (std::vector<std::string>{"/w/.env"}));
}

TEST_F(DotEnvOrderTest, RealEnvironmentWinsThenTheFirstFileThatSetsAVariable) {
  ::setenv("TOLVIA_T_REAL", "real", 1);
  Write("source", "TOLVIA_T_REAL=source\nTOLVIA_T_A=source\n");
  Write("bin", "TOLVIA_T_A=bin\nTOLVIA_T_B=bin\n");
  Write("work", "TOLVIA_T_B=work\nTOLVIA_T_C=work\n");
  LoadDotEnvFiles(Files());
  EXPECT_EQ(base::Getenv("TOLVIA_T_REAL"), "real");
  EXPECT_EQ(base::Getenv("TOLVIA_T_A"), "source");
  EXPECT_EQ(base::Getenv("TOLVIA_T_B"), "bin");  // beside the executable beats the working directory
  EXPECT_EQ(base::Getenv("TOLVIA_T_C"), "work");
}

TEST_F(DotEnvOrderTest, AMalformedOrMissingFileIsSkippedAndTheOthersStillLoad) {
  // No file in the source folder; a syntax error beside the executable.
  Write("bin", "TOLVIA_T_A=bin\nthis line is not an assignment\nTOLVIA_T_D=bin\n");
  Write("work", "TOLVIA_T_A=work\nTOLVIA_T_C=work\n");
  LoadDotEnvFiles(Files());
  EXPECT_EQ(base::Getenv("TOLVIA_T_A"), "work");  // the malformed file set nothing
  EXPECT_FALSE(base::LookupEnv("TOLVIA_T_D").has_value());
  EXPECT_EQ(base::Getenv("TOLVIA_T_C"), "work");
}

TEST_F(DotEnvOrderTest, UpdateManifestComesOnlyFromTheEnvironmentOrBesideTheExecutable) {
  const std::string beside = (root_ / "bin" / ".env").string();
  // The source folder's and the working directory's files cannot set it.
  Write("source", "UPDATE_MANIFEST_URL=https://source.example/m.json\n");
  Write("work", "UPDATE_MANIFEST_URL=https://evil.example/m.json\nTOLVIA_T_C=work\n");
  LoadDotEnvFiles(Files(), beside);
  EXPECT_FALSE(base::LookupEnv(kUpdateManifestURLSetting).has_value());
  EXPECT_EQ(base::Getenv("TOLVIA_T_C"), "work");

  // Beside the executable it is taken, even though an earlier file named another.
  Write("bin", "UPDATE_MANIFEST_URL=https://updates.example/m.json\n");
  LoadDotEnvFiles(Files(), beside);
  EXPECT_EQ(base::Getenv(kUpdateManifestURLSetting), "https://updates.example/m.json");

  // The process environment wins over every file.
  ::setenv(kUpdateManifestURLSetting, "https://env.example/m.json", 1);
  LoadDotEnvFiles(Files(), beside);
  EXPECT_EQ(base::Getenv(kUpdateManifestURLSetting), "https://env.example/m.json");
}

TEST(ConfiguredZoneTest, FallsBackToPanama) {
  struct Case {
    std::string setting;
    std::string zone;
  };
  const std::vector<Case> cases = {
      {"", "America/Panama"},
      {"Not/AZone", "America/Panama"},
      {"Europe/Madrid", "Europe/Madrid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    auto zone = ConfiguredZone(c.setting);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(base::ZoneName(*zone), c.zone);
  }
}

}  // namespace
}  // namespace tolvia::main
