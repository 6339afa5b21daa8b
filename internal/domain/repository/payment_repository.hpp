#pragma once
// The contract through which use cases read and write payments; one payment per
// house and month (rules common to all contracts: tenant_repository.hpp). Month
// arguments are "YYYY-MM" keys; ranges include both ends.
// Safe for concurrent use: use cases call it from several threads at once.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/payment.hpp"

namespace tolvia::domain::repository {

// Position in the written list -> the error of each payment not written (a
// conflict when one of the same house and month is stored).
using BatchFailures = std::map<int, base::Error>;

// One house and month, the key of a payment.
struct HouseMonth {
  std::string house_id;  // as the caller gives it
  std::string month;     // "YYYY-MM"
};

// What a lookup by house and month found: the stored payment (nullopt when
// there is none), or the error that kept it from being read.
struct PaymentLookup {
  base::Error error;
  std::optional<entity::Payment> payment;
};

// What a read of one house's payments over a month range found: its payments in
// month order, or the error that kept them from being read.
struct HousePayments {
  base::Error error;
  std::vector<entity::Payment> payments;
};

class PaymentRepository {
 public:
  virtual ~PaymentRepository();

  // Writes every payment, each on the condition that no payment of the same
  // house and month is stored (one that is stays as it was, and its position
  // fails with a conflict). Answers the positions that failed (empty when all
  // were written); the error only when nothing could be attempted.
  virtual base::Result<BatchFailures> BatchCreate(const base::Context& ctx,
                                                  const std::vector<entity::Payment>& payments) = 0;
  // Refuses a second payment of the same house and month.
  virtual base::Status Create(const base::Context& ctx, const entity::Payment& payment) = 0;
  // In whatever community.
  virtual base::Result<std::optional<entity::Payment>> FindByID(const base::Context& ctx,
                                                                std::string_view payment_id) = 0;
  virtual base::Result<std::vector<entity::Payment>> FindByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) = 0;
  // Oldest month first.
  virtual base::Result<std::vector<entity::Payment>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) = 0;
  virtual base::Result<std::vector<entity::Payment>> FindByResidenceAndDateRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
      std::string_view first_month, std::string_view last_month) = 0;
  virtual base::Result<std::optional<entity::Payment>> FindByResidenceAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
      std::string_view month) = 0;
  virtual base::Result<std::vector<entity::Payment>> FindByTenant(const base::Context& ctx,
                                                                  std::string_view tenant_id) = 0;
  virtual base::Result<std::vector<entity::Payment>> FindByTenantAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view month) = 0;
  virtual base::Result<std::vector<entity::Payment>> FindByTenantAndYear(
      const base::Context& ctx, std::string_view tenant_id, int year) = 0;
  // Status "confirmed" or "settled" (settled months count as paid).
  virtual base::Result<std::vector<entity::Payment>> FindConfirmedPaymentsByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) = 0;
  // The stored payment (any status) of each house and month asked, one answer
  // per key in the order given; a failed read is the error of the keys it
  // covered, the others are still answered. As many lookups by house and month
  // as keys unless the store reads them together.
  virtual std::vector<PaymentLookup> FindByResidencesAndMonths(const base::Context& ctx,
                                                               std::string_view tenant_id,
                                                               const std::vector<HouseMonth>& keys);
  // What FindByResidenceAndDateRange answers for each house asked, one answer
  // per house in the order given (a house asked twice is answered twice); a
  // failed read is the error of the houses it covered, the others are still
  // answered. One read per house unless the store reads the community's range
  // at once.
  virtual std::vector<HousePayments> FindByResidencesAndDateRange(const base::Context& ctx,
                                                                  std::string_view tenant_id,
                                                                  const std::vector<std::string>& house_ids,
                                                                  std::string_view first_month,
                                                                  std::string_view last_month);
  // Replaces the stored payment of that house and month unless it is
  // "confirmed" or "settled", which is refused.
  virtual base::Status PutImported(const base::Context& ctx, const entity::Payment& payment) = 0;
  // Stores the amount and status of an existing payment.
  virtual base::Status Update(const base::Context& ctx, const entity::Payment& payment) = 0;
  // Sets the stored payment of the payment's community, house and month to
  // "pending", on condition that the stored item is this payment (same
  // identifier) and is "confirmed" or "cancelled"; any other stored state, or
  // no item, is refused with the store's conflict error. Only the status
  // changes.
  virtual base::Status RevertToPending(const base::Context& ctx, const entity::Payment& payment) = 0;
};

}  // namespace tolvia::domain::repository
