/*
 * Creates payments, rebuilds them from stored fields and moves them between statuses. A new
 * payment passes a chain of checks that stops at the first failure, then gets an identifier made
 * of the house, the month and a random code, and is filled in by one builder. Rebuilding goes
 * straight to that builder. The status methods test the current status before they assign, so a
 * refused change leaves the payment untouched. "settled" is set at creation or rebuild; the status
 * methods neither lead into it nor out of it.
 */
#include "internal/domain/entity/payment.hpp"

#include "internal/domain/entity/random_code.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/vo/text_size.hpp"

namespace tolvia::domain::entity {

// The constructor of a status accepts any text, so this is where unknown values show up. A
// default-constructed status holds an empty string and is not valid.
bool PaymentStatus::Valid() const {
  return value_ == "pending" || value_ == "confirmed" || value_ == "cancelled" ||
         value_ == "settled";
}

// The friend that Payment names in its declaration, needed because Payment's default constructor
// and fields are private. It has to stay outside the unnamed namespace below, or it would be a
// different class without that access.
class PaymentBuilder {
 public:
  // Checks nothing, so callers must validate first. Many neighbouring parameters are strings: two
  // arguments in the wrong order would still compile.
  static Payment Make(std::string payment_id, std::string tenant_id, std::string house_id,
                      vo::Money amount, std::string month_paid, base::Time date_logged,
                      PaymentStatus status, std::string batch_id, std::string created_by,
                      std::string description) {
    Payment p;
    p.payment_id_ = std::move(payment_id);
    p.tenant_id_ = std::move(tenant_id);
    p.house_id_ = std::move(house_id);
    p.amount_ = amount;
    p.month_paid_ = std::move(month_paid);
    p.date_logged_ = date_logged;
    p.status_ = std::move(status);
    p.batch_id_ = std::move(batch_id);
    p.created_by_ = std::move(created_by);
    p.description_ = std::move(description);
    return p;
  }
};

namespace {

const char kMonthFormatError[] = "month paid must be in YYYY-MM format";

// A "YYYY-MM" key naming a real month; a month outside 01..12 is refused like
// any other malformed key, so a month that does not exist is never stored.
bool ValidMonthKey(std::string_view month) { return base::ParseMonthKey(month).has_value(); }

// "PAY-<house code>-<YYMM>-<random>".
base::Result<std::string> NewPaymentID(std::string_view house_id, std::string_view month_paid) {
  std::string month;
  for (char c : month_paid) {
    if (c != '-') month.push_back(c);
  }
  // "2024-03" has become "202403" here and is cut to "2403". Both callers validate the month
  // before they ask for an identifier.
  if (month.size() == 6) month = month.substr(2);
  // The random part tells apart several payments of one house for the same month. If it cannot be
  // drawn, the error goes back to the caller and no identifier is made.
  TOLVIA_TRY_ASSIGN(auto code, internal::RandomCode());
  return "PAY-" + internal::HouseCode(house_id) + "-" + month + "-" + code;
}

}  // namespace

base::Result<Payment> NewPayment(std::string_view tenant_id, std::string_view house_id,
                                 vo::Money amount, std::string_view month_paid,
                                 std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail(base::Invalid("tenantId"), "tenant id cannot be empty");
  // The normalised copy is what gets checked, stored and put into the identifier: " a-12 " becomes
  // "a12", while "#-/ " becomes empty and is refused on the next line.
  std::string house = NormalizeHouseID(house_id);
  if (house.empty()) return base::Fail(base::Invalid("houseId"), "house id cannot be empty");
  if (amount.Cents() <= 0) return base::Fail(base::Invalid("amountCents"), "payment amount must be greater than zero");
  TOLVIA_TRY(vo::CheckAmountLimit(amount));
  if (!ValidMonthKey(month_paid)) return base::Fail(kMonthFormatError);
  // Comes after all the checks, so refused input draws no random bytes, and before the house
  // string is moved away below.
  TOLVIA_TRY_ASSIGN(auto id, NewPaymentID(house, month_paid));
  return PaymentBuilder::Make(std::move(id), std::string(tenant_id), std::move(house), amount,
                              std::string(month_paid), base::NowUTCSeconds(),
                              kPaymentStatusPending, "", std::string(created_by),
                              std::string(kDefaultPaymentDescription));
}

base::Result<Payment> NewPaymentWithDate(std::string_view tenant_id, std::string_view house_id,
                                         vo::Money amount, std::string_view month_paid,
                                         base::Time date, std::string_view created_by) {
  auto payment = NewPayment(tenant_id, house_id, amount, month_paid, created_by);
  if (!payment) return payment;
  // A zero date keeps the clock time set by NewPayment. Otherwise the payment is built again from
  // its own fields, because the date has no setter; the identifier already generated is carried
  // over. Make takes its strings by value, so they are copied before the old payment is
  // overwritten.
  if (!base::IsZero(date)) {
    *payment = PaymentBuilder::Make(
        payment->PaymentID(), payment->TenantID(), payment->HouseID(), payment->Amount(),
        payment->MonthPaid(), base::TruncateToSeconds(date), payment->Status(),
        payment->BatchID(), payment->CreatedBy(), payment->Description());
  }
  return payment;
}

// NewPayment refuses an amount of 0, so a month closed without money needs its own constructor.
base::Result<Payment> NewSettledPayment(std::string_view tenant_id, std::string_view house_id,
                                        std::string_view month_paid, std::string_view description,
                                        std::string_view created_by) {
  if (tenant_id.empty()) return base::Fail(base::Invalid("tenantId"), "tenant id cannot be empty");
  std::string house = NormalizeHouseID(house_id);
  if (house.empty()) return base::Fail(base::Invalid("houseId"), "house id cannot be empty");
  if (!ValidMonthKey(month_paid)) return base::Fail(kMonthFormatError);
  if (description.empty()) return base::Fail(base::Invalid("description"), "description is required for settled payments");
  // This text comes from the caller, unlike the fixed description in NewPayment, so its size is
  // checked too.
  TOLVIA_TRY(vo::CheckTextSize("Motivo", description, vo::kShortTextKB));
  TOLVIA_TRY_ASSIGN(auto id, NewPaymentID(house, month_paid));
  return PaymentBuilder::Make(std::move(id), std::string(tenant_id), std::move(house),
                              vo::MoneyFromCents(0), std::string(month_paid),
                              base::NowUTCSeconds(), kPaymentStatusSettled, "",
                              std::string(created_by), std::string(description));
}

Payment ReconstructPayment(std::string payment_id, std::string tenant_id, std::string house_id,
                           vo::Money amount, std::string month_paid, base::Time date_logged,
                           PaymentStatus status, std::string batch_id, std::string created_by) {
  return PaymentBuilder::Make(std::move(payment_id), std::move(tenant_id), std::move(house_id),
                              amount, std::move(month_paid), date_logged, std::move(status),
                              std::move(batch_id), std::move(created_by),
                              std::string(kDefaultPaymentDescription));
}

Payment ReconstructPaymentWithDescription(std::string payment_id, std::string tenant_id,
                                          std::string house_id, vo::Money amount,
                                          std::string month_paid, base::Time date_logged,
                                          PaymentStatus status, std::string batch_id,
                                          std::string created_by, std::string description) {
  return PaymentBuilder::Make(std::move(payment_id), std::move(tenant_id), std::move(house_id),
                              amount, std::move(month_paid), date_logged, std::move(status),
                              std::move(batch_id), std::move(created_by), std::move(description));
}

base::Status Payment::Confirm() {
  if (status_ != kPaymentStatusPending) return base::Fail("only pending payments can be confirmed");
  status_ = kPaymentStatusConfirmed;
  return base::Ok();
}

base::Status Payment::Cancel() {
  if (status_ != kPaymentStatusPending) return base::Fail("only pending payments can be cancelled");
  status_ = kPaymentStatusCancelled;
  return base::Ok();
}

base::Status Payment::RevertToPending() {
  // Tested first to give settled payments their own message; the next test would refuse them as
  // well, but with the general text.
  if (status_ == kPaymentStatusSettled) {
    return base::Fail("settled payments cannot be reverted to pending");
  }
  // Also refuses a payment that is already pending and any unknown status, such as "Confirmed"
  // with a capital letter.
  if (status_ != kPaymentStatusConfirmed && status_ != kPaymentStatusCancelled) {
    return base::Fail("only confirmed or cancelled payments can be reverted to pending");
  }
  status_ = kPaymentStatusPending;
  return base::Ok();
}

// Replaces the batch ID whatever the status is. The returned reference allows chained calls and is
// valid as long as this payment lives.
Payment& Payment::WithBatchID(std::string batch_id) {
  batch_id_ = std::move(batch_id);
  return *this;
}

Payment& Payment::WithDescription(std::string description) {
  description_ = std::move(description);
  return *this;
}

}  // namespace tolvia::domain::entity
