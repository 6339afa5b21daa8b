/*
 * Turns an import workbook into lists of coded errors and warnings without storing anything.
 * AnalyzeSheet picks and reads the sheet, stops at a bad header row, and otherwise hands the rows
 * to a SheetScanner, which walks them one entry at a time: a house row and, if present, the amount
 * row right below it. House checks come first, then each month column's amount, then the date and
 * duplicates of that payment. Counts kept across entries reveal repeated houses and payments.
 * Issues about the sheet itself are put in front after the scan.
 */
#include "internal/application/payment/import_analysis.hpp"

#include <fmt/format.h>

#include "internal/application/payment/import_reader.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::application::payment {

// Gives for example "<house>|2025-05". The duplicate count and the lookup among stored payments
// both rely on this form, so it must stay equal to the keys of PaymentIndex.
std::string PaymentKey(std::string_view house_id, std::string_view month) {
  return domain::entity::NormalizeHouseID(house_id) + "|" + std::string(month);
}

namespace {

// Good for one Run, which moves the result out. It keeps a reference to the sheet's rows, so the
// DataSheet must outlive it.
class SheetScanner {
 public:
  SheetScanner(const DataSheet& sheet, std::int64_t fee, int due_day, int target_year, base::Time now,
               const PaymentIndex* existing)
      : rows_(sheet.rows),
        date1904_(sheet.date1904),
        fee_(fee),
        due_day_(due_day),
        target_year_(target_year),
        now_(now),
        existing_(existing) {}

