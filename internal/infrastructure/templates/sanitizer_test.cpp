/*
 * Checks the sanitizer by comparing exact output strings for small HTML fragments, so attribute
 * order, escaping and the closing tags added by the parser are all part of the expectation. Most
 * cases run through one table under a policy that also allows style. Two further tests cover very
 * deep nesting and the scheme check on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/infrastructure/templates/sanitizer.hpp"

namespace tolvia::infrastructure::templates {
namespace {

// UGCPolicy does not list style, so the style checks are reached only by adding it here. h1 is
// left out on purpose of the list, and a table case relies on its style being removed.
Sanitizer EmailPolicy() {
  Sanitizer p = Sanitizer::UGCPolicy();
  p.AllowAttrs("style", {"p", "span", "div", "td", "th", "table", "tr", "a", "img"});
  return p;
}

TEST(Sanitizer, AllowListOverARealParse) {
  struct Case {
    std::string name, in, want;
  };
  // The parser decodes character references before the policy sees a value: the mixed-case script
  // address with a line feed and a named colon arrives as plain text, loses its blanks in SafeURL
  // and yields the scheme "javascript". The anchor then has no href and only its "x" remains.
  // Expected strings also show the parser's own repairs, such as the tbody added to a table. The
  // NUL case passes its length, 3, because a plain literal would end after "a".
  std::vector<Case> cases = {
      {"plain text is re-escaped", "a &lt; b &amp; \"c\"", "a &lt; b &amp; &#34;c&#34;"},
      {"allowed structure", "<p>x <strong>y</strong><br/>z</p>", "<p>x <strong>y</strong><br>z</p>"},
      {"script dropped whole", "a<script>alert(1)</script>b", "ab"},
      {"style dropped whole", "<style>p{color:red}</style><p>x</p>", "<p>x</p>"},
      {"event attributes dropped", "<p onclick=\"x()\" onmouseover=y>t</p>", "<p>t</p>"},
      {"img with event", "<img src=\"https://a/b.png\" onerror=\"alert(1)\" alt=\"b\">",
       "<img src=\"https://a/b.png\" alt=\"b\">"},
      {"img without safe src dropped", "<img src=\"javascript:alert(1)\">", ""},
      {"javascript href unwraps the anchor", "<a href=\"javascript:alert(1)\">x</a>", "x"},
      {"obfuscated scheme", "<a href=\"  JaVa&#x0A;Script&colon;alert(1)\">x</a>", "x"},
      {"data href", "<a href=\"data:text/html;base64,AAAA\">x</a>", "x"},
      {"data image", "<img src=\"data:image/png;base64,AAAA\">", ""},
      {"vbscript", "<a href=\"vbscript:msgbox\">x</a>", "x"},
      {"file", "<a href=\"file:///etc/passwd\">x</a>", "x"},
      {"allowed schemes kept",
       "<a href=\"HTTPS://a.pa/x\">1</a><a href=\"mailto:a@b.pa\">2</a><a href=\"/r#f\">3</a>",
       "<a href=\"HTTPS://a.pa/x\">1</a><a href=\"mailto:a@b.pa\">2</a><a href=\"/r#f\">3</a>"},
      {"href written first, rel and target never", "<a title=\"t\" rel=\"opener\" target=\"_blank\" href=\"/x\">x</a>",
       "<a href=\"/x\" title=\"t\">x</a>"},
      {"empty href unwraps", "<a href=\"\">x</a>", "x"},
      {"forms and frames", "<form action=\"/x\"><input value=\"v\"><button>b</button></form><iframe src=\"/\">i</iframe>", "b"},
      {"svg and math dropped", "<svg onload=\"alert(1)\"><text>t</text></svg><math><mi>x</mi></math>k", "k"},
      {"comments dropped", "a<!-- raw HTML omitted -->b", "ab"},
      {"broken nesting balanced", "<b><i>x</b>y</i>", "<b><i>x</i></b><i>y</i>"},
      {"unclosed elements closed", "<div><p>x", "<div><p>x</p></div>"},
      {"unknown element unwrapped", "<blink>x</blink><foo bar=1>y</foo>", "xy"},
      {"style on allowed element", "<p style=\"color:red\">x</p>", "<p style=\"color:red\">x</p>"},
      {"dangerous style dropped", "<p style=\"background:url(javascript:x)\">x</p><span style=\"width:expression(1)\">y</span>",
       "<p>x</p><span>y</span>"},
      {"style not allowed everywhere", "<h1 style=\"color:red\">x</h1>", "<h1>x</h1>"},
      {"attribute values escaped", "<img src=\"/a.png\" alt='\"><script>x</script>'>",
       "<img src=\"/a.png\" alt=\"&#34;&gt;&lt;script&gt;x&lt;/script&gt;\">"},
      {"tables", "<table><tr><td colspan=\"2\" onclick=\"x\">a</td></tr></table>",
       "<table><tbody><tr><td colspan=\"2\">a</td></tr></tbody></table>"},
      {"code class language only", "<code class=\"language-go\">a</code><code class=\"evil\">b</code>",
       "<code class=\"language-go\">a</code><code>b</code>"},
      {"head elements", "<meta http-equiv=\"refresh\" content=\"0;url=/x\"><base href=\"https://evil/\">t", "t"},
      {"invalid utf8 replaced", std::string("a\xff") + "b", "a\xef\xbf\xbd" "b"},
      {"nul dropped", std::string("a\0b", 3), "ab"},
  };
  Sanitizer policy = EmailPolicy();
  for (const auto& c : cases) {
    // Adds the case name to a failure message, since all cases share the same EXPECT line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(policy.Sanitize(c.in), c.want);
  }
}

TEST(Sanitizer, DeepNestingDoesNotExhaustTheStack) {
  std::string in;
  // The tags are never closed, so each one nests inside the one before, 5000 levels in the input.
  for (int i = 0; i < 5000; ++i) in += "<blockquote>";
  in += "x";
  std::string out = EmailPolicy().Sanitize(in);
  // Only the survival of the text is checked, not how many levels come out.
  EXPECT_NE(out.find('x'), std::string::npos);
  EXPECT_EQ(out.find("<script"), std::string::npos);
}

TEST(Sanitizer, SafeURL) {
  struct Case {
    std::string url;
    bool safe;
  };
  // The pairs probe where the scheme ends: a colon after a slash or question mark belongs to a
  // relative address, letter case and embedded tabs change nothing, and a colon in first place
  // gives an empty scheme, which is refused. A well-formed scheme outside the list, such as ftp,
  // is refused too.
  std::vector<Case> cases = {
      {"https://a.pa", true}, {"http://a.pa", true},     {"mailto:x@y.pa", true},
      {"/rel", true},         {"rel/path?q=1:2", true},  {"#frag", true},
      {"javascript:x", false}, {"JAVASCRIPT:x", false},  {" java\tscript:x", false},
      {"data:image/png;base64,AA", false}, {"vbscript:x", false}, {"ftp://x", false},
      {":x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Sanitizer::SafeURL(c.url), c.safe);
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::templates
