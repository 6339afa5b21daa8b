/*
 * Rewrites an HTML fragment so that just the elements and attributes named by a policy remain.
 * Sanitize repairs the UTF-8, lets Gumbo build a tree and hands it to SanitizeWalker, which walks
 * it depth first and appends to one output string. For an element the walker asks the policy about
 * the tag and its attributes, then ValidValue about each value, and writes, unwraps or drops the
 * element. A policy is filled through AllowElements and AllowAttrs before use; Sanitize reads it
 * without changing it.
 */
#include "internal/infrastructure/templates/sanitizer.hpp"

#include <gumbo.h>

#include <cctype>
#include <memory>
#include <vector>

#include "internal/base/text.hpp"
#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::templates {

namespace {

// Tags written without a closing tag. A void element newly allowed by a policy has to be listed
// here too, or Run would write a closing tag for it.
bool IsVoid(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_BR:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_WBR:
    case GUMBO_TAG_COL:
      return true;
    default:
      return false;
  }
}

// Elements dropped with everything inside them: their content is code, a
// foreign document or form state, never text meant for the reader.
bool DropsContent(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_META:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_BASE:
      return true;
    default:
      return false;
  }
}

// At most nine digits, so the number always fits a 32-bit int. The sign is stripped before the
// length check: "-5" passes where a sign is allowed, while "-" alone becomes empty and fails.
bool AllDigits(std::string_view v, bool allow_sign) {
  if (allow_sign && !v.empty() && v[0] == '-') v.remove_prefix(1);
  if (v.empty() || v.size() > 9) return false;
  for (char c : v) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Compares without regard to case, but the value is later written as it came: "LEFT" passes and
// stays "LEFT".
bool OneOf(std::string_view v, std::initializer_list<std::string_view> options) {
  for (auto o : options) {
    if (base::EqualFold(v, o)) return true;
  }
  return false;
}

bool SafeStyle(std::string_view v) {
  // Plain declarations only: nothing that loads, runs or escapes.
  std::string lower = base::ToLower(v);
  // Matched anywhere in the lower-cased text, and one hit drops the whole attribute, so
  // "scroll-behavior:smooth" fails because of "behavior". The backslash and the comment opener are
  // listed because CSS escapes and comments could split a word that this search looks for.
  for (std::string_view bad : {"url(", "expression", "javascript", "vbscript", "behavior",
                               "-moz-binding", "@import", "\\", "<", ">", "/*"}) {
    if (lower.find(bad) != std::string::npos) return false;
  }
  return true;
}

// Letters, digits and hyphens, starting with a letter: "es-PA" passes, "e" is too short and "1a"
// starts with a digit.
bool SafeLang(std::string_view v) {
  if (v.size() < 2 || v.size() > 35) return false;
  for (char c : v) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return std::isalpha(static_cast<unsigned char>(v[0])) != 0;
}

bool SafeCodeClass(std::string_view v) {
  constexpr std::string_view kPrefix = "language-";
  // The size test comes first and demands at least one character after the prefix, so "language-"
  // alone fails. A space is not accepted further down, which limits the attribute to a single
  // class.
  if (v.size() <= kPrefix.size() || v.substr(0, kPrefix.size()) != kPrefix) return false;
  for (char c : v.substr(kPrefix.size())) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '+' && c != '#') {
      return false;
    }
  }
  return true;
}

// Runs after AllowsAttr has accepted the name. An attribute without a rule here passes with any
// value and is merely escaped, so allowing a new one usually means adding its rule as well.
bool ValidValue(std::string_view tag, std::string_view attr, std::string_view v) {
  // The empty check is needed because SafeURL counts an empty string as a relative address.
  if (attr == "href" || attr == "src" || attr == "cite") return !v.empty() && Sanitizer::SafeURL(v);
  if (attr == "style") return SafeStyle(v);
  if (attr == "width" || attr == "height" || attr == "colspan" || attr == "rowspan" ||
      attr == "span") {
    return AllDigits(v, false);
  }
  if (attr == "start" || attr == "value") return AllDigits(v, true);
  if (attr == "align") return OneOf(v, {"left", "right", "center", "justify"});
  if (attr == "valign") return OneOf(v, {"top", "middle", "bottom", "baseline"});
  if (attr == "dir") return OneOf(v, {"ltr", "rtl", "auto"});
  if (attr == "lang") return SafeLang(v);
  if (attr == "class") return tag == "code" && SafeCodeClass(v);
  if (attr == "type") return v == "1" || v == "a" || v == "A" || v == "i" || v == "I";
  if (attr == "scope") return OneOf(v, {"row", "col", "rowgroup", "colgroup"});
  return true;  // plain texts: title, alt, abbr, datetime
}

}  // namespace

