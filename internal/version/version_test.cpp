#include "internal/version/version.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace tolvia::version {
namespace {

// The build hands the project's version to the library; the test receives the same
// value through its own definition, so a broken hand-over shows here.
TEST(VersionTest, IsTheProjectVersion) {
  EXPECT_EQ(CurrentVersion(), TOLVIA_TEST_PROJECT_VERSION);
  EXPECT_TRUE(std::regex_match(CurrentVersion(), std::regex(R"(\d+\.\d+\.\d+)"))) << CurrentVersion();
}

}  // namespace
}  // namespace tolvia::version
