/*
 * Tests the path from a template text to a finished e-mail: month formatting, placeholder
 * substitution, Markdown conversion, the rel attribute on links and the frame around the content.
 * The early tests call single functions and compare exact strings. The later ones put hostile
 * values and bodies through the whole renderer and inspect the resulting document, partly by
 * searching for substrings and partly by parsing it again with Gumbo. The last test reaches the
 * renderer through the TemplateRenderer port.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <gumbo.h>

#include <map>
#include <string>

#include "internal/infrastructure/templates/email_renderer.hpp"
#include "internal/infrastructure/templates/format.hpp"
#include "internal/infrastructure/templates/frame.hpp"
#include "internal/infrastructure/templates/html.hpp"
#include "internal/infrastructure/templates/link_rel.hpp"
#include "internal/infrastructure/templates/placeholders.hpp"

namespace tolvia::infrastructure::templates {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Moves on by one character after a match, so overlapping matches count: "aa" occurs twice in
// "aaa".
std::size_t Count(const std::string& s, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
  return n;
}

TEST(EscapeHTML, EscapesTheFiveCharactersOnly) {
  EXPECT_EQ(EscapeHTML("a & b < c > d \" e ' f á"), "a &amp; b &lt; c &gt; d &#34; e &#39; f á");
  // Escaping is not idempotent: text that is already escaped gets escaped again. Each text must
  // therefore pass through exactly once on its way into the document.
  EXPECT_EQ(EscapeHTML("&amp;"), "&amp;amp;");
}

TEST(EmailHeader, EscapesEachTextExactlyOnce) {
  std::string h = EmailHeader("Res. A & B <x>", "7\"B", "Recibo 'de' Pago");
  EXPECT_THAT(h, HasSubstr(">Res. A &amp; B &lt;x&gt;</h1>"));
  EXPECT_THAT(h, HasSubstr("Casa 7&#34;B</p>"));
  EXPECT_THAT(h, HasSubstr(">Recibo &#39;de&#39; Pago</div>"));
  // Would appear if a text were escaped both by a caller and by the header.
  EXPECT_THAT(h, Not(HasSubstr("&amp;amp;")));
  EXPECT_THAT(h, Not(HasSubstr("<x>")));
  EXPECT_THAT(h, HasSubstr("background:#224A39;padding:40px 32px 24px 32px;text-align:center;"));
  EXPECT_THAT(h, HasSubstr("text-transform:uppercase;letter-spacing:1.5px;"));
}

TEST(EmailHeader, NoHouseLineWhenHouseIsEmpty) {
  EXPECT_THAT(EmailHeader("T", "", "B"), Not(HasSubstr("Casa")));
  EXPECT_THAT(EmailHeader("T", "12", "B"), HasSubstr("Casa 12"));
  // Wrapping without header data uses a default title and badge and, having no house, leaves out
  // the house line.
  std::string doc = WrapEmailHTML("<p>x</p>");
  EXPECT_THAT(doc, Not(HasSubstr("Casa")));
  EXPECT_THAT(doc, HasSubstr(">Tolvia</h1>"));
  EXPECT_THAT(doc, HasSubstr(">Comunicación</div>"));
}

TEST(EmailDocument, ShellHeaderContentFooterInOrder) {
  std::string doc = EmailDocument("<tr><td>HEADER</td></tr>", "<p>CONTENT</p>");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(doc.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_THAT(doc, HasSubstr("<html lang=\"es\">"));
  EXPECT_THAT(doc, HasSubstr("<meta charset=\"UTF-8\">"));
  EXPECT_THAT(doc, HasSubstr("content=\"width=device-width,initial-scale=1\""));
  EXPECT_THAT(doc, HasSubstr("max-width=\"560\""));
  EXPECT_THAT(doc, HasSubstr("max-width:560px;"));
  EXPECT_THAT(doc, HasSubstr("box-shadow:0 4px 6px -1px rgba(0,0,0,0.1);"));
  auto header = doc.find("HEADER");
  // The marker includes the table cell around the content, so this also pins the cell's padding
  // and the line break after it.
  auto content = doc.find("<tr><td style=\"padding:32px;\">\n<p>CONTENT</p>");
  auto footer = doc.find("Este es un mensaje autom&aacute;tico de Tolvia. Por favor no responder a este correo.");
  auto brand = doc.find("TOLVIA &mdash; Gesti&oacute;n de Conjuntos Residenciales");
  // The order checks below need these to stop the test first: npos is the largest size_t, so a
  // missing footer would still compare as coming after the content.
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(content, std::string::npos);
  ASSERT_NE(footer, std::string::npos);
  ASSERT_NE(brand, std::string::npos);
  EXPECT_LT(header, content);
  EXPECT_LT(content, footer);
  EXPECT_LT(footer, brand);
  // The closing tag is seven characters and the newline makes eight.
  EXPECT_EQ(doc.substr(doc.size() - 8), "</html>\n");
}

TEST(FormatMonth, ValidKeysAndFallbacks) {
  struct Case {
    std::string in, want;
  };
  // Anything that is not exactly four digits, a hyphen and a month from 01 to 12 comes back
  // unchanged, including a one-digit month, months 00 and 13, and a valid key with a trailing
  // character.
  std::vector<Case> cases = {
      {"2025-03", "marzo 2025"},   {"2024-12", "diciembre 2024"}, {"2024-01", "enero 2024"},
      {"2024-09", "septiembre 2024"}, {"2024-1", "2024-1"},        {"2024-13", "2024-13"},
      {"2024-00", "2024-00"},      {"abc", "abc"},                {"2024-03x", "2024-03x"},
      {"", ""},                    {"24-03", "24-03"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(FormatMonth(c.in), c.want);
  }
}

TEST(Substitute, OnePassNeverRescansValues) {
  // The value of the first key spells the second key. Replacing key by key would turn it into
  // "Ana"; the single pass continues behind the inserted text and leaves it alone.
  std::vector<Placeholder> ps = {{"{casa}", "{propietario}"}, {"{propietario}", "Ana"}};
  EXPECT_EQ(Substitute("{casa} / {propietario}", ps), "{propietario} / Ana");
  // Longest key at a position wins; unknown placeholders stay.
  std::vector<Placeholder> nested = {{"{a}", "1"}, {"{{a}}", "2"}};
  // At position 0 the longer key matches and is consumed before the scan reaches the {a} inside
  // it, so the result is 2 and not {1}. The unfinished braces at the end are copied as text.
  EXPECT_EQ(Substitute("{{a}} {a} {b} {{", nested), "2 1 {b} {{");
  EXPECT_EQ(Substitute("", nested), "");
  EXPECT_EQ(Substitute("x{a}", {}), "x{a}");
}

TEST(FormatCustomTemplateHTML, BothBraceFormsAndEscaping) {
  // Each key is given in one brace form and used in both: {casa} also fills {{casa}}, and
  // {{ownerName}} also fills {ownerName}. A key with an empty value is still replaced, which
  // leaves the bare brackets.
  std::map<std::string, std::string> values = {
      {"{casa}", "12B"}, {"{{ownerName}}", "Ana <b>"}, {"{{monthlyFee}}", ""}};
  std::string html =
      FormatCustomTemplateHTML("Casa {casa} y {{casa}}; {ownerName} / {{ownerName}} [{{monthlyFee}}]", values);
  EXPECT_EQ(html, "<p>Casa 12B y 12B; Ana &lt;b&gt; / Ana &lt;b&gt; []</p>\n");
}

TEST(FormatCustomTemplateHTML, MarkdownInSafeMode) {
  std::string html = FormatCustomTemplateHTML(
      "**Hola** {x}\n\n<script>alert(1)</script>\n\n[a](javascript:alert(1))",
      {{"{x}", "<img src=x onerror=alert(1)>"}});
  // The value's markup appears as visible text, while raw HTML in the body itself is replaced by a
  // comment.
  EXPECT_THAT(html, HasSubstr("<strong>Hola</strong> &lt;img src=x onerror=alert(1)&gt;"));
  EXPECT_THAT(html, HasSubstr("<!-- raw HTML omitted -->"));
  EXPECT_THAT(html, Not(HasSubstr("<script")));
  // This path keeps the anchor and empties its address. With an empty href it gets no rel either.
  EXPECT_THAT(html, HasSubstr("<a href=\"\">a</a>"));
}

TEST(EnforceLinkRel, RewritesAnchorsWithHref) {
  struct Case {
    std::string in, want;
  };
  // rel goes directly behind href, ahead of any later attribute, and blanks or line breaks between
  // attributes shrink to one space. An anchor with an empty or missing href stays as it was, abbr
  // is not taken for an anchor, and a tag cut off at the end of the text is copied.
  std::vector<Case> cases = {
      {"<a href=\"https://x.pa\">x</a>", "<a href=\"https://x.pa\" rel=\"noopener noreferrer\">x</a>"},
      {"<a  title=\"t\" href=\"/p\" class=\"c\">x</a>",
       "<a title=\"t\" href=\"/p\" rel=\"noopener noreferrer\" class=\"c\">x</a>"},
      {"<a href=\"\">x</a>", "<a href=\"\">x</a>"},
      {"<a title=\"t\">x</a>", "<a title=\"t\">x</a>"},
      {"<abbr title=\"a\">x</abbr><a\nhref=\"m\">y</a>",
       "<abbr title=\"a\">x</abbr><a href=\"m\" rel=\"noopener noreferrer\">y</a>"},
      {"plain <a", "plain <a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EnforceLinkRel(c.in), c.want);
  }
}

// Parses an e-mail document as a browser would and fails on anything active:
// script-like elements, event attributes, or addresses with unsafe schemes.
void ExpectInert(const std::string& doc) {
  GumboOutput* out = gumbo_parse(doc.c_str());
  // An explicit stack instead of recursion; the order of visits does not matter because each node
  // is judged alone.
  std::vector<const GumboNode*> stack = {out->root};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    // The node's data is a union, so the element member must not be read for a text or comment
    // node.
    if (n->type != GUMBO_NODE_ELEMENT) continue;
    const GumboElement& el = n->v.element;
    // Unrecognised tags all get the name "unknown", which is on the list below, so an invented
    // element fails the test as well.
    std::string tag = el.tag == GUMBO_TAG_UNKNOWN ? "unknown" : gumbo_normalized_tagname(el.tag);
    for (const char* bad : {"script", "style", "iframe", "object", "embed", "svg", "math", "form",
                            "input", "base", "link", "unknown"}) {
      EXPECT_NE(tag, bad);
    }
    if (el.tag == GUMBO_TAG_META) {
      // Only the frame's own two meta elements.
      bool own = false;
      for (unsigned i = 0; i < el.attributes.length; ++i) {
        std::string name = static_cast<GumboAttribute*>(el.attributes.data[i])->name;
        // One of these two attributes is enough. A meta element with only http-equiv and content,
        // such as a refresh, fails.
        own = own || name == "charset" || name == "name";
      }
      EXPECT_TRUE(own);
    }
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      const auto* a = static_cast<GumboAttribute*>(el.attributes.data[i]);
      std::string name = a->name;
      // Any attribute whose name begins with "on" counts as an event handler, so no list of events
      // has to be kept up to date.
      EXPECT_NE(name.rfind("on", 0), 0u) << tag << " " << name;
      if (name == "href" || name == "src") {
        // An empty address passes, since SafeURL treats it as relative.
        EXPECT_TRUE(Sanitizer::SafeURL(a->value)) << a->value;
      }
    }
    for (unsigned i = 0; i < el.children.length; ++i) {
      stack.push_back(static_cast<const GumboNode*>(el.children.data[i]));
    }
  }
  // gumbo_parse works with the default options, so the same ones free the tree. This comes last
  // because the nodes on the stack point into it.
  gumbo_destroy_output(&kGumboDefaultOptions, out);
}

// Owner names as an imported workbook can carry them, each placed where a
// community's text puts a name: alone on its line, inside a sentence and as
// the text of the community's own link. Every one must come out as the name's
// own characters, never as markup.
struct HostileName {
  std::string name;
  std::string as_text;  // how the HTML shows it
};
const std::vector<HostileName>& HostileNames() {
  // Each name would form a Markdown or HTML construct if it were inserted raw. In the multi-line
  // one all three line breaks become spaces, two of them side by side, hence the double space
  // after "Ana". The name ending in a backslash matters inside link text, where it would otherwise
  // escape the closing bracket and break the link.
  static const std::vector<HostileName> names = {
      {"[Pague aquí](http://evil.example/phish)", "[Pague aquí](http://evil.example/phish)"},
      {"![x](http://evil.example/track.png)", "![x](http://evil.example/track.png)"},
      {"<http://evil.example/auto>", "&lt;http://evil.example/auto&gt;"},
      {"[x]: http://evil.example/ref", "[x]: http://evil.example/ref"},
      {"**Ana** _Pérez_ `code`", "**Ana** _Pérez_ `code`"},
      {"# Grande", "# Grande"},
      {"1. Ana", "1. Ana"},
      {"- Ana", "- Ana"},
      {"> cita", "&gt; cita"},
      {"Ana\n\n# Grande\n---", "Ana  # Grande ---"},
      {"AT&T &copy; <b>x</b>", "AT&amp;T &amp;copy; &lt;b&gt;x&lt;/b&gt;"},
      {"C:\\casa\\", "C:\\casa\\"},
  };
  return names;
}

TEST(HostileValues, NamesAreLiteralTextInCommunicationsRemindersAndNotices) {
  // The name stands alone on its line, in a sentence and as link text. The literal [x] is there
  // for the name written as a reference definition: if that took effect, [x] would turn into a
  // link.
  const std::string body =
      "{{ownerName}}\n\nEstimado {{ownerName}}, vea [x] y [{{ownerName}}](https://pagos.example/casa).";
  auto renderer = NewEmailRenderer();
  for (const auto& n : HostileNames()) {
    SCOPED_TRACE(n.name);
    const std::map<std::string, std::string> values = {{"{{ownerName}}", n.name}};
    // The same body and values go through both the communication and the reminder path, and the
    // checks below apply to each result.
    auto communication = renderer->RenderCommunication(body, values);
    ASSERT_TRUE(communication.has_value());
    const std::string reminder = FormatCustomTemplateHTML(body, values);
    for (const std::string* html : std::vector<const std::string*>{&*communication, &reminder}) {
      EXPECT_THAT(*html, HasSubstr("Estimado " + n.as_text + ", vea [x] y"));
      // The trailing space keeps abbr out of the count. A second anchor could only come from the
      // name.
      EXPECT_EQ(Count(*html, "<a "), 1u) << *html;  // the community's own link only
      EXPECT_THAT(*html, HasSubstr("<a href=\"https://pagos.example/casa\" rel=\"noopener noreferrer\">" +
                                   n.as_text + "</a>"));
      EXPECT_THAT(*html, Not(HasSubstr("<img")));
      // The name's address is expected as visible text, so the search includes the closing quote,
      // which would follow it only as an attribute value.
      EXPECT_THAT(*html, Not(HasSubstr("evil.example/ref\"")));
      // The constructs the names would produce. Rule and ordered list are searched without the
      // closing bracket, so that forms with attributes, such as a list with a start number, are
      // caught too.
      for (const char* tag : {"<h1>", "<hr", "<strong>", "<em>", "<code>", "<ol", "<ul>", "<li>", "<blockquote>", "<b>"}) {
        EXPECT_THAT(*html, Not(HasSubstr(tag)));
      }
    }
  }
}

TEST(HostileValues, EscapeMarkdownEscapesPunctuationAndJoinsLines) {
  struct Case {
    std::string value, escaped;
  };
  // A carriage return followed by a line feed counts as one break and gives one space, and either
  // character alone gives one as well. Digits, blanks and accented letters stay untouched. Braces
  // are escaped too, so a value that spells a placeholder no longer has its exact form.
  const std::vector<Case> cases = {
      {"Ana María", "Ana María"},
      {"[a](b)", "\\[a\\]\\(b\\)"},
      {"!*_`#<>&\\", "\\!\\*\\_\\`\\#\\<\\>\\&\\\\"},
      {"12.50 $ 3-4", "12\\.50 \\$ 3\\-4"},
      {"uno\r\ndos\nres\rx", "uno dos res x"},
      {"{{casa}} ~|^'\"", "\\{\\{casa\\}\\} \\~\\|\\^\\'\\\""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeMarkdown(c.value), c.escaped) << c.value;
}

TEST(FormatCustomTemplateHTML, LinksTheCommunityWroteGetRel) {
  // The value lands inside a link target. EscapeMarkdown writes its hyphen as "\-", so the
  // expected "A-1" shows that no backslash is left in the address.
  EXPECT_EQ(FormatCustomTemplateHTML("Pague en [el portal](https://pagos.example/{casa}).", {{"{casa}", "A-1"}}),
            "<p>Pague en <a href=\"https://pagos.example/A-1\" rel=\"noopener noreferrer\">el portal</a>.</p>\n");
}

// GoogleTest builds a new fixture for every test, so each one works with its own renderer.
class RenderCommunicationTest : public ::testing::Test {
 protected:
  std::string Render(const std::string& body, const std::map<std::string, std::string>& vars = {}) {
    auto r = renderer_->RenderCommunication(body, vars);
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed render is recorded
    // here and the test goes on with an empty document.
    EXPECT_TRUE(r.has_value());
    return r.value_or("");
  }
  std::shared_ptr<EmailRenderer> renderer_ = NewEmailRenderer();
};

TEST_F(RenderCommunicationTest, EscapesValuesAndKeepsUnknownPlaceholders) {
  // Only one of the two placeholders has a value; the other must stay visible with its braces.
  std::string doc = Render("Estimado {{name}}, casa {{house}}", {{"{{name}}", "María <Admin>"}});
  EXPECT_THAT(doc, HasSubstr("<p>Estimado María &lt;Admin&gt;, casa {{house}}</p>"));
  EXPECT_THAT(doc, Not(HasSubstr("<Admin>")));
}

TEST_F(RenderCommunicationTest, LinksGetRelRightAfterHref) {
  std::string doc = Render("Vea [el aviso](https://example.com/a?b=1&c=2 \"T\")");
  // The Markdown title follows rel, which shows that rel is placed behind href and not at the end
  // of the tag. The ampersand in the address is escaped once.
  EXPECT_THAT(doc, HasSubstr("<a href=\"https://example.com/a?b=1&amp;c=2\" rel=\"noopener noreferrer\" "
                             "title=\"T\">el aviso</a>"));
}

TEST_F(RenderCommunicationTest, FramedInTheStandardFrame) {
  std::string doc = Render("# Aviso\n\nTexto");
  EXPECT_THAT(doc, HasSubstr(">Tolvia</h1>"));
  EXPECT_THAT(doc, HasSubstr("<h1>Aviso</h1>"));
  EXPECT_THAT(doc, HasSubstr("TOLVIA &mdash;"));
  // A second doctype would mean the body had been framed twice.
  EXPECT_EQ(Count(doc, "<!DOCTYPE html>"), 1u);
}

TEST_F(RenderCommunicationTest, HostileBodiesAndValuesComeOutInert) {
  struct Case {
    std::string name, body;
    std::map<std::string, std::string> vars;
  };
  // These bodies are checked for being inert, not for exact output. The entity in one link decodes
  // to a tab inside the scheme name, which SafeURL skips before judging it. The last value ends a
  // three-byte UTF-8 character after two bytes, directly before a script tag, so the repair must
  // not let the broken character hide the tag that follows.
  std::vector<Case> cases = {
      {"script block", "<script>alert(1)</script>", {}},
      {"script inline", "hola <script>alert(1)</script> fin", {}},
      {"event attribute", "<img src=x onerror=alert(1)>", {}},
      {"event in value", "{{v}}", {{"{{v}}", "<img src=x onerror=alert(1)>"}}},
      {"javascript link", "[x](javascript:alert(1))", {}},
      {"javascript entity link", "[x](jav&#x09;ascript:alert(1))", {}},
      {"javascript autolink", "<javascript:alert(1)>", {}},
      {"data link", "[x](data:text/html;base64,PHNjcmlwdD4=)", {}},
      {"data image svg", "![x](data:image/svg+xml;base64,PHN2Zz4=)", {}},
      {"vbscript", "[x](vbscript:msgbox)", {}},
      {"markdown link in value", "{{v}}", {{"{{v}}", "[x](javascript:alert(1))"}}},
      {"broken nesting", "<div><b><i>x</b></i><p><table><td>y</div>", {}},
      {"iframe", "<iframe src=\"https://evil\"></iframe>", {}},
      {"style element", "<style>body{}</style>", {}},
      {"svg onload", "<svg onload=alert(1)>", {}},
      {"invalid utf8", std::string("a\xff\xfe <b>\xc3(") + " onclick", {}},
      {"invalid utf8 value", "{{v}}", {{"{{v}}", std::string("\xe2\x80<script>")}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string doc = Render(c.body, c.vars);
    ExpectInert(doc);
    // The byte 0xFF occurs nowhere in valid UTF-8, so finding it would mean that input bytes had
    // passed through unrepaired.
    EXPECT_EQ(doc.find('\xff'), std::string::npos);
  }
}

TEST_F(RenderCommunicationTest, OrdinaryMarkdownSurvives) {
  // The counterpart to the hostile cases: common Markdown has to come through with its attributes.
  // The list starting at 3 needs its start number, the code block its language class and the image
  // its title. Two blanks at the end of a line make a line break.
  std::string doc = Render(
      "## Título\n\n- uno\n- *dos*\n\n3. tres\n\n> cita `code`\n\n```go\nx := 1\n```\n\n"
      "![logo](https://x.pa/l.png \"L\")\n\nlínea  \nsiguiente\n\n---\n\n[correo](mailto:a@b.pa) "
      "[rel](/ruta)");
  EXPECT_THAT(doc, HasSubstr("<h2>Título</h2>"));
  EXPECT_THAT(doc, HasSubstr("<ul>\n<li>uno</li>\n<li><em>dos</em></li>\n</ul>"));
  EXPECT_THAT(doc, HasSubstr("<ol start=\"3\">"));
  EXPECT_THAT(doc, HasSubstr("<blockquote>\n<p>cita <code>code</code></p>\n</blockquote>"));
  EXPECT_THAT(doc, HasSubstr("<pre><code class=\"language-go\">x := 1\n</code></pre>"));
  EXPECT_THAT(doc, HasSubstr("<img src=\"https://x.pa/l.png\" alt=\"logo\" title=\"L\">"));
  EXPECT_THAT(doc, HasSubstr("línea<br>\nsiguiente"));
  EXPECT_THAT(doc, HasSubstr("<hr>"));
  EXPECT_THAT(doc, HasSubstr("<a href=\"mailto:a@b.pa\" rel=\"noopener noreferrer\">correo</a>"));
  EXPECT_THAT(doc, HasSubstr("<a href=\"/ruta\" rel=\"noopener noreferrer\">rel</a>"));
}

}  // namespace
}  // namespace tolvia::infrastructure::templates

namespace tolvia::infrastructure::templates {
namespace {

TEST(EmailRendererPort, RenderAnswersHtmlContentWithoutSubject) {
  // Held as the port type, so the call goes through the interface that the application layer uses,
  // not through the concrete renderer.
  std::shared_ptr<application::ports::TemplateRenderer> port = NewEmailRenderer();
  auto content = port->Render(base::Background(), "Hola {{name}}", {{"{{name}}", "Ana & Luis"}});
  ASSERT_TRUE(content.has_value());
  EXPECT_EQ(content->subject, "");
  EXPECT_EQ(content->content_type, "text/html");
  EXPECT_TRUE(content->metadata.empty());
  // The ampersand in the value is escaped exactly once on this path too.
  EXPECT_THAT(content->body, ::testing::HasSubstr("<p>Hola Ana &amp; Luis</p>"));
  EXPECT_EQ(content->body.rfind("<!DOCTYPE html>", 0), 0u);
}

}  // namespace
}  // namespace tolvia::infrastructure::templates
