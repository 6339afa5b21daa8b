#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "internal/application/payment/import_common.hpp"
#include "internal/base/text.hpp"
#include "internal/xlsx/reader.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers

namespace {

// Digit groups joined by `sep`: the first of one to three digits, each other of
// exactly three. Appends the digits to `out`.
bool GroupedDigits(std::string_view s, char sep, std::string& out) {
  auto groups = base::Split(s, std::string(1, sep));
  for (std::size_t k = 0; k < groups.size(); ++k) {
    const std::string& g = groups[k];
    if (DigitRun(g, 0) != g.size()) return false;
    if (k == 0 ? (g.empty() || g.size() > 3) : g.size() != 3) return false;
    out += g;
  }
  return true;
}

// The plain decimal text of an amount's number part (sign and currency gone):
// digits, a point and digits, an optional exponent; "" when it has no such
// reading. `ambiguous` is set for a lone comma or point before exactly three
// digits after one to three digits ("1,250", "1.250"; a point after a lone
// zero, "0.250", is a decimal point).
std::string PlainNumber(std::string_view s, bool& ambiguous) {
  const std::size_t commas = static_cast<std::size_t>(std::count(s.begin(), s.end(), ','));
  const std::size_t points = static_cast<std::size_t>(std::count(s.begin(), s.end(), '.'));
  std::string out;
  if (commas == 0 && points <= 1) {
    // Digits, an optional fraction (or a fraction alone), an optional exponent.
    std::size_t int_digits = DigitRun(s, 0);
    std::size_t p = int_digits;
    std::size_t frac_digits = 0;
    if (p < s.size() && s[p] == '.') {
      frac_digits = DigitRun(s, p + 1);
      p += 1 + frac_digits;
    }
    if (int_digits + frac_digits == 0) return "";
    if (p == s.size() && points == 1 && frac_digits == 3 && int_digits >= 1 && int_digits <= 3 && s[0] != '0') {
      ambiguous = true;
      return "";
    }
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
      std::size_t q = p + 1;
      if (q < s.size() && (s[q] == '+' || s[q] == '-')) ++q;
      std::size_t exp_digits = DigitRun(s, q);
      if (exp_digits == 0) return "";
      p = q + exp_digits;
    }
    if (p != s.size()) return "";
    return std::string(s);
  }
  if (commas == 0) {
    // "1.250.000": points between groups of three.
    return GroupedDigits(s, '.', out) ? out : "";
  }
  if (points == 0) {
    if (commas == 1) {
      const std::size_t at = s.find(',');
      const std::string_view whole = s.substr(0, at);
      const std::string_view frac = s.substr(at + 1);
      if (whole.empty() || DigitRun(whole, 0) != whole.size() || DigitRun(frac, 0) != frac.size()) return "";
      if (frac.size() == 1 || frac.size() == 2) return std::string(whole) + "." + std::string(frac);
      if (frac.size() == 3 && whole.size() <= 3) ambiguous = true;
      return "";
    }
    // "1,250,000": commas between groups of three.
    return GroupedDigits(s, ',', out) ? out : "";
  }
  // Both: the last one is the decimal separator, written once, with the other
  // between groups of three before it.
  const std::size_t last_comma = s.rfind(',');
  const std::size_t last_point = s.rfind('.');
  const bool comma_decimal = last_comma > last_point;
  const char group = comma_decimal ? '.' : ',';
  if ((comma_decimal ? commas : points) != 1) return "";
  const std::size_t at = comma_decimal ? last_comma : last_point;
  const std::string_view frac = s.substr(at + 1);
  if (frac.empty() || DigitRun(frac, 0) != frac.size()) return "";
  if (comma_decimal && frac.size() > 2) return "";
  if (!GroupedDigits(s.substr(0, at), group, out)) return "";
  return out + "." + std::string(frac);
}

}  // namespace

const base::Error& ErrAmbiguousAmount() {
  static const base::Error err = base::Error::New(
      "amount is ambiguous: a separator before three digits is a thousands separator or a decimal separator");
  return err;
}

base::Result<std::int64_t> ParseAmount(std::string_view text) {
  std::string s = base::TrimSpace(text);
  s = base::ReplaceAll(s, "B/.", "");
  s = base::ReplaceAll(s, "$", "");
  s = base::TrimSpace(s);
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  const bool negative = pos > 0 && s[0] == '-';
  const std::string_view body = std::string_view(s).substr(pos);
  std::string rest = base::ToLower(body);
  if (rest == "inf" || rest == "infinity" || rest == "nan") return 0;
  bool ambiguous = false;
  std::string number = PlainNumber(body, ambiguous);
  if (ambiguous) return base::Fail(ErrAmbiguousAmount());
  if (number.empty()) return base::Fail(fmt::format("invalid number {}", base::Quote(s)));
  double value = 0;
  auto res = std::from_chars(number.data(), number.data() + number.size(), value);
  if (res.ec == std::errc::result_out_of_range) return 0;
  if (res.ec != std::errc() || res.ptr != number.data() + number.size()) {
    return base::Fail(fmt::format("invalid number {}", base::Quote(s)));
  }
  if (negative) value = -value;
  double cents = std::round(value * 100.0);
  if (!std::isfinite(cents) || cents >= 9.2e18 || cents <= -9.2e18) return 0;
  return static_cast<std::int64_t>(cents);
}

AmountCell ReadAmountCell(const SheetRow& cells, int column) {
  AmountCell out;
  out.shown = CellAt(cells, column);
  const xlsx::Cell* cell = column < 0 ? nullptr : cells.Find(column + 1);
  if (cell == nullptr || !cell->numeric || cell->uncalculated) {
    out.cents = ParseAmount(out.shown);
    return out;
  }
  out.number = true;
  const double cents = std::round(cell->value * 100.0);
  out.cents = std::isfinite(cents) && cents < 9.2e18 && cents > -9.2e18 ? static_cast<std::int64_t>(cents) : 0;
  // What the cell shows, read as an amount: a lone separator before three
  // digits is the thousands separator of its format ("1,250" or "1.250").
  auto shown = ParseAmount(out.shown);
  if (!shown && base::Is(shown.error(), ErrAmbiguousAmount())) {
    shown = ParseAmount(base::ReplaceAll(base::ReplaceAll(out.shown, ",", ""), ".", ""));
  }
  out.shown_differs = shown && *shown != *out.cents;
  return out;
}

}  // namespace tolvia::application::payment
