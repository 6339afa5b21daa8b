/*
 * Copies HTML through while rewriting the anchor tags that qualify, in a single scan from left to
 * right. Text between rewritten tags is copied in whole stretches, tracked by the end of the last
 * copied part.
 */
#include "internal/infrastructure/templates/link_rel.hpp"

namespace tolvia::infrastructure::templates {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string EnforceLinkRel(std::string_view html) {
  constexpr std::string_view kRel = " rel=\"noopener noreferrer\"";
  constexpr std::string_view kHref = "href=\"";
  std::string out;
  out.reserve(html.size() + html.size() / 16);
  std::size_t copied = 0;
  std::size_t pos = 0;
  while ((pos = html.find("<a", pos)) != std::string_view::npos) {
    std::size_t after = pos + 2;
    // White space must follow "<a", otherwise tags such as "<abbr>" would be taken for anchors.
    if (after >= html.size() || !IsSpace(html[after])) {
      pos = after;
      continue;
    }
    std::size_t gt = html.find('>', after);
    // An unfinished tag ends the scan; the final append still copies it unchanged.
    if (gt == std::string_view::npos) break;
    std::string_view tag = html.substr(after, gt - after);  // attributes, leading space included
    std::size_t h = tag.find(kHref);
    std::size_t value_start = h == std::string_view::npos ? h : h + kHref.size();
    std::size_t value_end =
        value_start == std::string_view::npos ? value_start : tag.find('"', value_start);
    // Covers a missing, unclosed or empty href. Since copied does not move, the tag goes out later
    // with the surrounding text.
    if (value_end == std::string_view::npos || value_end == value_start) {
      pos = gt + 1;
      continue;
    }
    // "<a", one space, the text before href (without the spaces that led it).
    std::size_t lead = 0;
    while (lead < h && IsSpace(tag[lead])) ++lead;
    out.append(html.substr(copied, pos - copied));
    out += "<a ";
    out.append(tag.substr(lead, value_end + 1 - lead));
    out += kRel;
    out.append(tag.substr(value_end + 1));
    out += '>';
    copied = gt + 1;
    pos = gt + 1;
  }
  out.append(html.substr(copied));
  return out;
}

}  // namespace tolvia::infrastructure::templates
