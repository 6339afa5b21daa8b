#include "internal/application/payment/import_analysis.hpp"

#include <fmt/format.h>

#include "internal/application/payment/import_reader.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::application::payment {

std::string PaymentKey(std::string_view house_id, std::string_view month) {
  return domain::entity::NormalizeHouseID(house_id) + "|" + std::string(month);
}

namespace {

class SheetScanner {
 public:
  SheetScanner(const std::vector<SheetRow>& rows, std::int64_t fee, int due_day, int target_year, base::Time now,
               const PaymentIndex* existing)
      : rows_(rows), fee_(fee), due_day_(due_day), target_year_(target_year), now_(now), existing_(existing) {}

  base::Result<SheetAnalysis> Run(const base::Context& ctx) {
    std::size_t walked = 0;
    for (std::size_t cursor = kFirstDataRow - 1; cursor < rows_.size();) {
      if (++walked % kRowsPerContextCheck == 0 && ctx.Done()) return base::Fail(ctx.Err());
      cursor = ScanEntry(cursor);
    }
    if (errors_unlisted_ > 0) {
      out_.errors.push_back({0, "", "MORE_ISSUES", fmt::format("{} more errors not listed", errors_unlisted_)});
    }
    if (warnings_unlisted_ > 0) {
      out_.warnings.push_back({0, "", "MORE_ISSUES", fmt::format("{} more warnings not listed", warnings_unlisted_)});
    }
    return std::move(out_);
  }

 private:
  static constexpr std::size_t kRowsPerContextCheck = 256;

  void Error(int index, const std::string& house, std::string code, std::string message) {
    if (out_.errors.size() >= kMaxListedIssues) {
      ++errors_unlisted_;
      return;
    }
    out_.errors.push_back({index, house, std::move(code), std::move(message)});
  }
  void Warn(int index, const std::string& house, std::string code, std::string message) {
    if (out_.warnings.size() >= kMaxListedIssues) {
      ++warnings_unlisted_;
      return;
    }
    out_.warnings.push_back({index, house, std::move(code), std::move(message)});
  }

  std::size_t ScanEntry(std::size_t cursor) {
    const SheetRow& cells = rows_[cursor];
    const SheetRow* amounts =
        cursor + 1 < rows_.size() && IsAmountRow(rows_[cursor + 1]) ? &rows_[cursor + 1] : nullptr;
    const int index = static_cast<int>(cursor) + 1;
    const std::size_t next = cursor + (amounts ? 2 : 1);
    // A row without cells and without an amount row below it raises nothing.
    if (cells.empty() && !amounts) return next;

    ImportRow fields;
    fields.house_id = CellAt(cells, 1);
    fields.owner_name = SanitizeName(CellAt(cells, 2));
    fields.phone = SanitizePhone(CellAt(cells, 3));
    fields.email = CellAt(cells, 4);
    EmailFallback(fields);

    if (fields.house_id.empty()) {
      if (!fields.owner_name.empty() || !fields.phone.empty() || !fields.email.empty() || amounts) {
        Error(index, "", "INVALID_HOUSE_ID", "missing or invalid house ID");
      }
      return next;
    }
    const std::string& house = fields.house_id;
    if (IsCompoundHouseID(house)) {
      Error(index, house, "COMPOUND_HOUSE_ID", fmt::format("compound house ID {} is not supported", base::Quote(house)));
      return next;
    }
    if (++house_counts_[domain::entity::NormalizeHouseID(house)] == 2) {
      Error(index, house, "DUPLICATE_HOUSE_ID",
            fmt::format("house ID {} appears more than once in this file", base::Quote(house)));
    }
    if (fields.owner_name.empty()) Error(index, house, "MISSING_OWNER_NAME", "missing owner name");
    CheckContacts(index, fields);
    if (amounts) ScanPayments(index, house, cells, *amounts);
    return next;
  }

