/*
 * Replaces the five characters that carry meaning in HTML text and quoted attributes, in one pass
 * that leaves other bytes, including multi-byte UTF-8, as they are.
 */
#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::templates {

void AppendEscapedHTML(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&#34;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string EscapeHTML(std::string_view text) {
  std::string out;
  // The extra eighth is only a guess; the string still grows if needed.
  out.reserve(text.size() + text.size() / 8);
  AppendEscapedHTML(out, text);
  return out;
}

}  // namespace tolvia::infrastructure::templates
