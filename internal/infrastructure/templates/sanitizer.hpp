#pragma once
// An allow-list HTML sanitiser: the input is parsed as an HTML fragment (as the
// content of a <div>) by a real HTML5 parser and the tree is written out again
// keeping only allowed elements and attributes. Text is re-escaped, comments
// are dropped, elements outside the list are unwrapped (their text kept), and
// elements whose content is code or foreign markup (script, style, iframe,
// object, svg, math, ...) are dropped whole.

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tolvia::infrastructure::templates {

class Sanitizer {
 public:
  // An empty policy (nothing but text survives).
  Sanitizer() = default;

  // The policy for user-generated content: text structure and formatting
  // (paragraphs, headings, lists, quotations, code, emphasis, line breaks,
  // tables, links and images) with their harmless attributes; link and image
  // addresses limited to http, https, mailto and relative addresses; no
  // scripts, styles, forms, frames or event attributes.
  static Sanitizer UGCPolicy();

  void AllowElements(std::initializer_list<std::string_view> elements);
  // Allows the attribute on the given elements (which are allowed as well).
  void AllowAttrs(std::string_view attr, std::initializer_list<std::string_view> elements);

  std::string Sanitize(std::string_view html) const;

  // Whether an address is acceptable as href/src: http, https, mailto or no
  // scheme at all (control characters and spaces are ignored when finding the
  // scheme, as browsers do).
  static bool SafeURL(std::string_view url);

 private:
  bool AllowsElement(std::string_view tag) const;
  bool AllowsAttr(std::string_view tag, std::string_view attr) const;

  std::set<std::string, std::less<>> elements_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> attrs_;
  std::set<std::string, std::less<>> global_attrs_;

  friend class SanitizeWalker;
};

}  // namespace tolvia::infrastructure::templates