Sanitizer Sanitizer::UGCPolicy() {
  Sanitizer p;
  p.AllowElements({"p", "br", "hr", "div", "span", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote",
                   "pre", "code", "kbd", "samp", "var", "tt", "em", "strong", "b", "i", "u", "s",
                   "strike", "del", "ins", "mark", "small", "big", "sub", "sup", "abbr", "acronym",
                   "cite", "dfn", "q", "time", "ul", "ol", "li", "dl", "dt", "dd", "table", "caption",
                   "colgroup", "col", "thead", "tbody", "tfoot", "tr", "th", "td", "figure",
                   "figcaption", "address", "article", "aside", "section", "header", "footer",
                   "details", "summary", "center", "bdi", "bdo", "ruby", "rp", "rt", "wbr", "a",
                   "img"});
  // Allowed on every element that is itself allowed, without an entry per tag in attrs_.
  p.global_attrs_ = {"title", "dir", "lang"};
  p.AllowAttrs("href", {"a"});
  p.AllowAttrs("src", {"img"});
  p.AllowAttrs("alt", {"img"});
  p.AllowAttrs("width", {"img", "table", "td", "th", "col", "colgroup"});
  p.AllowAttrs("height", {"img", "td", "th", "tr"});
  p.AllowAttrs("align", {"img", "p", "div", "table", "tr", "td", "th", "thead", "tbody", "tfoot",
                         "caption", "col", "colgroup", "h1", "h2", "h3", "h4", "h5", "h6"});
  p.AllowAttrs("valign", {"tr", "td", "th", "thead", "tbody", "tfoot", "col", "colgroup"});
  p.AllowAttrs("colspan", {"td", "th"});
  p.AllowAttrs("rowspan", {"td", "th"});
  p.AllowAttrs("span", {"col", "colgroup"});
  p.AllowAttrs("scope", {"th"});
  p.AllowAttrs("abbr", {"th"});
  p.AllowAttrs("start", {"ol"});
  p.AllowAttrs("type", {"ol"});
  p.AllowAttrs("value", {"li"});
  p.AllowAttrs("cite", {"blockquote", "q", "del", "ins"});
  p.AllowAttrs("datetime", {"time", "del", "ins"});
  p.AllowAttrs("class", {"code"});
  return p;
}

void Sanitizer::AllowElements(std::initializer_list<std::string_view> elements) {
  for (auto e : elements) elements_.emplace(e);
}

void Sanitizer::AllowAttrs(std::string_view attr, std::initializer_list<std::string_view> elements) {
  for (auto e : elements) {
    // Naming an element here also allows the element, so a misspelt tag widens the policy instead
    // of failing.
    elements_.emplace(e);
    attrs_[std::string(e)].emplace(attr);
  }
}

bool Sanitizer::AllowsElement(std::string_view tag) const { return elements_.contains(tag); }

bool Sanitizer::AllowsAttr(std::string_view tag, std::string_view attr) const {
  // Never from the input: rel is set by the link rewrite after sanitising.
  if (attr == "rel") return false;
  if (global_attrs_.contains(attr)) return true;
  auto it = attrs_.find(tag);
  return it != attrs_.end() && it->second.contains(attr);
}

bool Sanitizer::SafeURL(std::string_view url) {
  std::string s;
  s.reserve(url.size());
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    // Skipped just for finding the scheme; the caller still writes the original value.
    // "java\tscript:x" is judged as "javascript:x".
    if (u <= 0x20 || u == 0x7f) continue;
    s += c;
  }
  // A colon marks a scheme only when it comes before any slash, question mark or hash. In
  // "rel/path?q=1:2" the slash at index 3 is found first, so the address is relative; in ":x" the
  // scheme is empty and is refused.
  std::size_t pos = s.find_first_of(":/?#");
  if (pos == std::string::npos || s[pos] != ':') return true;  // relative
  std::string scheme = base::ToLower(std::string_view(s).substr(0, pos));
  return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Writes the parsed tree back as HTML under the policy. It keeps a reference to the policy, which
