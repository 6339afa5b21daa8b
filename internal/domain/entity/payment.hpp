#pragma once
// Payment: the monthly-fee payment of one house for one month, with its small
// status machine. Made by the validating constructors below, rebuilt from
// storage without checks by the Reconstruct operations.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::domain::entity {

// "pending", "confirmed", "cancelled" or "settled", compared exactly as written.
class PaymentStatus {
 public:
  PaymentStatus() = default;
  explicit PaymentStatus(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  bool Valid() const;

  bool operator==(const PaymentStatus&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const PaymentStatus kPaymentStatusPending{"pending"};
inline const PaymentStatus kPaymentStatusConfirmed{"confirmed"};
inline const PaymentStatus kPaymentStatusCancelled{"cancelled"};
inline const PaymentStatus kPaymentStatusSettled{"settled"};

// The description of a payment made without one.
inline constexpr std::string_view kDefaultPaymentDescription = "Pago de mensualidad";

class Payment {
 public:
  const std::string& PaymentID() const { return payment_id_; }
  const std::string& TenantID() const { return tenant_id_; }
  const std::string& HouseID() const { return house_id_; }
  vo::Money Amount() const { return amount_; }
  const std::string& MonthPaid() const { return month_paid_; }
  base::Time DateLogged() const { return date_logged_; }
  const PaymentStatus& Status() const { return status_; }
  const std::string& BatchID() const { return batch_id_; }
  const std::string& CreatedBy() const { return created_by_; }
  const std::string& Description() const { return description_; }

  // "pending" -> "confirmed", else "only pending payments can be confirmed".
  base::Status Confirm();
  // "pending" -> "cancelled", else "only pending payments can be cancelled".
  base::Status Cancel();
  // "confirmed"/"cancelled" -> "pending"; from "settled" "settled payments cannot
  // be reverted to pending", from any other status "only confirmed or cancelled
  // payments can be reverted to pending".
  base::Status RevertToPending();

  // Set the batch ID / description; never fail; answer this payment.
  Payment& WithBatchID(std::string batch_id);
  Payment& WithDescription(std::string description);

 private:
  friend class PaymentBuilder;
  Payment() = default;

  std::string payment_id_;
  std::string tenant_id_;
  std::string house_id_;
  vo::Money amount_;
  std::string month_paid_;
  base::Time date_logged_{};
  PaymentStatus status_;
  std::string batch_id_;
  std::string created_by_;
  std::string description_;
};

// Checks in order: "tenant id cannot be empty"; the house ID normalised by
// NormalizeHouseID, empty: "house id cannot be empty"; amount 0 or below:
// "payment amount must be greater than zero"; month not a "YYYY-MM" key of a
// real month (01..12): "month paid must be in YYYY-MM format"; then the
// identifier "PAY-<house>-<YYMM>-<4 random>" ("failed to generate random bytes:
// %w"). Date logged = now in UTC, whole seconds; status "pending"; description
// "Pago de mensualidad".
base::Result<Payment> NewPayment(std::string_view tenant_id, std::string_view house_id,
                                 vo::Money amount, std::string_view month_paid,
                                 std::string_view created_by = {});
// NewPayment, then a non-zero `date` (in UTC, whole seconds) replaces the date.
base::Result<Payment> NewPaymentWithDate(std::string_view tenant_id, std::string_view house_id,
                                         vo::Money amount, std::string_view month_paid,
                                         base::Time date, std::string_view created_by = {});
// A condoned month: checks tenant, house, month as NewPayment, then an empty
// description (not trimmed): "description is required for settled payments".
// Amount 0, status "settled".
base::Result<Payment> NewSettledPayment(std::string_view tenant_id, std::string_view house_id,
                                        std::string_view month_paid, std::string_view description,
                                        std::string_view created_by = {});

// Rebuilt from stored fields, no checks, no conversion; description
// "Pago de mensualidad".
Payment ReconstructPayment(std::string payment_id, std::string tenant_id, std::string house_id,
                           vo::Money amount, std::string month_paid, base::Time date_logged,
                           PaymentStatus status, std::string batch_id, std::string created_by);
// The same with the stored description.
Payment ReconstructPaymentWithDescription(std::string payment_id, std::string tenant_id,
                                          std::string house_id, vo::Money amount,
                                          std::string month_paid, base::Time date_logged,
                                          PaymentStatus status, std::string batch_id,
                                          std::string created_by, std::string description);

}  // namespace tolvia::domain::entity
