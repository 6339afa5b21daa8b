/*
 * Turns version texts into three numbers and orders two of them. Parsing trims blanks, drops one
 * leading "v", cuts any "-" or "+" suffix and reads the pieces between dots; comparing parses both
 * sides and lets the first differing number decide. Since suffixes are cut, "1.2.3-beta" equals
 * "1.2.3".
 */
#include "internal/infrastructure/update/version.hpp"

#include <charconv>
#include <string>

#include <fmt/format.h>

#include "internal/base/text.hpp"

namespace tolvia::infrastructure::update {

namespace {

std::string_view Trim(std::string_view s) {
  const auto* ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

base::Result<Version> ParseVersion(std::string_view text) {
  std::string_view v = Trim(text);
  if (!v.empty() && v.front() == 'v') v.remove_prefix(1);
  const std::string shown(v);
  std::string_view core = v;
  if (auto dash = core.find('-'); dash != std::string_view::npos) core = core.substr(0, dash);
  if (auto plus = core.find('+'); plus != std::string_view::npos) core = core.substr(0, plus);

  Version out{0, 0, 0};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const auto dot = core.find('.', start);
    const std::string_view piece = core.substr(start, dot == std::string_view::npos ? core.npos : dot - start);
    if (i == 0 && piece.empty()) return base::Fail(fmt::format("invalid version format: {}", shown));
    long long n = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // from_chars stops at the first non-digit without an error, so "1x" is caught only by
    // comparing ptr with the end.
    if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size()) {
      const char* why = ec == std::errc::result_out_of_range ? "value out of range" : "invalid syntax";
      return base::Fail(fmt::format("invalid version component \"{}\" in {}: {}", piece, shown, why));
    }
    out[i] = n;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

base::Result<int> CompareVersions(std::string_view a, std::string_view b) {
  TOLVIA_TRY_ASSIGN(auto va, ParseVersion(a));
  TOLVIA_TRY_ASSIGN(auto vb, ParseVersion(b));
  for (int i = 0; i < 3; ++i) {
    if (va[i] < vb[i]) return -1;
    if (va[i] > vb[i]) return 1;
  }
  return 0;
}

}  // namespace tolvia::infrastructure::update