  base::Result<SheetAnalysis> Run(const base::Context& ctx) {
    std::size_t walked = 0;
    // kFirstDataRow counts from 1 and the cursor from 0. ScanEntry returns a cursor at least one
    // further on, so the walk ends.
    for (std::size_t cursor = kFirstDataRow - 1; cursor < rows_.size();) {
      // Counts entries, not rows. An entry may take two rows, so up to 512 rows can pass between
      // two looks at the context.
      if (++walked % kRowsPerContextCheck == 0 && ctx.Done()) return base::Fail(ctx.Err());
      cursor = ScanEntry(cursor);
    }
    // Added directly, since Error would only count it as unlisted once the list is full. With 1003
    // errors the list holds 1000 and then this one with a count of 3.
    if (errors_unlisted_ > 0) {
      out_.errors.push_back({0, "", issue::kMoreIssues, fmt::format("{} more errors not listed", errors_unlisted_),
                             {.count = static_cast<int>(errors_unlisted_)}});
    }
    if (warnings_unlisted_ > 0) {
      out_.warnings.push_back({0, "", issue::kMoreIssues, fmt::format("{} more warnings not listed", warnings_unlisted_),
                               {.count = static_cast<int>(warnings_unlisted_)}});
    }
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kRowsPerContextCheck = 256;
  // Counted from 0, so the house is in column B. Messages print col + 1 instead.
  static constexpr int kHouse = 1, kName = 2, kPhone = 3, kEmail = 4;

  // Past the cap an issue is only counted, which bounds the result for a sheet with many faults
  // while Run can still tell how many were left out.
  void Error(int index, const std::string& house, std::string code, std::string message, NoteArgs args) {
    if (out_.errors.size() >= kMaxListedIssues) {
      ++errors_unlisted_;
      return;
    }
    out_.errors.push_back({index, house, std::move(code), std::move(message), std::move(args)});
  }
  // Has its own cap and count, so a flood of warnings does not push out errors.
  void Warn(int index, const std::string& house, std::string code, std::string message, NoteArgs args) {
    if (out_.warnings.size() >= kMaxListedIssues) {
      ++warnings_unlisted_;
      return;
    }
    out_.warnings.push_back({index, house, std::move(code), std::move(message), std::move(args)});
  }

  // Scans the entry that begins at cursor and returns where the next one begins. With a house in
  // row 10 and amounts in row 11, cursor is 9, index 10 and the result 11. Each early return gives
  // next, so an amount row is passed over together with the row it belongs to.
  std::size_t ScanEntry(std::size_t cursor) {
    const SheetRow& cells = rows_[cursor];
    const SheetRow* amounts =
        cursor + 1 < rows_.size() && IsAmountRow(rows_[cursor + 1]) ? &rows_[cursor + 1] : nullptr;
    const int index = static_cast<int>(cursor) + 1;
    const std::size_t next = cursor + (amounts ? 2 : 1);
    // A row without cells and without an amount row below it raises nothing.
    if (cells.empty() && !amounts) return next;
    // Amounts below a blank row: the house row above them, if any, is not
    // theirs. Named by the amounts' cells.
    if (cells.empty()) {
      const int amounts_row = index + 1;
      const NoteArgs args = AmountsWithoutHouseArgs(*amounts, amounts_row, house_without_amounts_);
      const std::string what =
          house_without_amounts_ > 0
              ? fmt::format("amounts in {} are below blank row {}, not below house row {}; remove the blank rows",
                            args.cell, index, house_without_amounts_)
              : fmt::format("amounts in {} have no house row above them", args.cell);
      Error(amounts_row, house_without_amounts_ > 0 ? house_of_row_ : "", issue::kAmountsWithoutHouse, what, args);
      // One house row explains only the first amounts found below the blanks; later ones are
      // reported as having no house row.
      house_without_amounts_ = 0;
      return next;
    }
    // A row with cells ends the link, whether or not it turns out to be a house.
    house_without_amounts_ = 0;
    if (!cells.empty() && IsTotalsRow(cells)) {
      const int column = TotalsLabelColumn(cells);
      Warn(index, "", issue::kTotalsRow, fmt::format("row {} holds totals and is skipped", index),
           {.cell = CellName(column, index), .value = CellAt(cells, column)});
      return next;
    }

    ImportRow fields;
    fields.house_id = CellAt(cells, kHouse);
    fields.owner_name = SanitizeName(CellAt(cells, kName));
    fields.phone = SanitizePhone(CellAt(cells, kPhone));
    fields.email = CellAt(cells, kEmail);
    // Must run before the checks below, so that a phone number typed in the e-mail column is
    // judged as a phone. The variants that clear bad values are not used here, because
    // CheckContacts needs the value to report it.
    EmailFallback(fields);

    const std::string house_cell = CellName(kHouse, index);
    if (fields.house_id.empty()) {
      // A row with no house, owner, contact or amounts raises nothing, even if it has text in some
      // other column.
      if (!fields.owner_name.empty() || !fields.phone.empty() || !fields.email.empty() || amounts) {
        Error(index, "", issue::kInvalidHouseID, "missing or invalid house ID", {.cell = house_cell});
      }
      return next;
    }
    const std::string& house = fields.house_id;
    // Ends the entry, so neither its contacts nor its payments are checked.
    if (IsCompoundHouseID(house)) {
      Error(index, house, issue::kCompoundHouseID, fmt::format("compound house ID {} is not supported", base::Quote(house)),
            {.cell = house_cell, .value = house});
      return next;
    }
    const std::string normalised = domain::entity::NormalizeHouseID(house);
    // Testing for exactly 2 reports a house once, at its second row; a third row adds nothing.
    // Spellings that normalise alike count as the same house. The scan goes on, so the repeated
    // row's payments are checked too.
    if (++house_counts_[normalised] == 2) {
      Error(index, house, issue::kDuplicateHouseID,
            fmt::format("house ID {} appears more than once in this file", base::Quote(house)),
            {.cell = house_cell, .value = house, .row = first_row_of_house_[normalised]});
    } else if (house_counts_[normalised] == 1) {
      first_row_of_house_[normalised] = index;
    }
    if (fields.owner_name.empty()) {
      Error(index, house, issue::kMissingOwnerName, "missing owner name", {.cell = CellName(kName, index)});
    }
    // Such a cell is read as empty, so this warning can stand beside a missing-value issue for the
    // same cell and gives its cause.
    for (int col : {kName, kPhone, kEmail}) {
      if (IsUncalculated(cells, col)) {
        Warn(index, house, issue::kFormulaWithoutValue,
             fmt::format("cell {} is a formula without a calculated value", CellName(col, index)),
             {.cell = CellName(col, index)});
      }
    }
    CheckContacts(index, fields);
    if (amounts) {
      ScanPayments(index, house, cells, *amounts);
    } else {
      // Remembered in case amounts turn up further down, below blank rows.
      house_without_amounts_ = index;
      house_of_row_ = house;
    }
    return next;
  }

  // Raises warnings only, so a bad or missing contact does not block the import. The row is passed
  // after EmailFallback and keeps its invalid values.
  void CheckContacts(int index, const ImportRow& f) {
    const std::string email_cell = CellName(kEmail, index);
    const std::string phone_cell = CellName(kPhone, index);
    if (!f.email.empty()) {
      if (auto e = domain::vo::NewEmail(f.email); !e) {
        Warn(index, f.house_id, issue::kInvalidEmail, e.error().Text(), {.cell = email_cell, .value = f.email});
      }
    } else {
      Warn(index, f.house_id, issue::kMissingEmail, "no email on file", {.cell = email_cell});
    }
    if (!f.phone.empty()) {
      if (auto p = domain::vo::NewPhoneNumber(f.phone); !p) {
        Warn(index, f.house_id, issue::kInvalidPhone, p.error().Text(), {.cell = phone_cell, .value = f.phone});
      }
    } else {
      Warn(index, f.house_id, issue::kMissingPhone, "no phone on file", {.cell = phone_cell});
    }
  }

  // The month columns of the house row hold the payment references, and the same columns one row
  // down hold the amounts. That is why reference cells are named with index and amount cells with
  // index + 1.
  void ScanPayments(int index, const std::string& house, const SheetRow& refs, const SheetRow& amounts) {
    for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
      const ReferenceCell read_reference = ReadReferenceCell(refs, col, date1904_);
      const AmountCell read_amount = ReadAmountCell(amounts, col);
      const std::string& amount = read_amount.shown;
      const std::string amount_cell = CellName(col, index + 1);
      // Tested before the empty check, which would otherwise drop the cell without a word, as it
      // reads as empty.
      if (IsUncalculated(amounts, col)) {
        Warn(index, house, issue::kFormulaWithoutValue,
             fmt::format("column {}: the amount is a formula without a calculated value and is not imported", col + 1),
             {.cell = amount_cell});
        continue;
      }
      // Without an amount there is no payment, so a reference standing alone is not looked at.
      if (amount.empty()) continue;
      const std::string reference_cell = CellName(col, index);
      // Only warns: the amount is still a payment, and its date is settled in CheckPaymentDate.
      if (IsUncalculated(refs, col)) {
        Warn(index, house, issue::kFormulaWithoutValue,
             fmt::format("column {}: the reference is a formula without a calculated value", col + 1),
             {.cell = reference_cell});
      }
      const auto& cents = read_amount.cents;
      // Has to precede the general failure test, since an ambiguous amount is a failed result as
      // well. The text "1.250" could mean 1250 or 1.25 and gets a warning, while "12x" falls
      // through to the error.
      if (!cents && base::Is(cents.error(), ErrAmbiguousAmount())) {
        Warn(index, house, issue::kAmountAmbiguous,
             fmt::format("column {}: amount {} is ambiguous and is not imported", col + 1, base::Quote(amount)),
             {.cell = amount_cell, .value = amount});
        continue;
      }
      if (!cents) {
        Error(index, house, issue::kInvalidAmount, fmt::format("column {}: invalid amount {}", col + 1, base::Quote(amount)),
              {.cell = amount_cell, .value = amount});
        continue;
      }
      // Zero and negative amounts are no payments and raise nothing. ParseAmount also gives 0 for
      // "nan" and for numbers out of range.
      if (*cents <= 0) continue;
      // A number cell holding 1250.4 but formatted to show "1250" gives 125040 cents against
      // 125000, and the held amount wins.
      if (read_amount.shown_differs) {
        Warn(index, house, issue::kAmountShownDiffers,
             fmt::format("column {}: the cell shows {} and holds {:.2f}; the amount held is imported", col + 1,
                         base::Quote(amount), static_cast<double>(*cents) / 100.0),
             {.cell = amount_cell, .value = amount, .amount_cents = *cents});
      }
      CheckPaymentDate(index, house, col, read_reference, amount, *cents);
    }
  }

