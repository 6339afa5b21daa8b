#pragma once
// The yearly payment workbook: its format, the reader that turns it into house
// rows with their payments, the cell parsers and contact clean-up the dry run
// shares, the oversize split and the downloadable template.
//
// Format (the data sheet of the import's year, see ReadDataSheet): rows 1-2 free, row 3 the header,
// from row 4 house rows, each optionally followed by an amount row. Columns:
// B house number, C owner, D phone, E e-mail, F..M May..December (reference
// date and text in the house row, amount in the amount row), P status.
// A cell means what it holds: a number cell's amount is the number it holds and
// a date cell's date the date it holds, whatever their formats show
// (ReadAmountCell, ReadReferenceCell); every other cell is read as the text the
// spreadsheet displays.
//
// Thread safety: the functions here keep no state between calls (each reading
// opens a workbook of its own), so any number of threads may call them at once.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/import_note.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/xlsx/reader.hpp"

namespace tolvia::application::payment {

// One sheet row: only the cells that hold text.
using SheetRow = xlsx::Row;

// What one import workbook may hold: a community has a few thousand houses,
// each a house row and an amount row of sixteen columns at most.
inline constexpr std::size_t kMaxImportHouseRows = 10'000;
inline constexpr std::size_t kMaxImportCells = 400'000;
inline constexpr std::size_t kMaxImportTextBytes = 32u << 20;

// The fields of the import's validation errors, which the interface words by
// field: a required column missing or misnamed ("headers"), no header row at
// all ("headerRow"), a workbook without sheets ("sheet"), too many house rows
// ("houseRows"), a file above the size limit ("fileSize"), a file that is not
// base64 or not a workbook (the request's "fileBase64"), the request's fee
// and year, and a sheet of another year than the request's ("sheetYear"). The workbook's own bounds keep the reader's fields
// (xlsx::kCellLimitField, kSharedStringLimitField, kTextLimitField).
inline constexpr const char* kImportHeadersField = "headers";
inline constexpr const char* kImportHeaderRowField = "headerRow";
inline constexpr const char* kImportSheetField = "sheet";
inline constexpr const char* kImportHouseRowsField = "houseRows";
inline constexpr const char* kImportFileSizeField = "fileSize";
inline constexpr const char* kImportFileField = "fileBase64";
inline constexpr const char* kImportFeeField = "defaultMonthlyFeeCents";
inline constexpr const char* kImportYearField = "targetYear";
inline constexpr const char* kImportSheetYearField = "sheetYear";

// One payment read from one month column.
struct ImportPayment {
  std::string month;       // "YYYY-MM": the import's year and the column's month
  std::int64_t amount = 0;  // cents, above zero
  base::Time paid_at{};     // midnight UTC of the payment date
  std::string reference;    // "IMPORTADO" when none
  std::string batch_id;     // set on the pieces of a split payment
};

// One house row of the sheet.
struct ImportRow {
  int index = 0;  // sheet row number (first data row: 4)
  std::string house_id;
  std::string owner_name;
  std::string email;
  std::string phone;
  std::int64_t monthly_fee = 0;
  std::vector<ImportPayment> payments;
  std::vector<ImportNote> warnings;
};

struct ImportSheet {
  std::string sheet;  // the sheet read
  std::vector<ImportRow> rows;
  std::vector<SkipReason> skip_reasons;
};

// The reference of a payment: its date (midnight UTC) and the text after it.
struct ParsedReference {
  base::Time date{};
  std::string reference;
};

// The first row of data (sheet row numbers are 1-based).
inline constexpr int kFirstDataRow = 4;
// Month columns F..M as 0-based indexes and their month numbers.
inline constexpr int kFirstMonthColumn = 5;
inline constexpr int kLastMonthColumn = 12;
inline constexpr std::string_view kDefaultReference = "IMPORTADO";

// Reads the workbook. Errors end the reading: "default monthly fee must be
// greater than zero", "open import file: %w", "excel file has no sheets",
// "read sheet %q: %w", "sheet does not contain a valid header row", "missing
// required column %q at position %d, got %q" (each a validation error of its
// field above, "read sheet" keeping its cause's kind). Problems inside a row become
// row warnings, skip reasons (compound house numbers) or drop the row (no
// house number). A workbook beyond the import's bounds is refused: "house rows
// exceed %d limit", and inside "open import file: %w" or "read sheet %q: %w"
// the reader's "workbook cells exceed %d limit" and "workbook text exceeds
// %dMB limit". The reading stops with the context's error once it ends.
base::Result<ImportSheet> ReadImportRows(const base::Context& ctx, std::string_view file_bytes,
                                         std::int64_t default_fee_cents, int due_day, int split_start_month,
                                         int target_year);
base::Result<ImportSheet> ReadImportRows(std::string_view file_bytes, std::int64_t default_fee_cents, int due_day,
                                         int split_start_month, int target_year);

// The kind of "open import file: %w": a workbook that does not open is the
// request's fault, a validation error of kImportFileField, unless the
// reader's refusal names the bound it reached (then that field is kept).
base::ErrorKind ImportOpenFailureKind(const base::Error& err);

// Another data sheet of the target year than the one read.
struct OtherSheet {
  std::string name;
  bool named = false;  // its name holds the year (else only its dates fall in it)
};
// The sheet the import reads and its rows.
struct DataSheet {
  std::string name;
  std::vector<SheetRow> rows;
  bool date1904 = false;  // the workbook counts serial days from 1904
  int dates_year = 0;     // the year most of its payment dates fall in; 0 without dates
  bool hidden = false;    // hidden from the workbook's tabs
  bool by_name = false;   // read because its name holds the target year
  int year = 0;           // the sheet's year (CheckDataSheetYear); 0 when nothing tells
  // The other data sheets of the target year, as visible (or as hidden) as
  // the one read, in workbook order.
  std::vector<OtherSheet> others_of_year;
  // The hidden data sheets of the target year passed over for a visible one.
  std::vector<std::string> hidden_of_year;
};
// The workbook's data sheet of the target year, within the import's bounds. Of
// the sheets whose row 3 is the import's header row, visible ones before
// hidden ones: the first whose name holds the year ("Cuotas 2026"), else the
// first whose payment dates mostly fall in it, else the first; with none, the
// sheet whose row 3 comes closest (its header then fails). Target year 0: the
// first with the header row, visible before hidden.
// Errors: "open import file: %w", "excel file has no sheets", "read sheet %q:
// %w" (a damaged sheet is the file's fault, kImportFileField).
base::Result<DataSheet> ReadDataSheet(std::string_view file_bytes, int target_year,
                                      const base::Context& ctx = base::Context());
base::Result<DataSheet> ReadDataSheet(std::string_view file_bytes, const base::Context& ctx = base::Context());
// The data sheet's rows.
base::Result<std::vector<SheetRow>> ReadFirstSheet(std::string_view file_bytes,
                                                   const base::Context& ctx = base::Context());
// The open workbook's first sheet, or "excel file has no sheets".
base::Result<std::string> ResolveImportSheetName(const xlsx::Workbook& workbook);
// The first header cell of row 3 that is not the import's: its 0-based column,
// the text it should hold and the trimmed text it holds.
struct HeaderMismatch {
  int column = 0;
  std::string expected;
  std::string found;
};
std::optional<HeaderMismatch> FindHeaderMismatch(const SheetRow& cells);
// Row 3: B, C, D, E, P, then F..M, trimmed and compared without regard to case.
base::Status ValidateHeaders(const SheetRow& cells);
// A data sheet of another year than the target year: "sheet %q holds payments
// of %d, not of %d" (a validation error of kImportSheetYearField). The
// sheet's year is the target year when its name holds it, else that of most
// of its payment dates, else one its name holds; a sheet without any is of no
// other year.
base::Status CheckDataSheetYear(const DataSheet& sheet, int target_year);
// The data sheet's header: "sheet does not contain a valid header row (sheet
// %q)" or the header check's text followed by " (sheet %q)".
base::Status CheckDataSheetHeader(const DataSheet& sheet);
// A row of totals under the houses: its house cell (or, empty, its owner cell,
// or, empty too, column A) reads "TOTAL" or "TOTALES", alone or followed by
// more words ("Total general", "TOTAL:"). It is no house and no amount row.
bool IsTotalsRow(const SheetRow& cells);
// The 0-based column of a totals row's label.
int TotalsLabelColumn(const SheetRow& cells);
// B and C empty and at least one of F..M not empty (all after trimming) or a
// formula without a calculated value.
bool IsAmountRow(const SheetRow& cells);
// The cell at a 0-based column is a formula stored without its value.
bool IsUncalculated(const SheetRow& cells, int column);
// A reference cell as the import reads it: a date cell (a number under a
// date format) is the date it holds, "YYYY-MM-DD", whatever its format shows
// ("08/03/2026" under "mm/dd/yyyy" is 3 August; "3-Aug" under "d-mmm" is its
// whole date); a bare serial day number is its date (SerialDateText,
// `from_number`); anything else is its trimmed text. `shown`: the trimmed
// text the cell shows.
struct ReferenceCell {
  std::string text;
  std::string shown;
  bool from_number = false;
};
ReferenceCell ReadReferenceCell(const SheetRow& cells, int column, bool date1904);
// An amount cell as the import reads it: a cell that holds a number is that
// number in cents (to the nearest cent), whatever its format shows ("86" for
// 85.50 under "#,##0" is 85.50; "1,250" for 1250 is 1,250.00); a text is
// read by ParseAmount. `shown_differs`: a number cell whose shown text reads
// as another amount.
struct AmountCell {
  std::string shown;  // the trimmed text the cell shows
  base::Result<std::int64_t> cents;
  bool number = false;
  bool shown_differs = false;
};
AmountCell ReadAmountCell(const SheetRow& cells, int column);
// What a row of amounts below a blank row names: its amount cells ("F12:H12",
// or "F12" alone; `row` is its 1-based row) and the house row above the blank
// rows (`house_row`, 0 when there is none).
NoteArgs AmountsWithoutHouseArgs(const SheetRow& amounts, int row, int house_row);
// A reference cell holding a bare serial day number (a date cell whose date
// format was lost: 46183) as the date it is, "YYYY-MM-DD"; only numbers of
// whole days that fall in the years 2000 to 2099 are taken for dates.
std::optional<std::string> SerialDateText(const SheetRow& cells, int column, bool date1904);
// Digits, one hyphen, digits and nothing else ("12-3").
bool IsCompoundHouseID(std::string_view house_id);
// The trimmed cell at a 0-based column, "" when absent.
std::string CellAt(const SheetRow& cells, int column);

// One month column: no payment for an empty, zero or negative amount; errors
// "parse amount %q: %w" and "unknown month column %d". The month is the target
// year's; the reference only gives the payment date (the due-day date when
// the reference is empty or holds no date).
base::Result<std::optional<ImportPayment>> ParsePaymentCell(std::string_view reference, std::string_view amount,
                                                            int column_index, int due_day, int target_year);
// The same with the amount already read, in cents.
base::Result<std::optional<ImportPayment>> ParsePaymentCents(std::string_view reference, std::int64_t cents,
                                                             int column_index, int due_day, int target_year);
// "15/06/2025 - TRF 123", "5-6-25", "2025-06-15", "10-jul-2026", "10 de julio
// de 2026 TRF 9" (month names and their abbreviations in Spanish, and in
// English as a date cell's "mmm" format shows them); errors "empty reference
// text" and "no date found in reference".
base::Result<ParsedReference> ParseReferenceFlexible(std::string_view text);
// An amount in dollars, optionally with "B/." or "$": "85", "85.00", "1,250.50",
// "1,250,000" (commas between groups of three), "85,00" and "1.250,50" (a
// decimal comma: two decimals at most, dots between groups of three). A lone
// separator before exactly three digits, after one to three digits, reads
// either way ("1,250" and "1.250": 1,250.00 or 1.25) and is
// ErrAmbiguousAmount; any other shape fails. Values that are not finite or do
// not fit answer 0.
base::Result<std::int64_t> ParseAmount(std::string_view text);
// "amount is ambiguous: a separator before three digits is a thousands separator or a decimal separator"
const base::Error& ErrAmbiguousAmount();
// The day clamped into the month (1 below 1, the last day above it).
int GetSafeDayOfMonth(int year, int month, int day);
// Midnight UTC of the due day in that month; a year outside the calendar's
// years is "date ... is out of range".
base::Result<base::Time> DueDayDate(int year, int month, int due_day);

std::string SanitizeName(std::string_view text);
std::string SanitizePhone(std::string_view text);
void EmailFallback(ImportRow& row);
void SanitizePhoneSafe(ImportRow& row);
void SanitizeEmailSafe(ImportRow& row);
// "missing house number", "missing owner name".
base::Status ValidateRow(const ImportRow& row);
// The note of a row ValidateRow refuses: MISSING_HOUSE_NUMBER or
// MISSING_OWNER_NAME, naming the empty cell.
ImportNote RowFailureNote(const ImportRow& row);
// "2025-09" -> "SEPTIEMBRE"; anything else unchanged.
std::string MonthNameFor(std::string_view month_key);

// Spreads every payment above the fee over the following free months, one fee
// each, from the split start month on, up to December of the year after the
// payment's; what does not fit is left out with a note.
struct SplitResult {
  std::vector<ImportPayment> payments;
  std::vector<ImportNote> notes;
};
SplitResult SplitOversizePayments(const std::vector<ImportPayment>& payments, std::int64_t fee_cents,
                                  int split_start_month);

// The template workbook: sheet "Importación", the header row, one sample house
// row and its amount row.
base::Result<std::string> GenerateImportTemplate();

}  // namespace tolvia::application::payment
