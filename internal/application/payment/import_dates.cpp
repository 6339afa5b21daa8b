#include "internal/application/payment/import_reader.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "internal/application/payment/import_common.hpp"
#include "internal/base/text.hpp"
#include "internal/xlsx/number_format.hpp"
#include "internal/xlsx/reader.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers

namespace {

// The date of a text that is exactly one of the accepted forms, with "/" as
// separator: d/m/yyyy, d/m/yy (day and month of one or two digits) or
// yyyy/m/d. A month or day that does not exist fails.
std::optional<base::Time> ParseDateForms(std::string_view text) {
  auto parts = base::Split(text, "/");
  if (parts.size() != 3) return std::nullopt;
  for (const auto& p : parts) {
    if (p.empty()) return std::nullopt;
    for (char c : p) {
      if (!IsDigit(c)) return std::nullopt;
    }
  }
  int year = 0, month = 0, day = 0;
  if (parts[0].size() <= 2 && parts[1].size() <= 2 && (parts[2].size() == 4 || parts[2].size() == 2)) {
    day = ToInt(parts[0]);
    month = ToInt(parts[1]);
    year = ToInt(parts[2]);
    if (parts[2].size() == 2) year += year >= 69 ? 1900 : 2000;
  } else if (parts[0].size() == 4 && parts[1].size() <= 2 && parts[2].size() <= 2) {
    year = ToInt(parts[0]);
    month = ToInt(parts[1]);
    day = ToInt(parts[2]);
  } else {
    return std::nullopt;
  }
  if (year < 100) year += 2000;
  // A day that does not exist, or a year outside the calendar's, is no date.
  auto when = base::CalendarDay(year, month, day);
  if (!when) return std::nullopt;
  return *when;
}

// Where a leading date may end: the end of the text, a hyphen or white space.
// A date followed by more digits or letters ("15/06/20251") is no date.
bool DateBoundaryAt(std::string_view s, std::size_t pos) {
  if (pos >= s.size() || s[pos] == '-') return true;
  std::size_t len = 1;
  base::DecodeRune(s, pos, &len);
  return base::TrimSpace(s.substr(pos, len)).empty();
}

// The length of a leading date of either shape, or 0.
std::size_t LeadingDateLength(std::string_view s) {
  auto sep = [&](std::size_t pos) { return pos < s.size() && (s[pos] == '/' || s[pos] == '-'); };
  // Day, month, year of two to four digits.
  std::size_t a = DigitRun(s, 0);
  if (a >= 1 && a <= 2 && sep(a)) {
    std::size_t b = DigitRun(s, a + 1);
    if (b >= 1 && b <= 2 && sep(a + 1 + b)) {
      std::size_t start = a + 1 + b + 1;
      std::size_t c = std::min<std::size_t>(DigitRun(s, start), 4);
      if (c >= 2 && DateBoundaryAt(s, start + c)) return start + c;
    }
  }
  // Year of four digits, month, day.
  if (a == 4 && sep(4)) {
    std::size_t b = DigitRun(s, 5);
    if (b >= 1 && b <= 2 && sep(5 + b)) {
      std::size_t start = 5 + b + 1;
      std::size_t c = std::min<std::size_t>(DigitRun(s, start), 2);
      if (c >= 1 && DateBoundaryAt(s, start + c)) return start + c;
    }
  }
  return 0;
}

// Month names and their abbreviations, Spanish and English (a date cell's
// "mmm" and "mmmm" formats show English ones), folded to lower case.
struct MonthWord {
  const char* word;
  int month;
};
constexpr MonthWord kMonthWords[] = {
    {"enero", 1},     {"ene", 1},      {"january", 1},   {"jan", 1},     {"febrero", 2},    {"feb", 2},
    {"february", 2},  {"marzo", 3},    {"mar", 3},       {"march", 3},   {"abril", 4},      {"abr", 4},
    {"april", 4},     {"apr", 4},      {"mayo", 5},      {"may", 5},     {"junio", 6},      {"jun", 6},
    {"june", 6},      {"julio", 7},    {"jul", 7},       {"july", 7},    {"agosto", 8},     {"ago", 8},
    {"august", 8},    {"aug", 8},      {"septiembre", 9}, {"setiembre", 9}, {"sept", 9},    {"sep", 9},
    {"set", 9},       {"september", 9}, {"octubre", 10}, {"oct", 10},    {"october", 10},   {"noviembre", 11},
    {"nov", 11},      {"november", 11}, {"diciembre", 12}, {"dic", 12},  {"december", 12},  {"dec", 12},
};

int MonthOfWord(std::string_view word) {
  std::string lower = base::ToLower(word);
  for (const auto& w : kMonthWords) {
    if (lower == w.word) return w.month;
  }
  return 0;
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A leading date with the month as a word: a day of one or two digits, the
// month's name or abbreviation (a point after it allowed), a year of two or
// four digits, joined by "-", "/", "." or blanks, or by " de " ("10 de julio de
// 2026"). Answers the date and the length of the text it took.
std::optional<std::pair<base::Time, std::size_t>> LeadingNamedDate(std::string_view s) {
  auto skip_seps = [&](std::size_t pos) {
    std::size_t start = pos;
    while (pos < s.size() && (s[pos] == '-' || s[pos] == '/' || s[pos] == '.' || s[pos] == ' ')) ++pos;
    return pos - start;
  };
  auto skip_de = [&](std::size_t pos) -> std::size_t {
    // " de " between the parts, with the separators around it already taken.
    if (pos + 2 < s.size() && (s[pos] == 'd' || s[pos] == 'D') && (s[pos + 1] == 'e' || s[pos + 1] == 'E') &&
        s[pos + 2] == ' ') {
      std::size_t n = 2 + skip_seps(pos + 2);
      return n;
    }
    return 0;
  };
  std::size_t day_len = DigitRun(s, 0);
  if (day_len < 1 || day_len > 2) return std::nullopt;
  std::size_t pos = day_len;
  std::size_t sep = skip_seps(pos);
  if (sep == 0) return std::nullopt;
  pos += sep;
  pos += skip_de(pos);
  std::size_t word_len = 0;
  while (pos + word_len < s.size() && IsAsciiLetter(s[pos + word_len])) ++word_len;
  const int month = MonthOfWord(s.substr(pos, word_len));
  if (month == 0) return std::nullopt;
  pos += word_len;
  sep = skip_seps(pos);
  if (sep == 0) return std::nullopt;
  pos += sep;
  pos += skip_de(pos);
  std::size_t year_len = DigitRun(s, pos);
  if (year_len != 2 && year_len != 4) return std::nullopt;
  if (!DateBoundaryAt(s, pos + year_len)) return std::nullopt;
  int year = ToInt(s.substr(pos, year_len));
  if (year_len == 2) year += year >= 69 ? 1900 : 2000;
  if (year < 100) year += 2000;
  auto when = base::CalendarDay(year, month, ToInt(s.substr(0, day_len)));
  if (!when) return std::nullopt;
  return std::make_pair(*when, pos + year_len);
}

}  // namespace

int GetSafeDayOfMonth(int year, int month, int day) {
  if (day < 1) return 1;
  int last = base::DaysInMonth(year, month);
  return day > last ? last : day;
}

base::Result<base::Time> DueDayDate(int year, int month, int due_day) {
  if (month < 1 || month > 12) return base::CalendarDay(year, month, 1);
  return base::CalendarDay(year, month, GetSafeDayOfMonth(year, month, due_day));
}

base::Result<ParsedReference> ParseReferenceFlexible(std::string_view text) {
  std::string s = base::TrimSpace(text);
  if (s.empty()) return base::Fail("empty reference text");
  if (auto named = LeadingNamedDate(s)) {
    std::string rest = base::TrimSpace(std::string_view(s).substr(named->second));
    if (!rest.empty() && rest[0] == '-') rest = base::TrimSpace(rest.substr(1));
    return ParsedReference{named->first, rest.empty() ? std::string(kDefaultReference) : rest};
  }
  if (std::size_t len = LeadingDateLength(s); len > 0) {
    std::string date = base::ReplaceAll(s.substr(0, len), "-", "/");
    std::string_view rest = std::string_view(s).substr(len);
    // After the date: a hyphen with blanks around it, blanks, or nothing.
    std::string trimmed_rest = base::TrimSpace(rest);
    if (!trimmed_rest.empty() && trimmed_rest[0] == '-') trimmed_rest = base::TrimSpace(trimmed_rest.substr(1));
    if (auto when = ParseDateForms(date)) {
      return ParsedReference{*when, trimmed_rest.empty() ? std::string(kDefaultReference) : trimmed_rest};
    }
  }
  if (auto when = ParseDateForms(base::ReplaceAll(s, "-", "/"))) {
    return ParsedReference{*when, std::string(kDefaultReference)};
  }
  return base::Fail("no date found in reference");
}

std::optional<std::string> SerialDateText(const SheetRow& cells, int column, bool date1904) {
  const xlsx::Cell* cell = column < 0 ? nullptr : cells.Find(column + 1);
  if (cell == nullptr || !cell->number) return std::nullopt;
  // Shown as a bare whole number: a cell in a date format shows its date.
  const std::string shown = base::TrimSpace(cell->text);
  if (shown.empty() || DigitRun(shown, 0) != shown.size() || cell->value != std::floor(cell->value)) {
    return std::nullopt;
  }
  if (cell->value < 1 || cell->value > 2958465) return std::nullopt;
  std::string date = xlsx::FormatNumber(cell->value, "yyyy-mm-dd", date1904);
  if (date.size() != 10) return std::nullopt;
  const int year = ToInt(std::string_view(date).substr(0, 4));
  if (year < 2000 || year > 2099) return std::nullopt;
  return date;
}

ReferenceCell ReadReferenceCell(const SheetRow& cells, int column, bool date1904) {
  ReferenceCell out;
  out.shown = CellAt(cells, column);
  out.text = out.shown;
  const xlsx::Cell* cell = column < 0 ? nullptr : cells.Find(column + 1);
  if (cell != nullptr && cell->date && !cell->uncalculated) {
    // The day the cell holds; a time of day in it is no part of the date.
    const double day = std::floor(cell->value);
    if (day >= 1 && day <= 2958465) {
      std::string date = xlsx::FormatNumber(day, "yyyy-mm-dd", date1904);
      if (date.size() == 10) {
        out.text = std::move(date);
        return out;
      }
    }
  }
  if (auto serial = SerialDateText(cells, column, date1904)) {
    out.text = std::move(*serial);
    out.from_number = true;
  }
  return out;
}

}  // namespace tolvia::application::payment
