#pragma once
// The dry run's second look at the import workbook: every problem of the
// sheet as a coded issue, an error (the import page blocks the import) or a
// warning. It judges where the reader repairs or drops, and writes nothing.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/payment/import_note.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::application::payment {

struct ValidationIssue {
  int index = 0;  // sheet row of the house row; 0 for the header
  std::string house_id;
  std::string code;
  std::string message;
  NoteArgs args;  // the cell and what it holds, the date used, the sheet
};

// Stored payments by "<normalised house>|<YYYY-MM>".
using PaymentIndex = std::map<std::string, domain::entity::Payment>;

struct SheetAnalysis {
  std::string sheet;  // the sheet read
  std::vector<ValidationIssue> errors;
  std::vector<ValidationIssue> warnings;
};

// The sheet of the target year (ReadDataSheet), scanned for the issues of
// import_note.hpp's `issue` codes. Errors: SHEET_OTHER_YEAR (first: the sheet
// is of another year, CheckDataSheetYear), MISSING_HEADERS, COMPOUND_HOUSE_ID,
// DUPLICATE_HOUSE_ID, MISSING_OWNER_NAME, INVALID_HOUSE_ID, AMOUNTS_WITHOUT_HOUSE
// (amounts below a blank row), INVALID_AMOUNT, FUTURE_DATE, DUPLICATE_PAYMENT.
// Warnings: first the sheet's (HIDDEN_SHEET_READ, SHEETS_OF_YEAR_FIRST and
// SHEETS_OF_YEAR_NAMED for each other sheet of the year, HIDDEN_SHEET_SKIPPED
// for each hidden one passed over), then INVALID_EMAIL, MISSING_EMAIL,
// INVALID_PHONE, MISSING_PHONE, FORMULA_WITHOUT_VALUE (a cell read as empty),
// AMOUNT_SHOWN_DIFFERS (a number cell's format shows another amount than it
// holds), AMBIGUOUS_DATE, DATE_DUE_DAY, DATE_FROM_NUMBER, DATE_OTHER_YEAR
// (every date the import chooses), AMOUNT_AMBIGUOUS (nothing is paid from the
// cell), OVERSIZE_PAYMENT, ALREADY_EXISTS (only with `existing`), TOTALS_ROW (a
// row of totals, left out). Cells are read as the import reads them
// (ReadReferenceCell, ReadAmountCell). Each issue of a cell
// names it and what it holds; the date issues and FUTURE_DATE the date used;
// MISSING_HEADERS the sheet read. Each list names its first kMaxListedIssues issues and then one
// more, "MORE_ISSUES", with the count of the rest ("%d more errors not listed",
// "%d more warnings not listed"). Fails when the workbook cannot be opened or
// read, and with the context's error once it ends.
base::Result<SheetAnalysis> AnalyzeSheet(const base::Context& ctx, std::string_view file_bytes, std::int64_t fee_cents,
                                         int due_day, int target_year, base::Time now, const PaymentIndex* existing);
base::Result<SheetAnalysis> AnalyzeSheet(std::string_view file_bytes, std::int64_t fee_cents, int due_day,
                                         int target_year, base::Time now, const PaymentIndex* existing);

inline constexpr std::size_t kMaxListedIssues = 1000;

// "<normalised house>|<month>".
std::string PaymentKey(std::string_view house_id, std::string_view month);

}  // namespace tolvia::application::payment
