#include "internal/infrastructure/templates/format.hpp"

#include <array>
#include <set>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/infrastructure/templates/html.hpp"
#include "internal/infrastructure/templates/link_rel.hpp"
#include "internal/infrastructure/templates/markdown.hpp"
#include "internal/infrastructure/templates/placeholders.hpp"

namespace tolvia::infrastructure::templates {

namespace {

constexpr std::array<std::string_view, 12> kMonths = {
    "enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre",
    "octubre", "noviembre", "diciembre"};

// "{{name}}" -> "{name}", "{name}" -> "{{name}}", anything else -> "".
std::string OtherBraceForm(const std::string& key) {
  auto inner_of = [&](std::size_t n) -> std::string_view {
    std::string_view k = key;
    if (k.size() <= 2 * n) return {};
    for (std::size_t i = 0; i < n; ++i) {
      if (k[i] != '{' || k[k.size() - 1 - i] != '}') return {};
    }
    std::string_view inner = k.substr(n, k.size() - 2 * n);
    if (inner.find_first_of("{}") != std::string_view::npos) return {};
    return inner;
  };
  if (auto inner = inner_of(2); !inner.empty()) return "{" + std::string(inner) + "}";
  if (auto inner = inner_of(1); !inner.empty()) return "{{" + std::string(inner) + "}}";
  return {};
}

}  // namespace

std::string FormatMonth(std::string_view key) {
  auto ym = base::ParseMonthKey(key);
  if (!ym) return std::string(key);
  return std::string(kMonths[ym->month - 1]) + " " + std::to_string(ym->year);
}

std::string FormatCustomTemplateHTML(std::string_view body,
                                     const std::map<std::string, std::string>& values) {
  // The given keys first, then the other brace forms that no given key claims.
  std::vector<Placeholder> placeholders;
  for (const auto& [key, value] : values) placeholders.push_back({key, value});
  std::set<std::string> taken;
  for (const auto& p : placeholders) taken.insert(p.key);
  const std::size_t given = placeholders.size();
  for (std::size_t i = 0; i < given; ++i) {
    std::string other = OtherBraceForm(placeholders[i].key);
    if (!other.empty() && taken.insert(other).second) {
      placeholders.push_back({std::move(other), placeholders[i].value});
    }
  }
  auto escaped = [&](std::string (*escape)(std::string_view)) {
    std::vector<Placeholder> out = placeholders;
    for (auto& p : out) p.value = escape(p.value);
    return out;
  };
  // Substitute matches the longest key at each position, so "{{casa}}" is
  // always taken whole before "{casa}" could match inside it. Values go in as
  // literal Markdown; links the community wrote get rel like every e-mail link.
  std::string filled = Substitute(body, escaped(EscapeMarkdown));
  if (auto html = MarkdownToHTML(filled)) return EnforceLinkRel(*html);
  // Fallback: the body's own text escaped, the values escaped once.
  return Substitute(body, escaped(EscapeHTML), AppendEscapedHTML);
}

}  // namespace tolvia::infrastructure::templates
