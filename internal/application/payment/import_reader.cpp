#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

#include "internal/application/payment/register_payment.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"
#include "internal/xlsx/reader.hpp"
#include "internal/xlsx/writer.hpp"
#include "internal/xsort/unicode.hpp"

namespace tolvia::application::payment {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {"ENERO", "FEBRERO", "MARZO",      "ABRIL",   "MAYO",      "JUNIO",
                                                     "JULIO", "AGOSTO",  "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

struct FixedColumn {
  int column;  // 0-based
  const char* name;
};
constexpr std::array<FixedColumn, 5> kFixedColumns = {
    {{1, "NO. DE CASA"}, {2, "NOMBRE"}, {3, "CELULAR"}, {4, "CORREO"}, {15, "ESTADO"}}};

constexpr int kLabelColumn = 0;
constexpr int kHouseColumn = 1;
constexpr int kNameColumn = 2;
constexpr int kPhoneColumn = 3;
constexpr int kEmailColumn = 4;

// Upper-cased code point by code point, for comparisons without regard to case.
std::string Fold(std::string_view s) {
  std::string out;
  for (std::size_t pos = 0; pos < s.size();) {
    std::size_t len = 1;
    char32_t cp = base::DecodeRune(s, pos, &len);
    base::AppendUTF8(out, xsort::SimpleUpper(cp));
    pos += len;
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRun(std::string_view s, std::size_t pos) {
  std::size_t n = 0;
  while (pos + n < s.size() && IsDigit(s[pos + n])) ++n;
  return n;
}

int ToInt(std::string_view digits) {
  int v = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return v;
}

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

// How often the walk over the rows looks at the call's context.
constexpr std::size_t kRowsPerContextCheck = 256;

std::optional<base::YearMonth> SplitMonthKey(std::string_view key) {
  auto parts = base::Split(key, "-");
  if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
  int year = 0, month = 0;
  auto ry = std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), year);
  auto rm = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), month);
  if (ry.ec != std::errc() || ry.ptr != parts[0].data() + parts[0].size()) return std::nullopt;
  if (rm.ec != std::errc() || rm.ptr != parts[1].data() + parts[1].size()) return std::nullopt;
  return base::YearMonth{year, month};
}

}  // namespace

base::ErrorKind ImportOpenFailureKind(const base::Error& err) {
  if (err.Code() == base::ErrorCode::kValidation) return base::Invalid(err.Field());
  return base::Invalid(kImportFileField);
}

std::string CellAt(const SheetRow& cells, int column) {
  if (column < 0) return "";
  return base::TrimSpace(cells.At(column + 1));
}

namespace {

constexpr int kHeaderCells = static_cast<int>(kFixedColumns.size()) + kLastMonthColumn - kFirstMonthColumn + 1;

// How many of the header cells of row 3 hold their heading.
int HeaderMatches(const SheetRow& cells) {
  int n = 0;
  for (const auto& fixed : kFixedColumns) n += Fold(CellAt(cells, fixed.column)) == Fold(fixed.name) ? 1 : 0;
  for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
    n += Fold(CellAt(cells, col)) == Fold(kMonthNames[col - kFirstMonthColumn + 4]) ? 1 : 0;
  }
  return n;
}

}  // namespace

std::string CellName(int column, int row) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

base::Result<DataSheet> ReadDataSheet(std::string_view file_bytes, const base::Context& ctx) {
  auto workbook = xlsx::Workbook::Open(file_bytes, xlsx::Limits{kMaxImportCells, kMaxImportTextBytes});
  if (!workbook) return base::Fail(base::WrapAs(workbook.error(), ImportOpenFailureKind(workbook.error()), "open import file"));
  auto first = ResolveImportSheetName(*workbook);
  if (!first) return base::Fail(first.error());
  // The data sheet is the first whose header row is the import's: a workbook
  // may open with sheets of instructions or notes. With none, the sheet read is
  // the one whose row 3 holds most of the headings (the first of equals), and
  // its header row's fault is reported.
  std::optional<DataSheet> fallback;
  int fallback_matches = -1;
  for (const auto& name : workbook->SheetNames()) {
    auto rows = workbook->Rows(name, ctx);
    if (!rows) return base::Fail(base::Wrap(rows.error(), "read sheet " + base::Quote(name)));
    DataSheet sheet{name, std::move(*rows)};
    const int matches = sheet.rows.size() >= 3 ? HeaderMatches(sheet.rows[2]) : 0;
    if (matches == kHeaderCells) return sheet;
    if (matches > fallback_matches) {
      fallback = std::move(sheet);
      fallback_matches = matches;
    }
  }
  return std::move(*fallback);
}

