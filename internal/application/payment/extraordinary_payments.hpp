#pragma once
// Month-range payments: every month from a first to a last one, inclusive,
// for one or several houses, each month at the house's own fee, under one
// "LOTE-" batch identifier for the whole call, with one consolidated receipt
// per house listing the months written. One BatchRun (batch_run.hpp) whose
// builder prices each month at the residence's fee.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/register_payment.hpp"

namespace tolvia::application::payment {

// The most months one call may cover (what the interface offers).
inline constexpr int kMaxRangeMonths = 24;

// "fromMonth must be before or equal to toMonth"
const base::Error& ErrMonthRangeOrder();
// "month range cannot exceed 24 months"
const base::Error& ErrMonthRangeTooLong();

struct ExtraordinaryResidenceInput {
  std::string house_id;
  std::int64_t monthly_fee_cents = 0;  // not read: the fee comes from the residence
};

struct ExtraordinaryPaymentInput {
  std::string tenant_id;
  std::vector<ExtraordinaryResidenceInput> residences;
  std::string from_month;  // "YYYY-MM"
  std::string to_month;    // "YYYY-MM"
  std::string created_by;
};

class RegisterExtraordinaryPaymentsUseCase {
 public:
  virtual ~RegisterExtraordinaryPaymentsUseCase();
  virtual base::Result<BatchResult> Execute(const base::Context& ctx, const ExtraordinaryPaymentInput& in) = 0;
};

class RegisterExtraordinaryPayments final : public RegisterExtraordinaryPaymentsUseCase {
 public:
  // See ReceiptDeps for what may be absent.
  explicit RegisterExtraordinaryPayments(ReceiptDeps deps);

  // No houses: all counts 0. Fails only for a month that is not a real
  // "YYYY-MM" month (ErrInvalidMonthPaid), a first month after the last
  // (ErrMonthRangeOrder) and a range longer than kMaxRangeMonths
  // (ErrMonthRangeTooLong), before anything is read or built. Every other
  // problem is an item or a skip reason of the result.
  base::Result<BatchResult> Execute(const base::Context& ctx, const ExtraordinaryPaymentInput& in) override;

 private:
  ReceiptDeps deps_;
};

std::shared_ptr<RegisterExtraordinaryPayments> NewRegisterExtraordinaryPayments(ReceiptDeps deps);

// The months "YYYY-MM" from `first` to `last`, inclusive; empty when either is
// empty or not a real month, or when `first` is after `last`.
std::vector<std::string> ExpandMonthRange(std::string_view first, std::string_view last);

}  // namespace tolvia::application::payment
