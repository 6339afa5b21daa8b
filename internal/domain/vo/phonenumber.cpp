/*
 * Extracts the decimal digits from typed text and formats them in groups for display. Both
 * directions walk the UTF-8 text with DecodeRune, moving on by the byte length it reports, so
 * limits and groups go by digit and not by byte.
 */
#include "internal/domain/vo/phonenumber.hpp"

#include <vector>

#include "internal/base/text.hpp"
#include "internal/xsort/unicode.hpp"

namespace tolvia::domain::vo {
namespace {

constexpr std::size_t kMinDigits = 7;
constexpr std::size_t kMaxDigits = 15;

// The byte offsets at which the code points of `s` begin.
std::vector<std::size_t> RuneStarts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t pos = 0; pos < s.size();) {
    starts.push_back(pos);
    std::size_t len = 1;
    base::DecodeRune(s, pos, &len);
    pos += len;
  }
  return starts;
}

}  // namespace

base::Result<PhoneNumber> NewPhoneNumber(std::string_view text) {
  const std::string trimmed = base::TrimSpace(text);
  if (trimmed.empty()) return base::Fail(base::Invalid("phone"), "phone number cannot be empty");
  std::string digits;
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < trimmed.size();) {
    std::size_t len = 1;
    const char32_t cp = base::DecodeRune(trimmed, pos, &len);
    if (xsort::IsDecimalDigit(cp)) {
      // Copies the digit's own bytes, so a digit of another script is kept as typed instead of
      // becoming ASCII.
      digits.append(trimmed, pos, len);
      ++count;
    }
    pos += len;
  }
  // Digits are counted as code points, so digits of other scripts count once.
  if (count < kMinDigits) return base::Fail(base::Invalid("phone"), "phone number must have at least 7 digits");
  if (count > kMaxDigits) return base::Fail(base::Invalid("phone"), "phone number must have at most 15 digits");
  return PhoneNumber(std::move(digits));
}

std::string PhoneNumber::String() const {
  const std::vector<std::size_t> starts = RuneStarts(raw_);
  const std::size_t n = starts.size();
  if (n < 5) return raw_;
  // An index past the last digit maps to the end of the text, which closes the final group without
  // reading beyond starts.
  auto byte_at = [&](std::size_t rune) { return rune < n ? starts[rune] : raw_.size(); };
  // Eleven digits leave 11 % 3 = 2, giving "50 761 234 567". Twelve leave 0, and a first group of
  // zero digits would put a space in front, so it takes three.
  std::size_t first = n % 3;
  if (first == 0) first = 3;
  std::string out = raw_.substr(0, byte_at(first));
  for (std::size_t r = first; r < n; r += 3) {
    out += ' ';
    out.append(raw_, byte_at(r), byte_at(r + 3) - byte_at(r));
  }
  return out;
}

}  // namespace tolvia::domain::vo