// must outlive it.
class SanitizeWalker {
 public:
  explicit SanitizeWalker(const Sanitizer& policy) : policy_(policy) {}

  void Run(const GumboNode* root, std::string& out) {
    struct Frame {
      const GumboVector* children;
      unsigned next;
      std::string close;
    };
    // Open elements live in this vector rather than in recursive calls, so deep nesting in the
    // input uses heap and not call stack. Each frame holds the closing tag to write once its
    // children are done.
    std::vector<Frame> stack;
    stack.push_back({&root->v.element.children, 0, ""});
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next >= top.children->length) {
        out += top.close;
        stack.pop_back();
        continue;
      }
      // The index moves on before the node is handled, because the push below may reallocate the
      // vector and leave `top` dangling.
      const auto* node = static_cast<const GumboNode*>(top.children->data[top.next++]);
      switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
          AppendEscapedHTML(out, node->v.text.text);
          break;
        case GUMBO_NODE_ELEMENT: {
          const GumboElement& el = node->v.element;
          // Leaving the switch without pushing a frame skips the whole subtree.
          if (el.tag_namespace != GUMBO_NAMESPACE_HTML || DropsContent(el.tag)) break;
          std::string close;
          // Unknown tags have no normalised name to look up. They keep an empty `close`, and their
          // children are still visited, which is how an element is unwrapped.
          if (el.tag != GUMBO_TAG_UNKNOWN) {
            std::string_view name = gumbo_normalized_tagname(el.tag);
            if (policy_.AllowsElement(name) && OpenTag(name, el, out)) {
              if (IsVoid(el.tag)) break;
              close = "</" + std::string(name) + ">";
            }
          }
          stack.push_back({&el.children, 0, std::move(close)});
          break;
        }
        default:  // comments, documents, templates
          break;
      }
    }
  }

 private:
  // Writes the opening tag with its allowed attributes; answers false (and
  // writes nothing) when the element is pointless without what was removed.
  bool OpenTag(std::string_view name, const GumboElement& el, std::string& out) const {
    // Attributes are collected apart from `out`, so that a refused element leaves no trace there.
    std::string attrs;
    const GumboAttribute* href = nullptr;
    bool has_src = false;
    for (unsigned i = 0; i < el.attributes.length; ++i) {
      const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
      std::string_view attr = a->name;
      std::string_view value = a->value;
      if (!policy_.AllowsAttr(name, attr) || !ValidValue(name, attr, value)) continue;
      if (name == "a" && attr == "href") {
        href = a;  // written first, so the link rewrite finds it
        continue;
      }
      if (attr == "src") has_src = true;
      attrs += ' ';
      attrs += attr;
      attrs += "=\"";
      AppendEscapedHTML(attrs, value);
      attrs += '"';
    }
    // Run still walks the children after a false answer: a link without a usable href leaves its
    // text, while an img has no children and disappears.
    if (name == "a" && href == nullptr) return false;
    if (name == "img" && !has_src) return false;
    out += '<';
    out += name;
    if (href != nullptr) {
      out += " href=\"";
      AppendEscapedHTML(out, href->value);
      out += '"';
    }
    out += attrs;
    out += '>';
    return true;
  }

  const Sanitizer& policy_;
};

std::string Sanitizer::Sanitize(std::string_view html) const {
  std::string out;
  if (html.empty()) return out;
  GumboOptions options = kGumboDefaultOptions;
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;  // parse errors are not collected
  // Must outlive `parsed`, since Gumbo's tree keeps pointers into the text it was given.
  std::string valid = base::ToValidUTF8(html);
  // The tree is freed with the same options it was parsed with, as they hold the allocator
  // functions. They are captured by reference, so `options` has to stay declared before `parsed`.
  auto destroy = [&options](GumboOutput* o) { gumbo_destroy_output(&options, o); };
  std::unique_ptr<GumboOutput, decltype(destroy)> parsed(
      gumbo_parse_with_options(&options, valid.data(), valid.size()), destroy);
  if (parsed == nullptr) return out;
  out.reserve(valid.size());
  SanitizeWalker(*this).Run(parsed->root, out);
  return out;
}

}  // namespace tolvia::infrastructure::templates
