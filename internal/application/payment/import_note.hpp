#pragma once
// The notes of the yearly import: what happened to a row (a cell left out, a
// contact cleared, a payment split or skipped, a row refused), as a code and
// the values it names. The import page words each code; no English or Spanish
// text travels in place of the code. The dry run's issues carry the same
// arguments beside their codes.

#include <array>
#include <cstdint>
#include <string>

namespace tolvia::application::payment {

// What a note or an issue names; empty texts and zero numbers are left out of
// the answer.
struct NoteArgs {
  std::string cell;      // the sheet cell, "F5"
  std::string value;     // the cell's text as read
  std::string month;     // "YYYY-MM": the month paid
  std::string date;      // "YYYY-MM-DD": the date used
  std::string status;    // a stored payment's status, as stored
  std::string field;     // the field a record refused
  std::string sheet;     // the sheet read
  std::string expected;  // the header text a cell should hold
  int row = 0;           // another sheet row the note points at
  int count = 0;         // months a payment was split into
  int year = 0;          // the last year a split may reach
  std::int64_t amount_cents = 0;
  std::int64_t rest_cents = 0;  // what a split could not place
};

struct ImportNote {
  std::string code;
  NoteArgs args;
};

// The codes of the row notes. A payment left out names its month; a cell left
// out names its cell and text.
namespace note {
// Read from the sheet.
inline constexpr const char* kPhoneCleared = "PHONE_CLEARED";            // cell, value
inline constexpr const char* kEmailCleared = "EMAIL_CLEARED";            // cell, value
inline constexpr const char* kAmountInHouseRow = "AMOUNT_IN_HOUSE_ROW";  // cell, value
inline constexpr const char* kAmountUnreadable = "AMOUNT_UNREADABLE";    // cell, value
inline constexpr const char* kAmountAmbiguous = "AMOUNT_AMBIGUOUS";      // cell, value
inline constexpr const char* kCellUnreadable = "CELL_UNREADABLE";        // cell
inline constexpr const char* kDateDefaulted = "AMBIGUOUS_DATE";          // cell, value, date
inline constexpr const char* kDateOfDueDay = "DATE_DUE_DAY";             // cell, value, date: an amount without a date
inline constexpr const char* kDateOtherYear = "DATE_OTHER_YEAR";         // cell, value, date, month
inline constexpr const char* kDateFromNumber = "DATE_FROM_NUMBER";       // cell, value, date: a serial day number
inline constexpr const char* kFormulaWithoutValue = "FORMULA_WITHOUT_VALUE";  // cell
// A number cell whose format shows another amount than it holds ("86" for
// 85.50): the amount held is imported.
inline constexpr const char* kAmountShownDiffers = "AMOUNT_SHOWN_DIFFERS";  // cell, value, amount_cents
// Amounts below a blank row under a house row: not imported. On the house row.
inline constexpr const char* kAmountsWithoutHouse = "AMOUNTS_WITHOUT_HOUSE";  // cell (the amounts), row (the house)
inline constexpr const char* kPaymentSplit = "PAYMENT_SPLIT";            // month, amount_cents, count
inline constexpr const char* kSplitRest = "PAYMENT_SPLIT_REST";          // month, amount_cents, rest_cents, year
// The rows' own failures (the item's error).
inline constexpr const char* kMissingHouseNumber = "MISSING_HOUSE_NUMBER";
inline constexpr const char* kMissingOwnerName = "MISSING_OWNER_NAME";
inline constexpr const char* kResidenceRefused = "RESIDENCE_REFUSED";  // field
inline constexpr const char* kResidentRefused = "RESIDENT_REFUSED";    // field
inline constexpr const char* kWriteFailed = "WRITE_FAILED";
// Against what is stored and the rest of the file.
inline constexpr const char* kHouseRepeated = "HOUSE_REPEATED";                      // row
inline constexpr const char* kPaymentRepeated = "PAYMENT_REPEATED";                  // month, row
inline constexpr const char* kPaymentRefused = "PAYMENT_REFUSED";                    // month
inline constexpr const char* kPaymentLocked = "PAYMENT_LOCKED";                      // month, status
inline constexpr const char* kPaymentStored = "PAYMENT_STORED";                      // month
inline constexpr const char* kPaymentStoredMeanwhile = "PAYMENT_STORED_MEANWHILE";  // month
inline constexpr const char* kOverwriteFailed = "OVERWRITE_FAILED";                  // month
// The writes of a row that are not stored, or whose outcome is unknown.
inline constexpr const char* kResidenceNotStored = "RESIDENCE_NOT_STORED";
inline constexpr const char* kResidenceUnconfirmed = "RESIDENCE_UNCONFIRMED";
inline constexpr const char* kResidentNotStored = "RESIDENT_NOT_STORED";
inline constexpr const char* kResidentUnconfirmed = "RESIDENT_UNCONFIRMED";
inline constexpr const char* kPaymentNotStored = "PAYMENT_NOT_STORED";          // month
inline constexpr const char* kPaymentUnconfirmed = "PAYMENT_UNCONFIRMED";       // month
inline constexpr const char* kOverwriteUnconfirmed = "OVERWRITE_UNCONFIRMED";   // month

// Every row note the import sends.
inline constexpr std::array kAll = {
    kPhoneCleared,       kEmailCleared,       kAmountInHouseRow,     kAmountUnreadable,    kAmountAmbiguous,
    kCellUnreadable,     kDateDefaulted,      kDateOfDueDay,         kDateOtherYear,       kDateFromNumber,
    kFormulaWithoutValue, kAmountShownDiffers, kAmountsWithoutHouse, kPaymentSplit,      kSplitRest,            kMissingHouseNumber,  kMissingOwnerName,
    kResidenceRefused,   kResidentRefused,    kWriteFailed,          kHouseRepeated,       kPaymentRepeated,
    kPaymentRefused,     kPaymentLocked,      kPaymentStored,        kPaymentStoredMeanwhile, kOverwriteFailed,
    kResidenceNotStored, kResidenceUnconfirmed, kResidentNotStored,  kResidentUnconfirmed, kPaymentNotStored,
    kPaymentUnconfirmed, kOverwriteUnconfirmed,
};
}  // namespace note

// The codes of the dry run's issues: errors block the import, warnings do not.
// Each issue names what it points at in its NoteArgs.
namespace issue {
// Errors.
inline constexpr const char* kMissingHeaders = "MISSING_HEADERS";      // sheet, cell, value, expected
inline constexpr const char* kCompoundHouseID = "COMPOUND_HOUSE_ID";   // cell, value
inline constexpr const char* kDuplicateHouseID = "DUPLICATE_HOUSE_ID"; // cell, value, row
inline constexpr const char* kMissingOwnerName = "MISSING_OWNER_NAME"; // cell
inline constexpr const char* kInvalidHouseID = "INVALID_HOUSE_ID";     // cell
inline constexpr const char* kInvalidAmount = "INVALID_AMOUNT";        // cell, value
inline constexpr const char* kFutureDate = "FUTURE_DATE";              // cell, value, date
inline constexpr const char* kDuplicatePayment = "DUPLICATE_PAYMENT";  // cell, month
// Amounts below a blank row: cell (the amounts, "F12:H12"), row (the house row above, 0 when none).
inline constexpr const char* kAmountsWithoutHouse = note::kAmountsWithoutHouse;
// The sheet read is of another year: sheet, year (the sheet's).
inline constexpr const char* kSheetOtherYear = "SHEET_OTHER_YEAR";
// Warnings.
inline constexpr const char* kInvalidEmail = "INVALID_EMAIL";          // cell, value
inline constexpr const char* kMissingEmail = "MISSING_EMAIL";          // cell
inline constexpr const char* kInvalidPhone = "INVALID_PHONE";          // cell, value
inline constexpr const char* kMissingPhone = "MISSING_PHONE";          // cell
inline constexpr const char* kAmbiguousDate = "AMBIGUOUS_DATE";        // cell, value, date
inline constexpr const char* kDateOfDueDay = note::kDateOfDueDay;      // cell, value, date
inline constexpr const char* kDateOtherYear = note::kDateOtherYear;    // cell, value, date, month
inline constexpr const char* kDateFromNumber = note::kDateFromNumber;  // cell, value, date
inline constexpr const char* kFormulaWithoutValue = note::kFormulaWithoutValue;  // cell
inline constexpr const char* kAmountAmbiguous = "AMOUNT_AMBIGUOUS";    // cell, value
inline constexpr const char* kOversizePayment = "OVERSIZE_PAYMENT";    // cell, value, month, amount_cents
inline constexpr const char* kAlreadyExists = "ALREADY_EXISTS";        // cell, month
inline constexpr const char* kTotalsRow = "TOTALS_ROW";                // cell, value
inline constexpr const char* kAmountShownDiffers = note::kAmountShownDiffers;  // cell, value, amount_cents
// Another data sheet of the year besides the one read (sheet: the one read,
// value: the other): both hold the year alike (by name, or by dates) and the
// one read comes first in the workbook...
inline constexpr const char* kSheetsOfYearFirst = "SHEETS_OF_YEAR_FIRST";
// ... or the name of the one read holds the year, the other only has its dates.
inline constexpr const char* kSheetsOfYearNamed = "SHEETS_OF_YEAR_NAMED";
// A hidden data sheet of the year passed over for the visible one read: sheet (the hidden one).
inline constexpr const char* kHiddenSheetSkipped = "HIDDEN_SHEET_SKIPPED";
// The sheet read is hidden (the workbook has no visible data sheet): sheet.
inline constexpr const char* kHiddenSheetRead = "HIDDEN_SHEET_READ";
// Either list: the issues past the listed ones, counted.
inline constexpr const char* kMoreIssues = "MORE_ISSUES";              // count

// Every issue the dry run sends.
inline constexpr std::array kAll = {
    kMissingHeaders, kCompoundHouseID, kDuplicateHouseID, kMissingOwnerName, kInvalidHouseID, kInvalidAmount,
    kFutureDate,     kDuplicatePayment, kInvalidEmail,    kMissingEmail,     kInvalidPhone,   kMissingPhone,
    kAmbiguousDate,  kDateOfDueDay,     kDateOtherYear,   kDateFromNumber,   kFormulaWithoutValue,
    kAmountAmbiguous, kOversizePayment, kAlreadyExists,   kTotalsRow,        kSheetOtherYear, kMoreIssues,
    kAmountsWithoutHouse, kAmountShownDiffers, kSheetsOfYearFirst, kSheetsOfYearNamed, kHiddenSheetSkipped,
    kHiddenSheetRead,
};
}  // namespace issue

// The codes of the read-back verification's findings.
namespace verification {
inline constexpr const char* kChecksumMismatch = "CHECKSUM_MISMATCH";
inline constexpr const char* kCountMismatch = "COUNT_MISMATCH";
inline constexpr const char* kSampleMismatch = "SAMPLE_MISMATCH";
inline constexpr const char* kDuplicatePayment = "DUPLICATE_PAYMENT";
// Rows whose writes the read-back could not confirm: the import is not verified.
inline constexpr const char* kUnconfirmedRows = "UNCONFIRMED_ROWS";

inline constexpr std::array kAll = {kChecksumMismatch, kCountMismatch, kSampleMismatch, kDuplicatePayment,
                                    kUnconfirmedRows};
}  // namespace verification

// "F5" for the 0-based column 5 and the 1-based row 5.
std::string CellName(int column, int row);

}  // namespace tolvia::application::payment