  // Settles the date first, then tests it and the payment. The month paid comes from the column
  // alone; the date never moves a payment to another month.
  void CheckPaymentDate(int index, const std::string& house, int col, const ReferenceCell& read_reference,
                        const std::string& amount, std::int64_t cents) {
    const std::string& reference = read_reference.text;
    // The number a serial-date reference showed ("" otherwise).
    const std::string serial_shown = read_reference.from_number ? read_reference.shown : std::string();
    // The first month column is May, so the column two further on gives 7 and, for 2025, the key
    // "2025-07".
    const int month = col - kFirstMonthColumn + 5;
    const std::string month_key = fmt::format("{}-{:02d}", target_year_, month);
    const std::string reference_cell = CellName(col, index);
    const std::string amount_cell = CellName(col, index + 1);
    // Starts as the due day and is replaced only by a reference that parses, so the fallback
    // messages below can print it as the date used.
    base::Time date = DueDayDate(target_year_, month, due_day_).value_or(base::Time{});
    if (!reference.empty()) {
      if (auto parsed = ParseReferenceFlexible(reference)) {
        date = parsed->date;
        const std::string& shown = read_reference.shown;
        if (!serial_shown.empty()) {
          Warn(index, house, issue::kDateFromNumber,
               fmt::format("column {}: the number {} is read as the serial date {}", col + 1, base::Quote(serial_shown),
                           base::FormatDate(date)),
               {.cell = reference_cell, .value = serial_shown, .date = base::FormatDate(date)});
        }
        // Only a warning: for target year 2025, a date in December 2024 in the June column still
        // pays 2025-06.
        if (base::ToCivil(date, nullptr).year != target_year_) {
          Warn(index, house, issue::kDateOtherYear,
               fmt::format("column {}: payment date {} is not of {}; it pays {}", col + 1, base::FormatDate(date),
                           target_year_, month_key),
               {.cell = reference_cell, .value = shown, .month = month_key, .date = base::FormatDate(date)});
        }
      } else {
        Warn(index, house, issue::kAmbiguousDate,
             fmt::format("column {}: could not parse a date from {}, using due-day fallback", col + 1,
                         base::Quote(reference)),
             {.cell = reference_cell, .value = reference, .date = base::FormatDate(date)});
      }
    } else {
      Warn(index, house, issue::kDateOfDueDay,
           fmt::format("column {}: no payment date, using the due day {}", col + 1, base::FormatDate(date)),
           {.cell = amount_cell, .value = amount, .date = base::FormatDate(date)});
    }
    // Applies to the due-day fallback too. With a due day of 15, an undated June amount checked on
    // 10 June is an error, and the amount cell is named because there is no reference to point at.
    if (date > now_) {
      Error(index, house, issue::kFutureDate,
            fmt::format("column {}: payment date {} is in the future", col + 1, base::FormatDate(date)),
            {.cell = reference.empty() ? amount_cell : reference_cell, .value = reference,
             .date = base::FormatDate(date)});
    }
    const std::string key = PaymentKey(house, month_key);
    // Reported once per house and month. Each column of a row has its own month, so a repeat can
    // only come from another row of the same normalised house.
    if (++payment_counts_[key] == 2) {
      Error(index, house, issue::kDuplicatePayment,
            fmt::format("house {} already has a payment recorded for {} in this file", base::Quote(house), month_key),
            {.cell = amount_cell, .month = month_key});
    }
    // A fee of zero or less turns the check off. Both sides are cents: with a fee of 5000, 5000
    // passes and 5001 warns.
    if (fee_ > 0 && cents > fee_) {
      Warn(index, house, issue::kOversizePayment,
           fmt::format("column {}: amount {:.2f} exceeds the monthly fee", col + 1, static_cast<double>(cents) / 100.0),
           {.cell = amount_cell, .value = amount, .month = month_key, .amount_cents = cents});
    }
    if (existing_ && existing_->contains(key)) {
      Warn(index, house, issue::kAlreadyExists, fmt::format("a payment for {} already exists", month_key),
           {.cell = amount_cell, .month = month_key});
    }
  }