  void CheckContacts(int index, const ImportRow& f) {
    if (!f.email.empty()) {
      if (auto e = domain::vo::NewEmail(f.email); !e) Warn(index, f.house_id, "INVALID_EMAIL", e.error().Text());
    } else {
      Warn(index, f.house_id, "MISSING_EMAIL", "no email on file");
    }
    if (!f.phone.empty()) {
      if (auto p = domain::vo::NewPhoneNumber(f.phone); !p) Warn(index, f.house_id, "INVALID_PHONE", p.error().Text());
    } else {
      Warn(index, f.house_id, "MISSING_PHONE", "no phone on file");
    }
  }

  void ScanPayments(int index, const std::string& house, const SheetRow& refs, const SheetRow& amounts) {
    for (int col = kFirstMonthColumn; col <= kLastMonthColumn; ++col) {
      std::string reference = CellAt(refs, col);
      std::string amount = CellAt(amounts, col);
      if (amount.empty()) continue;
      auto cents = ParseAmount(amount);
      if (!cents) {
        Error(index, house, "INVALID_AMOUNT", fmt::format("column {}: invalid amount {}", col + 1, base::Quote(amount)));
        continue;
      }
      if (*cents <= 0) continue;
      CheckPaymentDate(index, house, col, reference, *cents);
    }
  }

  void CheckPaymentDate(int index, const std::string& house, int col, const std::string& reference,
                        std::int64_t cents) {
    const int month = col - kFirstMonthColumn + 5;
    const std::string month_key = fmt::format("{}-{:02d}", target_year_, month);
    base::Time date = DueDayDate(target_year_, month, due_day_).value_or(base::Time{});
    if (!reference.empty()) {
      if (auto parsed = ParseReferenceFlexible(reference)) {
        date = parsed->date;
      } else {
        Warn(index, house, "AMBIGUOUS_DATE",
             fmt::format("column {}: could not parse a date from {}, using due-day fallback", col + 1,
                         base::Quote(reference)));
      }
    }
    if (date > now_) {
      Error(index, house, "FUTURE_DATE",
            fmt::format("column {}: payment date {} is in the future", col + 1, base::FormatDate(date)));
    }
    const std::string key = PaymentKey(house, month_key);
    if (++payment_counts_[key] == 2) {
      Error(index, house, "DUPLICATE_PAYMENT",
            fmt::format("house {} already has a payment recorded for {} in this file", base::Quote(house), month_key));
    }
    if (fee_ > 0 && cents > fee_) {
      Warn(index, house, "OVERSIZE_PAYMENT",
           fmt::format("column {}: amount {:.2f} exceeds the monthly fee", col + 1, static_cast<double>(cents) / 100.0));
    }
    if (existing_ && existing_->contains(key)) {
      Warn(index, house, "ALREADY_EXISTS", fmt::format("a payment for {} already exists", month_key));
    }
  }

  const std::vector<SheetRow>& rows_;
  std::int64_t fee_;
  int due_day_;
  int target_year_;
  base::Time now_;
  const PaymentIndex* existing_;
  std::map<std::string, int> house_counts_;
  std::map<std::string, int> payment_counts_;
  SheetAnalysis out_;
  std::size_t errors_unlisted_ = 0;
  std::size_t warnings_unlisted_ = 0;
};

}  // namespace

base::Result<SheetAnalysis> AnalyzeSheet(std::string_view file_bytes, std::int64_t fee_cents, int due_day,
                                         int target_year, base::Time now, const PaymentIndex* existing) {
  return AnalyzeSheet(base::Context(), file_bytes, fee_cents, due_day, target_year, now, existing);
}

base::Result<SheetAnalysis> AnalyzeSheet(const base::Context& ctx, std::string_view file_bytes, std::int64_t fee_cents,
                                         int due_day, int target_year, base::Time now, const PaymentIndex* existing) {
  auto rows = ReadFirstSheet(file_bytes, ctx);
  if (!rows) return base::Fail(rows.error());
  SheetAnalysis out;
  if (rows->size() < 3) {
    out.errors.push_back({0, "", "MISSING_HEADERS", "sheet does not contain a valid header row"});
    return out;
  }
  if (auto headers = ValidateHeaders((*rows)[2]); !headers) {
    out.errors.push_back({0, "", "MISSING_HEADERS", headers.error().Text()});
    return out;
  }
  return SheetScanner(*rows, fee_cents, due_day, target_year, now, existing).Run(ctx);
}

}  // namespace tolvia::application::payment
