/*
 * Stores transactions in DynamoDB under their tenant's partition and lists them by time through
 * the index GSI1. Save and Update both marshal the whole entity and put the full item; they differ
 * in the condition, as Save needs the key to be free while Update, like Delete, needs it to be
 * taken. FindByID reads the table by primary key, and FindByPeriod queries the index and decodes
 * what it finds.
 */
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Transaction;

TransactionRepo::TransactionRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<TransactionRepo> NewTransactionRepo(std::shared_ptr<TableClient> client,
                                                    std::string table_name) {
  return std::make_shared<TransactionRepo>(std::move(client), std::move(table_name));
}

base::Status TransactionRepo::Save(const base::Context& ctx, const Transaction& transaction) {
  auto item = TransactionToItem(transaction);
  // A transaction that cannot be marshalled fails here, before any request is sent.
  if (!item) return base::Fail(base::Wrap(item.error(), "transaction marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), "transaction already exists",
                "transaction save failed");
}

base::Result<std::optional<Transaction>> TransactionRepo::FindByID(
    const base::Context& ctx, std::string_view tenant_id, std::string_view transaction_id) {
  return FindOne<Transaction>(ctx, *client_, table_name_, TenantPK(tenant_id),
                              TransactionSK(transaction_id), ItemToTransaction,
                              "transaction find by id failed");
}

base::Result<std::vector<Transaction>> TransactionRepo::FindByPeriod(const base::Context& ctx,
                                                                     std::string_view tenant_id,
                                                                     base::Time start,
                                                                     base::Time end) {
  // BETWEEN includes both bounds and compares strings byte by byte, so the period is right only
  // while TransactionGSI1SK yields text that sorts as the times do. Both bounds carry that
  // function's format, which also keeps other kinds of record in the partition out of the range.
  Json request = {{"TableName", table_name_},
                  {"IndexName", "GSI1"},
                  {"KeyConditionExpression", "#pk = :pk AND #sk BETWEEN :start AND :end"},
                  {"ExpressionAttributeNames", {{"#pk", "GSI1PK"}, {"#sk", "GSI1SK"}}},
                  {"ExpressionAttributeValues",
                   {{":pk", attr::S(GSI1PK(tenant_id))},
                    {":start", attr::S(TransactionGSI1SK(start))},
                    {":end", attr::S(TransactionGSI1SK(end))}}}};
  // An attribute that ReadTransaction starts to use must also be listed by
  // TransactionReadAttributes, or the query will not return it.
  ProjectKeyAnd(request, TransactionReadAttributes());
  // An item that cannot be decoded is left out of the list, whereas FindByID answers an error for
  // the same item.
  return QueryDecoded<Transaction>(ctx, *client_, std::move(request), "transaction find by period failed",
                                   ReadTransaction, "unmarshal transaction");
}

base::Status TransactionRepo::Update(const base::Context& ctx, const Transaction& transaction) {
  auto item = TransactionToItem(transaction);
  if (!item) return base::Fail(base::Wrap(item.error(), "transaction marshal failed"));
  // The put replaces the whole item, index keys included, so a changed date also moves the entry
  // within GSI1. Without the condition, a put on a missing key would create the transaction
  // instead of reporting it as not found.
  Json request = {{"TableName", table_name_},
                  {"Item", std::move(*item)},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  // A failed condition is answered with the not-found error, which base::Is still matches to
  // ErrEntityNotFound through the wrap; other failures get the last text as prefix.
  return WriteOutcome(PutItemSettled(ctx, *client_, table_name_, request),
                      base::Wrap(ErrEntityNotFound(), "transaction not found"),
                      "transaction update failed");
}

base::Status TransactionRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                                     std::string_view transaction_id) {
  // DynamoDB reports success when it deletes a key that does not exist; the condition turns that
  // into the not-found error.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant_id), TransactionSK(transaction_id))},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(DeleteItemSettled(ctx, *client_, table_name_, request),
                      base::Wrap(ErrEntityNotFound(), "transaction not found"),
                      "transaction delete failed");
}

}  // namespace tolvia::infrastructure::dynamodb
