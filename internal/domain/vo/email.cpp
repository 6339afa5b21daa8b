#include "internal/domain/vo/email.hpp"

#include "internal/base/text.hpp"

namespace tolvia::domain::vo {
namespace {

constexpr std::size_t kMaxEmailLength = 254;

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLocalChar(char c) {
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '_' || c == '%' || c == '+' ||
         c == '-';
}
bool IsDomainChar(char c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '.' || c == '-'; }

// The whole text matches ^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$.
// Neither class holds '@', so there is exactly one; after it, the top-level part
// can only follow the last dot (it holds letters only), and something from the
// domain class must come before that dot.
bool MatchesAddressPattern(std::string_view s) {
  const std::size_t at = s.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  for (std::size_t i = 0; i < at; ++i) {
    if (!IsLocalChar(s[i])) return false;
  }
  const std::string_view domain = s.substr(at + 1);
  for (char c : domain) {
    if (!IsDomainChar(c)) return false;
  }
  const std::size_t dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view top = domain.substr(dot + 1);
  if (top.size() < 2) return false;
  for (char c : top) {
    if (!IsAsciiLetter(c)) return false;
  }
  return true;
}

}  // namespace

base::Result<Email> NewEmail(std::string_view text) {
  const std::string trimmed = base::TrimSpace(text);
  if (trimmed.empty()) return base::Fail(base::Invalid("email"), "email cannot be empty");
  if (base::RuneCount(trimmed) > kMaxEmailLength) {
    return base::Fail(base::Invalid("email"), "email exceeds maximum length of 254 characters");
  }
  if (!MatchesAddressPattern(trimmed)) return base::Fail(base::Invalid("email"), "invalid email format");
  return Email(base::ToLower(trimmed));
}

}  // namespace tolvia::domain::vo
