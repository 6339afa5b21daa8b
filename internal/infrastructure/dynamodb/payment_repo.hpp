#pragma once
// PaymentRepo: the payments of every community on the single table, one item
// per house and month (PK TENANT#t#HOUSE#h, SK PAYMENT#m), with the community's
// GSI1 partition for the lists and GSI4 for the lookup by identifier.

#include <memory>
#include <string>

#include "internal/domain/repository/payment_repository.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

class PaymentRepo final : public domain::repository::PaymentRepository {
 public:
  PaymentRepo(std::shared_ptr<TableClient> client, std::string table_name);

  // Conditional puts ("attribute_not_exists(PK)") in transactions of up to 100
  // (PutNewItemsInTransactions): a stored payment of the same house and month is
  // never replaced; it is reported at its position as "dynamodb: conflict:
  // payment already exists", and the other payments are still written. Other
  // failures carry "payment create failed: ..." (or, for a payment not sent,
  // the context's text or the refusal of a house ID too long for the keys).
  base::Result<domain::repository::BatchFailures> BatchCreate(
      const base::Context& ctx, const std::vector<domain::entity::Payment>& payments) override;
  base::Status Create(const base::Context& ctx, const domain::entity::Payment& payment) override;
  // Nothing when the item read does not carry the identifier asked for and the
  // community and house its index entry names.
  base::Result<std::optional<domain::entity::Payment>> FindByID(
      const base::Context& ctx, std::string_view payment_id) override;
  base::Result<std::vector<domain::entity::Payment>> FindByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) override;
  base::Result<std::vector<domain::entity::Payment>> FindByResidence(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) override;
  base::Result<std::vector<domain::entity::Payment>> FindByResidenceAndDateRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
      std::string_view first_month, std::string_view last_month) override;
  base::Result<std::optional<domain::entity::Payment>> FindByResidenceAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view house_id,
      std::string_view month) override;
  base::Result<std::vector<domain::entity::Payment>> FindByTenant(
      const base::Context& ctx, std::string_view tenant_id) override;
  base::Result<std::vector<domain::entity::Payment>> FindByTenantAndMonth(
      const base::Context& ctx, std::string_view tenant_id, std::string_view month) override;
  base::Result<std::vector<domain::entity::Payment>> FindByTenantAndYear(const base::Context& ctx,
                                                                         std::string_view tenant_id,
                                                                         int year) override;
  base::Result<std::vector<domain::entity::Payment>> FindConfirmedPaymentsByMonthRange(
      const base::Context& ctx, std::string_view tenant_id, std::string_view first_month,
      std::string_view last_month) override;
  // BatchGetItem requests of up to 100 keys (BatchGetItems). Texts as for
  // FindByResidenceAndMonth: "payment find by residence and month failed: %w"
  // for a failed request, the reader's error for an item it cannot decode.
  std::vector<domain::repository::PaymentLookup> FindByResidencesAndMonths(
      const base::Context& ctx, std::string_view tenant_id,
      const std::vector<domain::repository::HouseMonth>& keys) override;
  // One query of the community's GSI1 partition (every page), filtered by the
  // table to the items whose base SK lies between "PAYMENT#" + first and
  // "PAYMENT#" + last, asking only for PK, SK and the decoded attributes; each item
  // goes to the house whose base PK it carries, in GSI1SK order (month order
  // within a house), so each house gets what its own base-table query would
  // answer. Items of houses not asked are dropped undecoded. A failed page is
  // every house's "payment find by residences and date range failed: %w"; an
  // item that cannot be decoded is left out and logged (LogUndecodable).
  std::vector<domain::repository::HousePayments> FindByResidencesAndDateRange(
      const base::Context& ctx, std::string_view tenant_id, const std::vector<std::string>& house_ids,
      std::string_view first_month, std::string_view last_month) override;
  base::Status PutImported(const base::Context& ctx,
                           const domain::entity::Payment& payment) override;
  // Refused (conflict "payment is confirmed or settled and cannot be modified")
  // when the stored payment is "confirmed" or "settled" or there is none.
  base::Status Update(const base::Context& ctx, const domain::entity::Payment& payment) override;
  // One conditional UpdateItem setting `status` to "pending" on the item of the
  // payment's community, house and month, while it holds this payment ID and
  // "confirmed" or "cancelled"; otherwise (another status or payment, no item)
  // the conflict "payment cannot be reverted to pending". Other failures:
  // "payment revert failed: %w".
  base::Status RevertToPending(const base::Context& ctx,
                               const domain::entity::Payment& payment) override;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<PaymentRepo> NewPaymentRepo(std::shared_ptr<TableClient> client,
                                            std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
