#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>

#include <map>

#include "internal/application/payment/import_common.hpp"
#include "internal/base/text.hpp"
#include "internal/xlsx/reader.hpp"
#include "internal/xsort/unicode.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers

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

namespace import_detail {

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

}  // namespace import_detail

base::ErrorKind ImportOpenFailureKind(const base::Error& err) {
  if (err.Code() == base::ErrorCode::kValidation) {
    const std::string field = err.Field();
    if (field == xlsx::kCellLimitField || field == xlsx::kSharedStringLimitField || field == xlsx::kTextLimitField) {
      return base::Invalid(field);
    }
  }
  return base::Invalid(kImportFileField);
}

std::string CellAt(const SheetRow& cells, int column) {
  if (column < 0) return "";
  return base::TrimSpace(cells.At(column + 1));
}

std::string CellName(int column, int row) {
  std::string letters;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters + std::to_string(row);
}

namespace {

// True when the name holds the year as a number of its own ("Cuotas 2026",
// "2026-Pagos"; not "20261").
bool NameHoldsYear(std::string_view name, int year) {
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t run = DigitRun(name, pos);
    if (run == 0) {
      ++pos;
      continue;
    }
    if (run == 4 && ToInt(name.substr(pos, run)) == year) return true;
    pos += run;
  }
  return false;
}

// The first year from 2000 to 2099 that the name holds as a number of its own; 0 when none.
int NameYear(std::string_view name) {
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t run = DigitRun(name, pos);
    if (run == 0) {
      ++pos;
      continue;
    }
    if (const int year = ToInt(name.substr(pos, run)); run == 4 && year >= 2000 && year <= 2099) return year;
    pos += run;
  }
  return 0;
}

// The year most of the sheet's payment dates fall in (the reference cells F..M
// of its data rows), the earlier of equals; 0 when it has none.
int DatesYear(const std::vector<SheetRow>& rows, bool date1904) {
  std::map<int, int> years;
  for (std::size_t r = kFirstDataRow - 1; r < rows.size(); ++r) {
    const SheetRow& cells = rows[r];
    if (CellAt(cells, kHouseColumn).empty()) continue;
    for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
      const std::string reference = ReadReferenceCell(cells, col, date1904).text;
      if (reference.empty()) continue;
      if (auto parsed = ParseReferenceFlexible(reference)) ++years[base::ToCivil(parsed->date, nullptr).year];
    }
  }
  int best = 0, best_count = 0;
  for (const auto& [year, count] : years) {
    if (count > best_count) best = year, best_count = count;
  }
  return best;
}

}  // namespace

base::Result<DataSheet> ReadDataSheet(std::string_view file_bytes, const base::Context& ctx) {
  return ReadDataSheet(file_bytes, 0, ctx);
}