base::Result<std::vector<SheetRow>> ReadFirstSheet(std::string_view file_bytes, const base::Context& ctx) {
  auto sheet = ReadDataSheet(file_bytes, ctx);
  if (!sheet) return base::Fail(sheet.error());
  return std::move(sheet->rows);
}

base::Result<std::string> ResolveImportSheetName(const xlsx::Workbook& workbook) {
  const auto& names = workbook.SheetNames();
  if (names.empty()) return base::Fail(base::Invalid(kImportSheetField), "excel file has no sheets");
  return names.front();
}

std::optional<HeaderMismatch> FindHeaderMismatch(const SheetRow& cells) {
  auto check = [&](int column, const char* name) -> std::optional<HeaderMismatch> {
    std::string got = CellAt(cells, column);
    if (Fold(got) != Fold(name)) return HeaderMismatch{column, name, std::move(got)};
    return std::nullopt;
  };
  for (const auto& fixed : kFixedColumns) {
    if (auto bad = check(fixed.column, fixed.name)) return bad;
  }
  for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
    if (auto bad = check(col, kMonthNames[col - kFirstMonthColumn + 4])) return bad;
  }
  return std::nullopt;
}

base::Status ValidateHeaders(const SheetRow& cells) {
  auto bad = FindHeaderMismatch(cells);
  if (!bad) return base::Ok();
  return base::Fail(base::Invalid(kImportHeadersField),
                    fmt::format("missing required column {} at position {}, got {}", base::Quote(bad->expected),
                                bad->column + 1, base::Quote(bad->found)));
}

base::Status CheckDataSheetHeader(const DataSheet& sheet) {
  if (sheet.rows.size() < 3) {
    return base::Fail(base::Invalid(kImportHeaderRowField),
                      "sheet does not contain a valid header row (sheet " + base::Quote(sheet.name) + ")");
  }
  if (auto ok = ValidateHeaders(sheet.rows[2]); !ok) {
    return base::Fail(base::Invalid(kImportHeadersField), ok.error().Text() + " (sheet " + base::Quote(sheet.name) + ")");
  }
  return base::Ok();
}

bool IsTotalsRow(const SheetRow& cells) {
  auto label = [](const std::string& text) {
    std::string folded = Fold(text);
    while (!folded.empty() && (folded.back() == ':' || folded.back() == '.')) folded.pop_back();
    for (std::string_view word : {"TOTAL", "TOTALES"}) {
      if (folded == word) return true;
      if (folded.size() > word.size() && folded.starts_with(word) &&
          (folded[word.size()] == ' ' || folded[word.size()] == ':')) {
        return true;
      }
    }
    return false;
  };
  const std::string house = CellAt(cells, kHouseColumn);
  if (!house.empty()) return label(house);
  const std::string name = CellAt(cells, kNameColumn);
  if (!name.empty()) return label(name);
  return label(CellAt(cells, kLabelColumn));
}

int TotalsLabelColumn(const SheetRow& cells) {
  if (!CellAt(cells, kHouseColumn).empty()) return kHouseColumn;
  if (!CellAt(cells, kNameColumn).empty()) return kNameColumn;
  return kLabelColumn;
}

bool IsAmountRow(const SheetRow& cells) {
  if (cells.empty() || IsTotalsRow(cells)) return false;
  if (!CellAt(cells, kHouseColumn).empty() || !CellAt(cells, kNameColumn).empty()) return false;
  for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
    if (!CellAt(cells, col).empty()) return true;
  }
  return false;
}

bool IsCompoundHouseID(std::string_view house_id) {
  std::size_t a = DigitRun(house_id, 0);
  if (a == 0 || a >= house_id.size() || house_id[a] != '-') return false;
  std::size_t b = DigitRun(house_id, a + 1);
  return b > 0 && a + 1 + b == house_id.size();
}

int GetSafeDayOfMonth(int year, int month, int day) {
  if (day < 1) return 1;
  int last = base::DaysInMonth(year, month);
  return day > last ? last : day;
}

