/*
 * Replaces placeholder keys in a text and prepares values for the place they will land in, either
 * HTML or Markdown. Substitute inserts values untouched, so callers pick the matching escaping
 * beforehand.
 */
#include "internal/infrastructure/templates/placeholders.hpp"

#include <algorithm>
#include <array>

#include "internal/infrastructure/templates/html.hpp"

namespace tolvia::infrastructure::templates {

std::string Substitute(std::string_view text, const std::vector<Placeholder>& placeholders,
                       const std::function<void(std::string&, std::string_view)>& literal) {
  // Candidate keys by first byte, longest first (stable: list order among equals).
  std::array<std::vector<const Placeholder*>, 256> by_first{};
  bool any = false;
  for (const auto& p : placeholders) {
    // An empty key would match everywhere without moving the scan forward.
    if (p.key.empty()) continue;
    by_first[static_cast<unsigned char>(p.key[0])].push_back(&p);
    any = true;
  }
  for (auto& list : by_first) {
    // Longer keys come first because the scan takes the first match: with keys "$a" and "$ab", the
    // text "$ab" must not be read as "$a" plus "b".
    std::stable_sort(list.begin(), list.end(), [](const Placeholder* a, const Placeholder* b) {
      return a->key.size() > b->key.size();
    });
  }

  std::string out;
  out.reserve(text.size() + text.size() / 4);
  auto emit_literal = [&](std::string_view part) {
    if (part.empty()) return;
    if (literal) {
      literal(out, part);
    } else {
      out += part;
    }
  };
  if (!any) {
    emit_literal(text);
    return out;
  }

  std::size_t literal_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto& candidates = by_first[static_cast<unsigned char>(text[i])];
    const Placeholder* match = nullptr;
    for (const Placeholder* p : candidates) {
      // compare stops at the end of the text, so a key cut off there simply does not match.
      if (text.compare(i, p->key.size(), p->key) == 0) {
        match = p;
        break;
      }
    }
    if (match == nullptr) {
      ++i;
      continue;
    }
    emit_literal(text.substr(literal_start, i - literal_start));
    // The value goes straight to the output and is not scanned again, so a value containing
    // "{casa}" stays literal. It also bypasses the literal callback, which handles just the text
    // between matches.
    out += match->value;
    i += match->key.size();
    literal_start = i;
  }
  emit_literal(text.substr(literal_start));
  return out;
}

std::vector<Placeholder> EscapedPlaceholders(const std::map<std::string, std::string>& values) {
  std::vector<Placeholder> out;
  out.reserve(values.size());
  for (const auto& [key, value] : values) out.push_back({key, EscapeHTML(value)});
  return out;
}

std::string EscapeMarkdown(std::string_view value) {
  std::string out;
  out.reserve(value.size() + value.size() / 4);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r' || c == '\n') {
      // A CRLF pair counts as one break, so "a\r\nb" becomes "a b". Without line breaks a value
      // cannot start a new Markdown block.
      if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
      out += ' ';
      continue;
    }
    const unsigned char u = static_cast<unsigned char>(c);
    // These four ranges are the ASCII punctuation characters, which CommonMark lets a backslash
    // escape: "1.5" becomes "1\.5" and renders as "1.5" again.
    const bool punctuation = (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') ||
                             (u >= '{' && u <= '~');
    if (punctuation) out += '\\';
    out += c;
  }
  return out;
}

std::vector<Placeholder> MarkdownPlaceholders(const std::map<std::string, std::string>& values) {
  std::vector<Placeholder> out;
  out.reserve(values.size());
  for (const auto& [key, value] : values) out.push_back({key, EscapeMarkdown(value)});
  return out;
}

}  // namespace tolvia::infrastructure::templates
