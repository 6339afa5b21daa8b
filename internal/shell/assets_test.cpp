/*
 * Checks request routing against small fixed tables, and content types by file name. The routing
 * tests compare the path of the asset found, so a fallback to the index shows up as "index.html".
 */
#include "internal/shell/assets.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tolvia::shell {
namespace {

// AssetTable keeps only a span, so this array must outlive each table built on it.
constexpr std::array<Asset, 3> kFiles{{
    {"index.html", "text/html; charset=utf-8", "<html></html>"},
    {"assets/index-1a2b.js", "text/javascript; charset=utf-8", "console.log(1)"},
    {"fonts/geist.woff2", "font/woff2", "wOF2"},
}};

TEST(AssetTableTest, ResolveUsesHistoryRouting) {
  const AssetTable table(kFiles);
  struct Case {
    std::string request;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/assets/index-1a2b.js", "assets/index-1a2b.js"},
      {"/assets/index-1a2b.js?v=3", "assets/index-1a2b.js"},
      {"/fonts/geist.woff2#x", "fonts/geist.woff2"},
      {"/dashboard", "index.html"},
      {"/payments/import", "index.html"},
      {"/login?next=%2Fstaff", "index.html"},
      {"/assets/missing.js", "index.html"},
      {"/../index.html", "index.html"},
      {"//assets/index-1a2b.js", "assets/index-1a2b.js"},
  };
  // Paths are matched as plain text, with no resolving of "..": "/../index.html" becomes
  // "../index.html", matches nothing and reaches the index by the fallback. All leading slashes
  // go, so "//assets/index-1a2b.js" still finds its file.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    const Asset* a = table.Resolve(c.request);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->path, c.path);
  }
}

TEST(AssetTableTest, WithoutAnIndexUnknownPathsFindNothing) {
  const std::array<Asset, 1> only_js{{{"app.js", "text/javascript", "x"}}};
  const AssetTable table(only_js);
  EXPECT_EQ(table.Resolve("/dashboard"), nullptr);
  // Shows that the table itself works, so the null above comes from the missing index.
  ASSERT_NE(table.Resolve("/app.js"), nullptr);
}

TEST(AssetTableTest, MimeTypes) {
  struct Case {
    std::string path;
    std::string mime;
  };
  const std::vector<Case> cases = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index-1a2b.js", "text/javascript; charset=utf-8"},
      {"assets/index-1a2b.css", "text/css; charset=utf-8"},
      {"fonts/Geist.WOFF2", "font/woff2"},
      {"fonts/nunito.woff", "font/woff"},
      {"logo.svg", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"README", "application/octet-stream"},
      {"dir.v2/file", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(MimeTypeFor(c.path), c.mime);
  }
}

}  // namespace
}  // namespace tolvia::shell