base::Result<DataSheet> ReadDataSheet(std::string_view file_bytes, int target_year, const base::Context& ctx) {
  auto workbook = xlsx::Workbook::Open(file_bytes, xlsx::Limits{kMaxImportCells, kMaxImportTextBytes});
  if (!workbook) return base::Fail(base::WrapAs(workbook.error(), ImportOpenFailureKind(workbook.error()), "open import file"));
  auto first = ResolveImportSheetName(*workbook);
  if (!first) return base::Fail(first.error());
  // A workbook may open with sheets of instructions or notes, may keep a
  // sheet per year, and may keep old drafts hidden. The data sheets are those
  // whose row 3 is the import's header row. A hidden sheet is nobody's
  // current copy: the visible data sheets are read before any hidden one. Of
  // them the sheet read is the first whose name holds the target year, else
  // the first whose payment dates mostly fall in it, else the first. With no
  // data sheet, the sheet read is the one whose row 3 holds most of the
  // headings (the first of equals), and its header row's fault is reported.
  const bool date1904 = workbook->Date1904();
  struct Seen {
    std::string name;
    bool hidden = false;
    bool named = false;  // its name holds the target year
    bool dated = false;  // its payment dates mostly fall in the target year
  };
  std::vector<Seen> data_sheets;
  std::optional<DataSheet> best, fallback;
  std::optional<Seen> best_seen;
  int fallback_matches = -1;
  // The lower the better: visible first, then by name, then by dates.
  auto rank = [target_year](const Seen& s) {
    return (s.hidden ? 3 : 0) + (target_year == 0 || s.named ? 0 : s.dated ? 1 : 2);
  };
  for (const auto& name : workbook->SheetNames()) {
    auto rows = workbook->Rows(name, ctx);
    if (!rows) {
      const base::Error& cause = rows.error();
      if (base::ContextEnded(cause)) {
        return base::Fail(base::Wrap(cause, "read sheet " + base::Quote(name)));
      }
      return base::Fail(base::WrapAs(cause, ImportOpenFailureKind(cause), "read sheet " + base::Quote(name)));
    }
    DataSheet sheet{name, std::move(*rows), date1904, 0};
    const int matches = sheet.rows.size() >= 3 ? HeaderMatches(sheet.rows[2]) : 0;
    if (matches == kHeaderCells) {
      sheet.dates_year = DatesYear(sheet.rows, date1904);
      sheet.hidden = workbook->SheetHidden(name);
      Seen seen{name, sheet.hidden, target_year != 0 && NameHoldsYear(name, target_year),
                target_year != 0 && sheet.dates_year == target_year};
      data_sheets.push_back(seen);
      if (!best_seen || rank(seen) < rank(*best_seen)) {
        best = std::move(sheet);
        best_seen = seen;
      }
      continue;
    }
    if (!best && matches > fallback_matches) {
      fallback = std::move(sheet);
      fallback_matches = matches;
    }
  }
  if (!best) return std::move(*fallback);
  DataSheet& out = *best;
  out.by_name = best_seen->named;
  // The year of the sheet read: the target year when its name holds it, else
  // the year of most of its payment dates, else a year its name holds.
  out.year = best_seen->named ? target_year : out.dates_year != 0 ? out.dates_year : NameYear(out.name);
  if (target_year != 0 && (best_seen->named || best_seen->dated)) {
    for (const Seen& s : data_sheets) {
      if (s.name == out.name || !(s.named || s.dated)) continue;
      if (s.hidden == out.hidden) {
        out.others_of_year.push_back({s.name, s.named});
      } else if (s.hidden) {
        out.hidden_of_year.push_back(s.name);
      }
    }
  }
  return std::move(out);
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

base::Status CheckDataSheetYear(const DataSheet& sheet, int target_year) {
  if (target_year == 0 || sheet.year == 0 || sheet.year == target_year) return base::Ok();
  return base::Fail(base::Invalid(kImportSheetYearField),
                    fmt::format("sheet {} holds payments of {}, not of {}", base::Quote(sheet.name), sheet.year,
                                target_year));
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

bool IsUncalculated(const SheetRow& cells, int column) {
  const xlsx::Cell* cell = column < 0 ? nullptr : cells.Find(column + 1);
  return cell != nullptr && cell->uncalculated;
}

bool IsAmountRow(const SheetRow& cells) {
  if (cells.empty() || IsTotalsRow(cells)) return false;
  if (!CellAt(cells, kHouseColumn).empty() || !CellAt(cells, kNameColumn).empty()) return false;
  for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
    if (!CellAt(cells, col).empty() || IsUncalculated(cells, col)) return true;
  }
  return false;
}

bool IsCompoundHouseID(std::string_view house_id) {
  std::size_t a = DigitRun(house_id, 0);
  if (a == 0 || a >= house_id.size() || house_id[a] != '-') return false;
  std::size_t b = DigitRun(house_id, a + 1);
  return b > 0 && a + 1 + b == house_id.size();
}

}  // namespace tolvia::application::payment
