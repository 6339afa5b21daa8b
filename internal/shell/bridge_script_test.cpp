/*
 * Checks where InjectScript puts its tag and whether both bridge scripts behave under node.
 * Placement is compared as whole strings, while each script goes through a temporary file to a
 * harness whose exit status alone decides the test.
 */
#include "internal/shell/bridge_script.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolvia::shell {
namespace {

TEST(InjectScriptTest, PlacesTheScriptFirstInHead) {
  struct Case {
    std::string html;
    std::string expected;
  };
  // Covers a tag in capitals with attributes, text without a head, and a <header> ahead of <head>,
  // which a search for the bare prefix "<head" would wrongly match.
  const std::vector<Case> cases = {
      {"<html><head><script type=\"module\" src=\"/a.js\"></script></head></html>",
       "<html><head><script>S</script><script type=\"module\" src=\"/a.js\"></script></head></html>"},
      {"<!doctype html><HTML><HEAD lang=\"en\"><title>t</title></HEAD>",
       "<!doctype html><HTML><HEAD lang=\"en\"><script>S</script><title>t</title></HEAD>"},
      {"<html><header></header><head>\n<meta></head>", "<html><header></header><head><script>S</script>\n<meta></head>"},
      {"<p>no head</p>", "<script>S</script><p>no head</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(InjectScript(c.html, "S"), c.expected);
  }
}

// The scripts run under node with stand-ins for the web view and the browser:
// calls, plain-text rejections, events, token handling.
void RunHarness(const std::string& script, const std::string& mode) {
  namespace fs = std::filesystem;
  // Mode and process id keep the two variants, and test processes running side by side, in
  // separate folders.
  const fs::path dir = fs::temp_directory_path() / ("tolvia-bridge-" + mode + "-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path script_file = dir / "bridge.js";
  // The unnamed stream closes at the end of this statement, so node finds the script fully
  // written.
  std::ofstream(script_file) << script;
  const std::string harness = std::string(TOLVIA_SHELL_SOURCE_DIR) + "/bridge_script_harness.js";
  const std::string cmd = "node '" + harness + "' '" + script_file.string() + "' " + mode;
  const int rc = std::system(cmd.c_str());
  fs::remove_all(dir);
  EXPECT_EQ(rc, 0) << cmd;
}

TEST(BridgeScriptTest, WindowVariantBehaves) { RunHarness(WindowBridgeScript(), "window"); }

TEST(BridgeScriptTest, HttpVariantBehaves) { RunHarness(HttpBridgeScript(), "http"); }

}  // namespace
}  // namespace tolvia::shell
