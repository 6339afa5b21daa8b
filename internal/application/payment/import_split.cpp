/*
 * Spreads a payment larger than the monthly fee over free months, in pieces of at most the fee.
 * SplitOversizePayments first collects the months already taken, then walks forward for each
 * oversize payment, and gives the pieces a shared batch ID and a note. The collecting must be
 * finished before the walk starts, or a piece could land in a month that a payment further down
 * the list fills. The input list is left unchanged.
 */
#include "internal/application/payment/import_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <set>

#include "internal/application/payment/import_common.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/base/text.hpp"

namespace tolvia::application::payment {

using namespace import_detail;  // NOLINT: the import's own helpers

namespace import_detail {

// Both halves must be read to their last character, so "2026-5x" gives nullopt. The month's range
// is not checked: "2026-13" comes back as month 13, and the callers test for 1 to 12.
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

}  // namespace import_detail

std::string MonthNameFor(std::string_view month_key) {
  auto ym = SplitMonthKey(month_key);
  if (!ym || ym->month < 1 || ym->month > 12) return std::string(month_key);
  return kMonthNames[ym->month - 1];
}

SplitResult SplitOversizePayments(const std::vector<ImportPayment>& payments, std::int64_t fee_cents,
                                  int split_start_month) {
  SplitResult out;
  // With a fee below one cent a piece would take nothing off the remainder, so the payments are
  // returned as they came.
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
      // Only the first payment with a readable year counts here. With start month 5 and a first
      // key of 2026-06, the months 2026-01 to 2026-04 are closed to pieces.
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
    // For example, 25000 in 2026-05 with a fee of 10000 and June taken gives 10000 in May, 10000
    // in July and 5000 in August.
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
      // The ID is built from the first and last month, so it can be set only once the walk is
      // over.
      std::string batch = GenerateBatchID(pieces.front().month, pieces.back().month);
      for (auto& piece : pieces) piece.batch_id = batch;
      out.notes.push_back({note::kPaymentSplit,
                           {.month = p.month, .count = static_cast<int>(pieces.size()), .amount_cents = p.amount}});
    }
    // The rest is not among the payments returned; this note is the only trace of it.
    if (remaining > 0) {
      out.notes.push_back({note::kSplitRest,
                           {.month = p.month, .year = last_year, .amount_cents = p.amount, .rest_cents = remaining}});
    }
    for (auto& piece : pieces) out.payments.push_back(std::move(piece));
  }
  return out;
}

}  // namespace tolvia::application::payment
