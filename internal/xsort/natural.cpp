#include "internal/xsort/natural.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include "internal/base/text.hpp"
#include "internal/xsort/unicode.hpp"

namespace tolvia::xsort {
namespace {

// Code points of `s`; an invalid byte becomes one replacement character.
std::vector<char32_t> Decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t len = 1;
    out.push_back(base::DecodeRune(s, pos, &len));  // U+FFFD for an invalid byte
    pos += len;
  }
  return out;
}

// The value of a run of decimal digits read as a signed 64-bit decimal number:
// ASCII digits give their value, capped at the largest 64-bit value once it is
// reached; a digit of another script makes the run worth 0, unless the ASCII
// digits before it already overflowed an unsigned 64-bit number.
std::int64_t RunValue(const std::vector<char32_t>& cps, std::size_t begin, std::size_t end) {
  constexpr std::uint64_t kMaxU = std::numeric_limits<std::uint64_t>::max();
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::uint64_t n = 0;
  for (std::size_t i = begin; i < end; ++i) {
    char32_t cp = cps[i];
    if (cp < U'0' || cp > U'9') return 0;
    std::uint64_t d = cp - U'0';
    if (n > (kMaxU - d) / 10) return kMax;  // overflows an unsigned 64-bit number
    n = n * 10 + d;
  }
  return n > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(n);
}

std::size_t RunEnd(const std::vector<char32_t>& cps, std::size_t i) {
  while (i < cps.size() && IsDecimalDigit(cps[i])) ++i;
  return i;
}

}  // namespace

bool NaturalLess(std::string_view a_text, std::string_view b_text) {
  const std::vector<char32_t> a = Decode(a_text);
  const std::vector<char32_t> b = Decode(b_text);
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool a_digit = IsDecimalDigit(a[i]);
    const bool b_digit = IsDecimalDigit(b[j]);
    if (a_digit && b_digit) {
      const std::size_t a_end = RunEnd(a, i);
      const std::size_t b_end = RunEnd(b, j);
      const std::int64_t av = RunValue(a, i, a_end);
      const std::int64_t bv = RunValue(b, j, b_end);
      i = a_end;
      j = b_end;
      if (av != bv) return av < bv;
      continue;
    }
    // A digit run meets any other character as the code point '0' would, so
    // every run of digits ranks alike against letters and punctuation.
    const char32_t ac = a_digit ? U'0' : SimpleUpper(a[i]);
    const char32_t bc = b_digit ? U'0' : SimpleUpper(b[j]);
    if (ac != bc) return ac < bc;
    ++i;
    ++j;
  }
  const bool a_done = i >= a.size();
  const bool b_done = j >= b.size();
  if (a_done != b_done) return a_done;  // the text used up first sorts first
  return a.size() < b.size();           // final tie-break: the whole lengths
}

}  // namespace tolvia::xsort
