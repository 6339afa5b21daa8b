#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>

#include "internal/application/payment/import_common.hpp"
#include "internal/base/text.hpp"
#include "internal/xlsx/reader.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers

NoteArgs AmountsWithoutHouseArgs(const SheetRow& amounts, int row, int house_row) {
  int first = 0, last = 0;
  for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
    if (CellAt(amounts, col).empty() && !IsUncalculated(amounts, col)) continue;
    if (first == 0) first = col;
    last = col;
  }
  std::string cells = CellName(first, row);
  if (last != first) cells += ":" + CellName(last, row);
  return {.cell = cells, .row = house_row};
}

base::Result<std::optional<ImportPayment>> ParsePaymentCell(std::string_view reference, std::string_view amount,
                                                            int column_index, int due_day, int target_year) {
  std::string amount_text = base::TrimSpace(amount);
  if (amount_text.empty()) return std::optional<ImportPayment>{};
  auto cents = ParseAmount(amount_text);
  if (!cents) return base::Fail(base::Wrap(cents.error(), "parse amount " + base::Quote(amount_text)));
  return ParsePaymentCents(reference, *cents, column_index, due_day, target_year);
}

base::Result<std::optional<ImportPayment>> ParsePaymentCents(std::string_view reference, std::int64_t cents,
                                                             int column_index, int due_day, int target_year) {
  if (cents <= 0) return std::optional<ImportPayment>{};
  if (column_index < kFirstMonthColumn || column_index > kLastMonthColumn) {
    return base::Fail(fmt::format("unknown month column {}", column_index));
  }
  const int month = column_index - kFirstMonthColumn + 5;
  ImportPayment payment;
  payment.amount = cents;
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

base::Result<ImportSheet> ReadImportRows(std::string_view file_bytes, std::int64_t default_fee_cents, int due_day,
                                         int split_start_month, int target_year) {
  return ReadImportRows(base::Context(), file_bytes, default_fee_cents, due_day, split_start_month, target_year);
}

base::Result<ImportSheet> ReadImportRows(const base::Context& ctx, std::string_view file_bytes,
                                         std::int64_t default_fee_cents, int due_day, int split_start_month,
                                         int target_year) {
  if (default_fee_cents < 1) return base::Fail(base::Invalid(kImportFeeField), "default monthly fee must be greater than zero");
  auto data = ReadDataSheet(file_bytes, target_year, ctx);
  if (!data) return base::Fail(data.error());
  TOLVIA_TRY(CheckDataSheetHeader(*data));
  TOLVIA_TRY(CheckDataSheetYear(*data, target_year));
  const std::vector<SheetRow>& rows = data->rows;

  ImportSheet out;
  out.sheet = data->name;
  const std::size_t n = rows.size();
  std::size_t house_rows = 0, walked = 0;
  // The house row last read without an amount row (its place in the result),
  // while only blank rows follow it.
  std::optional<std::size_t> last_without_amounts;
  for (std::size_t cursor = kFirstDataRow - 1; cursor < n;) {
    if (++walked % kRowsPerContextCheck == 0 && ctx.Done()) return base::Fail(ctx.Err());
    const SheetRow& cells = rows[cursor];
    const SheetRow* amounts = cursor + 1 < n && IsAmountRow(rows[cursor + 1]) ? &rows[cursor + 1] : nullptr;
    // A row without cells has no house: it is dropped, with its amount row.
    // Amounts below a blank row are nobody's: the house row above the blank
    // rows, when it has no amounts of its own, says so.
    if (cells.empty()) {
      if (amounts) {
        if (last_without_amounts) {
          ImportRow& house = out.rows[*last_without_amounts];
          house.warnings.push_back(
              {note::kAmountsWithoutHouse, AmountsWithoutHouseArgs(*amounts, static_cast<int>(cursor) + 2, house.index)});
        }
        last_without_amounts.reset();
      }
      cursor += amounts ? 2 : 1;
      continue;
    }
    last_without_amounts.reset();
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
    // A contact cell that is a formula without its value reads as empty: said
    // on the row.
    for (int col : {kNameColumn, kPhoneColumn, kEmailColumn}) {
      if (IsUncalculated(cells, col)) row.warnings.push_back({note::kFormulaWithoutValue, {.cell = CellName(col, index)}});
    }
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
        const ReferenceCell read_reference = ReadReferenceCell(cells, col, data->date1904);
        const std::string& reference = read_reference.text;
        const std::string reference_cell = CellName(col, row.index);
        const bool reference_uncalculated = IsUncalculated(cells, col);
        if (!amounts) {
          // An amount typed into the house row with no amount row below it
          // would be lost unseen: say so on the row.
          if (!reference.empty() && !read_reference.from_number && !ParseReferenceFlexible(reference)) {
            if (auto cents = ReadAmountCell(cells, col).cents; cents && *cents > 0) {
              row.warnings.push_back({note::kAmountInHouseRow, {.cell = reference_cell, .value = read_reference.shown}});
            }
          }
          continue;
        }
        const AmountCell amount = ReadAmountCell(*amounts, col);
        const std::string amount_cell = CellName(col, row.index + 1);
        if (IsUncalculated(*amounts, col)) {
          row.warnings.push_back({note::kFormulaWithoutValue, {.cell = amount_cell}});
          continue;
        }
        if (reference_uncalculated && !amount.shown.empty()) {
          row.warnings.push_back({note::kFormulaWithoutValue, {.cell = reference_cell}});
        }
        if (amount.shown.empty()) continue;  // a reference without an amount pays nothing
        if (!amount.cents) {
          const char* code = base::Is(amount.cents.error(), ErrAmbiguousAmount()) ? note::kAmountAmbiguous
                                                                                 : note::kAmountUnreadable;
          row.warnings.push_back({code, {.cell = amount_cell, .value = amount.shown}});
          continue;
        }
        auto payment = ParsePaymentCents(reference, *amount.cents, col, due_day, target_year);
        if (!payment) {
          row.warnings.push_back({note::kCellUnreadable, {.cell = amount_cell, .value = amount.shown}});
        } else if (payment->has_value()) {
          if (amount.shown_differs) {
            // The amount is the number the cell holds, not the one its format shows.
            row.warnings.push_back(
                {note::kAmountShownDiffers, {.cell = amount_cell, .value = amount.shown, .amount_cents = *amount.cents}});
          }
          const std::string used = base::FormatDate((*payment)->paid_at);
          if (reference.empty()) {
            // An amount without a date: the payment takes the due day's.
            row.warnings.push_back({note::kDateOfDueDay, {.cell = amount_cell, .value = amount.shown, .date = used}});
          } else if (!ParseReferenceFlexible(reference)) {
            // A reference without a readable date: the payment takes the due day's.
            row.warnings.push_back({note::kDateDefaulted, {.cell = reference_cell, .value = reference, .date = used}});
          } else {
            if (read_reference.from_number) {
              row.warnings.push_back(
                  {note::kDateFromNumber, {.cell = reference_cell, .value = read_reference.shown, .date = used}});
            }
            if (base::ToCivil((*payment)->paid_at, nullptr).year != target_year) {
              row.warnings.push_back({note::kDateOtherYear,
                                      {.cell = reference_cell, .value = read_reference.shown,
                                       .month = (*payment)->month, .date = used}});
            }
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
      if (!amounts) last_without_amounts = out.rows.size() - 1;
    }
    cursor += amounts ? 2 : 1;
  }
  return out;
}

}  // namespace tolvia::application::payment