base::Result<base::Time> DueDayDate(int year, int month, int due_day) {
  if (month < 1 || month > 12) return base::CalendarDay(year, month, 1);
  return base::CalendarDay(year, month, GetSafeDayOfMonth(year, month, due_day));
}

const base::Error& ErrAmbiguousAmount() {
  static const base::Error err = base::Error::New(
      "amount is ambiguous: a comma before three digits is a thousands separator or a decimal comma");
  return err;
}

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
// reading. `ambiguous` is set for a lone comma before exactly three digits.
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

base::Result<std::optional<ImportPayment>> ParsePaymentCell(std::string_view reference, std::string_view amount,
                                                            int column_index, int due_day, int target_year) {
  std::string amount_text = base::TrimSpace(amount);
  if (amount_text.empty()) return std::optional<ImportPayment>{};
  auto cents = ParseAmount(amount_text);
  if (!cents) return base::Fail(base::Wrap(cents.error(), "parse amount " + base::Quote(amount_text)));
  if (*cents <= 0) return std::optional<ImportPayment>{};
  if (column_index < kFirstMonthColumn || column_index > kLastMonthColumn) {
    return base::Fail(fmt::format("unknown month column {}", column_index));
  }
  const int month = column_index - kFirstMonthColumn + 5;
  ImportPayment payment;
  payment.amount = *cents;
  std::string ref = base::TrimSpace(reference);
  std::optional<ParsedReference> parsed;
  if (!ref.empty()) {
    if (auto read = ParseReferenceFlexible(ref)) parsed = std::move(*read);
  }
  if (parsed) {
    payment.paid_at = parsed->date;
    payment.reference = std::move(parsed->reference);
  } else {
    auto due = DueDayDate(target_year, month, due_day);
    if (!due) return base::Fail(due.error());
    payment.paid_at = *due;
    payment.reference = ref.empty() ? std::string(kDefaultReference) : ref;
  }
  // The month paid is the column's month of the import's year: a December
  // payment made in January is still December's.
  payment.month = fmt::format("{}-{:02d}", target_year, month);
  return std::optional<ImportPayment>{std::move(payment)};
}

std::string SanitizeName(std::string_view text) {
  std::string out;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!out.empty()) out.push_back(' ');
    out += word;
    word.clear();
  };
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    base::DecodeRune(text, pos, &len);
    std::string_view piece = text.substr(pos, len);
    if (base::TrimSpace(piece).empty()) {
      flush();
    } else {
      word.append(piece);
    }
    pos += len;
  }
  flush();
  return out;
}

std::string SanitizePhone(std::string_view text) {
  if (std::size_t nl = text.find('\n'); nl != std::string_view::npos) return base::TrimSpace(text.substr(0, nl));
  std::string trimmed = base::TrimSpace(text);
  if (std::size_t cut = trimmed.find(" / "); cut != std::string::npos) return base::TrimSpace(trimmed.substr(0, cut));
  return trimmed;
}

void EmailFallback(ImportRow& row) {
  if (row.email.empty() || row.email.find('@') != std::string::npos) return;
  // A phone number written in the e-mail column. Any other text there is an e-mail
  // written wrong: it stays, to be refused as an e-mail (and reported as one), never
  // taken for a phone or for a missing address.
  if (!domain::vo::NewPhoneNumber(row.email)) return;
  if (row.phone.empty()) row.phone = row.email;
  row.email.clear();
}

void SanitizePhoneSafe(ImportRow& row) {
  if (row.phone.empty()) return;
  if (auto phone = domain::vo::NewPhoneNumber(row.phone); !phone) {
    row.warnings.push_back({note::kPhoneCleared, {.cell = CellName(kPhoneColumn, row.index), .value = row.phone}});
    row.phone.clear();
  }
}

void SanitizeEmailSafe(ImportRow& row) {
  if (row.email.empty()) return;
  if (auto email = domain::vo::NewEmail(row.email); !email) {
    row.warnings.push_back({note::kEmailCleared, {.cell = CellName(kEmailColumn, row.index), .value = row.email}});
    row.email.clear();
  }
}

base::Status ValidateRow(const ImportRow& row) {
  if (row.house_id.empty()) return base::Fail("missing house number");
  if (row.owner_name.empty()) return base::Fail("missing owner name");
  return base::Ok();
}

ImportNote RowFailureNote(const ImportRow& row) {
  if (row.house_id.empty()) return {note::kMissingHouseNumber, {.cell = CellName(kHouseColumn, row.index)}};
  return {note::kMissingOwnerName, {.cell = CellName(kNameColumn, row.index)}};
}