  const std::vector<SheetRow>& rows_;
  bool date1904_;
  std::int64_t fee_;
  int due_day_;
  int target_year_;
  base::Time now_;
  // Not owned; null skips the check against stored payments.
  const PaymentIndex* existing_;
  // This map and the next are keyed by normalised house ID, payment_counts_ by PaymentKey.
  std::map<std::string, int> house_counts_;
  std::map<std::string, int> first_row_of_house_;
  std::map<std::string, int> payment_counts_;
  // The house row last scanned without an amount row, while only blank rows
  // follow it (0: none), and its house.
  int house_without_amounts_ = 0;
  // Meaningful only while house_without_amounts_ is not 0; it is not cleared with it.
  std::string house_of_row_;
  SheetAnalysis out_;
  std::size_t errors_unlisted_ = 0;
  std::size_t warnings_unlisted_ = 0;
};

}  // namespace

base::Result<SheetAnalysis> AnalyzeSheet(std::string_view file_bytes, std::int64_t fee_cents, int due_day,
                                         int target_year, base::Time now, const PaymentIndex* existing) {
  return AnalyzeSheet(base::Context(), file_bytes, fee_cents, due_day, target_year, now, existing);
}

// A workbook that cannot be read or a context that ends makes the call fail, whereas a wrong
// header or year is a successful result carrying an error.
base::Result<SheetAnalysis> AnalyzeSheet(const base::Context& ctx, std::string_view file_bytes, std::int64_t fee_cents,
                                         int due_day, int target_year, base::Time now, const PaymentIndex* existing) {
  auto sheet = ReadDataSheet(file_bytes, target_year, ctx);
  if (!sheet) return base::Fail(sheet.error());
  SheetAnalysis out;
  out.sheet = sheet->name;
  const std::vector<SheetRow>& rows = sheet->rows;
  // The header is sheet row 3, rows[2] here, so a shorter sheet must be turned away before that
  // index is used.
  if (rows.size() < 3) {
    out.errors.push_back({0, "", issue::kMissingHeaders, "sheet does not contain a valid header row", {.sheet = sheet->name}});
    return out;
  }
  // Stops here because the scan finds columns by fixed position and would report on the wrong
  // cells. Taking the error text relies on ValidateHeaders failing whenever FindHeaderMismatch
  // finds something.
  if (auto bad = FindHeaderMismatch(rows[2])) {
    out.errors.push_back({0, "", issue::kMissingHeaders, ValidateHeaders(rows[2]).error().Text(),
                          {.cell = CellName(bad->column, 3), .value = bad->found, .sheet = sheet->name,
                           .expected = bad->expected}});
    return out;
  }
  auto scanned = SheetScanner(*sheet, fee_cents, due_day, target_year, now, existing).Run(ctx);
  if (!scanned) return base::Fail(scanned.error());
  scanned->sheet = sheet->name;
  // The sheet read is of another year: nothing of it is imported.
  if (auto year = CheckDataSheetYear(*sheet, target_year); !year) {
    // Inserted after the scan, so it comes first and the cap on listed errors cannot leave it out.
    scanned->errors.insert(scanned->errors.begin(), {0, "", issue::kSheetOtherYear, year.error().Text(),
                                                     {.sheet = sheet->name, .year = sheet->year}});
  }
  // Which sheet is read, where the workbook has more than one of the year.
  std::vector<ValidationIssue> sheets;
  if (sheet->hidden) {
    sheets.push_back({0, "", issue::kHiddenSheetRead,
                      fmt::format("sheet {} is hidden; the workbook has no visible sheet with the header row",
                                  base::Quote(sheet->name)),
                      {.sheet = sheet->name}});
  }
  for (const auto& other : sheet->others_of_year) {
    // Where both names hold the year, or neither does, workbook order decided; otherwise the name
    // did.
    const bool first = other.named == sheet->by_name;
    sheets.push_back(
        {0, "", first ? issue::kSheetsOfYearFirst : issue::kSheetsOfYearNamed,
         fmt::format("sheets {} and {} both hold {}; {} is read because {}", base::Quote(sheet->name),
                     base::Quote(other.name), target_year, base::Quote(sheet->name),
                     first ? "it comes first in the workbook" : "its name holds the year"),
         {.value = other.name, .sheet = sheet->name}});
  }
  for (const auto& hidden : sheet->hidden_of_year) {
    sheets.push_back({0, "", issue::kHiddenSheetSkipped,
                      fmt::format("hidden sheet {} also holds {} and is not read", base::Quote(hidden), target_year),
                      {.sheet = hidden}});
  }
  // Collected apart and inserted in one go, which keeps their order, ahead of the row warnings and
  // outside their cap.
  scanned->warnings.insert(scanned->warnings.begin(), sheets.begin(), sheets.end());
  return scanned;
}

}  // namespace tolvia::application::payment