std::string MonthNameFor(std::string_view month_key) {
  auto ym = SplitMonthKey(month_key);
  if (!ym || ym->month < 1 || ym->month > 12) return std::string(month_key);
  return kMonthNames[ym->month - 1];
}

SplitResult SplitOversizePayments(const std::vector<ImportPayment>& payments, std::int64_t fee_cents,
                                  int split_start_month) {
  SplitResult out;
  if (fee_cents < 1) {
    out.payments = payments;
    return out;
  }
  if (split_start_month < 1 || split_start_month > 12) split_start_month = 1;
  auto key = [](int year, int month) { return fmt::format("{}-{:02d}", year, month); };

  std::set<std::string> occupied;
  for (const auto& p : payments) {
    auto parts = base::Split(p.month, "-");
    int year = 0;
    if (parts.size() == 2 && !parts[0].empty() &&
        std::from_chars(parts[0].data(), parts[0].data() + parts[0].size(), year).ptr == parts[0].data() + parts[0].size()) {
      for (int m = 1; m < split_start_month; ++m) occupied.insert(key(year, m));
      break;
    }
  }
  for (const auto& p : payments) {
    if (p.amount <= fee_cents) occupied.insert(p.month);
  }

  for (const auto& p : payments) {
    if (p.amount <= fee_cents) {
      out.payments.push_back(p);
      continue;
    }
    auto ym = SplitMonthKey(p.month);
    if (!ym || ym->month < 1 || ym->month > 12) {
      out.payments.push_back(p);
      continue;
    }
    // The walk ends at December of the following year at the latest, so an
    // amount far above the fee cannot spread without bound.
    const int last_year = ym->year + 1;
    int year = ym->year;
    int month = std::max(ym->month, split_start_month);
    std::int64_t remaining = p.amount;
    std::vector<ImportPayment> pieces;
    while (remaining > 0 && year <= last_year) {
      std::string k = key(year, month);
      if (!occupied.contains(k)) {
        ImportPayment piece = p;
        piece.month = k;
        piece.amount = std::min(fee_cents, remaining);
        remaining -= piece.amount;
        occupied.insert(k);
        pieces.push_back(std::move(piece));
      }
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
    if (!pieces.empty()) {
      std::string batch = GenerateBatchID(pieces.front().month, pieces.back().month);
      for (auto& piece : pieces) piece.batch_id = batch;
      out.notes.push_back({note::kPaymentSplit,
                           {.month = p.month, .count = static_cast<int>(pieces.size()), .amount_cents = p.amount}});
    }
    if (remaining > 0) {
      out.notes.push_back({note::kSplitRest,
                           {.month = p.month, .year = last_year, .amount_cents = p.amount, .rest_cents = remaining}});
    }
    for (auto& piece : pieces) out.payments.push_back(std::move(piece));
  }
  return out;
}

base::Result<ImportSheet> ReadImportRows(std::string_view file_bytes, std::int64_t default_fee_cents, int due_day,
                                         int split_start_month, int target_year) {
  return ReadImportRows(base::Context(), file_bytes, default_fee_cents, due_day, split_start_month, target_year);
}

base::Result<ImportSheet> ReadImportRows(const base::Context& ctx, std::string_view file_bytes,
                                         std::int64_t default_fee_cents, int due_day, int split_start_month,
                                         int target_year) {
  if (default_fee_cents < 1) return base::Fail(base::Invalid(kImportFeeField), "default monthly fee must be greater than zero");
  auto data = ReadDataSheet(file_bytes, ctx);
  if (!data) return base::Fail(data.error());
  TOLVIA_TRY(CheckDataSheetHeader(*data));
  const std::vector<SheetRow>& rows = data->rows;

  ImportSheet out;
  const std::size_t n = rows.size();
  std::size_t house_rows = 0, walked = 0;
  for (std::size_t cursor = kFirstDataRow - 1; cursor < n;) {
    if (++walked % kRowsPerContextCheck == 0 && ctx.Done()) return base::Fail(ctx.Err());
    const SheetRow& cells = rows[cursor];
    const SheetRow* amounts = cursor + 1 < n && IsAmountRow(rows[cursor + 1]) ? &rows[cursor + 1] : nullptr;
    // A row without cells has no house: it is dropped, with its amount row.
    if (cells.empty()) {
      cursor += amounts ? 2 : 1;
      continue;
    }
    const int index = static_cast<int>(cursor) + 1;
    // A row of totals is no house: it is left out, said among the skipped rows.
    if (IsTotalsRow(cells)) {
      out.skip_reasons.push_back({index, "totals row: " + CellAt(cells, TotalsLabelColumn(cells))});
      cursor += amounts ? 2 : 1;
      continue;
    }

    ImportRow row;
    row.index = index;
    row.house_id = CellAt(cells, kHouseColumn);
    row.owner_name = SanitizeName(CellAt(cells, kNameColumn));
    row.phone = SanitizePhone(CellAt(cells, kPhoneColumn));
    row.email = CellAt(cells, kEmailColumn);
    EmailFallback(row);
    SanitizePhoneSafe(row);
    SanitizeEmailSafe(row);

    if (!row.house_id.empty() && ++house_rows > kMaxImportHouseRows) {
      return base::Fail(base::Invalid(kImportHouseRowsField), fmt::format("house rows exceed {} limit", kMaxImportHouseRows));
    }
    if (IsCompoundHouseID(row.house_id)) {
      out.skip_reasons.push_back({row.index, "compound house ID: " + row.house_id});
    } else if (!row.house_id.empty()) {
      row.monthly_fee = default_fee_cents;
      for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
        std::string reference = CellAt(cells, col);
        const std::string reference_cell = CellName(col, row.index);
        if (!amounts) {
          // An amount typed into the house row with no amount row below it
          // would be lost unseen: say so on the row.
          if (!reference.empty() && !ParseReferenceFlexible(reference)) {
            if (auto cents = ParseAmount(reference); cents && *cents > 0) {
              row.warnings.push_back({note::kAmountInHouseRow, {.cell = reference_cell, .value = reference}});
            }
          }
          continue;
        }
        std::string amount = CellAt(*amounts, col);
        if (reference.empty() && amount.empty()) continue;
        const std::string amount_cell = CellName(col, row.index + 1);
        auto payment = ParsePaymentCell(reference, amount, col, due_day, target_year);
        if (!payment) {
          auto cents = ParseAmount(amount);
          const char* code = cents                                     ? note::kCellUnreadable
                             : base::Is(cents.error(), ErrAmbiguousAmount()) ? note::kAmountAmbiguous
                                                                          : note::kAmountUnreadable;
          row.warnings.push_back({code, {.cell = amount_cell, .value = amount}});
        } else if (payment->has_value()) {
          // A reference without a readable date: the payment takes the due day's.
          if (!reference.empty() && !ParseReferenceFlexible(reference)) {
            row.warnings.push_back({note::kDateDefaulted,
                                    {.cell = reference_cell, .value = reference, .date = base::FormatDate((*payment)->paid_at)}});
          }
          row.payments.push_back(std::move(**payment));
        }
      }
      if (!row.payments.empty()) {
        SplitResult split = SplitOversizePayments(row.payments, row.monthly_fee, split_start_month);
        row.payments = std::move(split.payments);
        for (auto& note : split.notes) row.warnings.push_back(std::move(note));
      }
      out.rows.push_back(std::move(row));
    }
    cursor += amounts ? 2 : 1;
  }
  return out;
}

base::Result<std::string> GenerateImportTemplate() {
  xlsx::SheetWriter writer;
  (void)writer.RenameSheet("Importación");
  const std::pair<const char*, const char*> header[] = {
      {"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},    {"E3", "CORREO"},
      {"P3", "ESTADO"},      {"F3", "MAYO"},       {"G3", "JUNIO"},      {"H3", "JULIO"},
      {"I3", "AGOSTO"},      {"J3", "SEPTIEMBRE"}, {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"},
      {"M3", "DICIEMBRE"},
  };
  for (const auto& [cell, text] : header) (void)writer.SetCellText(cell, text);
  // The sample house row, and below it its amount row, where the reader looks
  // for amounts.
  (void)writer.SetCellText("B4", "1");
  (void)writer.SetCellText("C4", "Juan Pérez");
  (void)writer.SetCellText("D4", "6000-0000");
  (void)writer.SetCellText("E4", "juan.perez@ejemplo.com");
  (void)writer.SetCellText("P4", "Activo");
  (void)writer.SetCellText("F5", "120.00");
  return writer.WriteToBuffer();
}

}  // namespace tolvia::application::payment
