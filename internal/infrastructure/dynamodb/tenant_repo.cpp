/*
 * Keeps tenant records in one DynamoDB table, one item per tenant under the key TenantPK(id) and
 * kMetadataSK. Create turns the entity into an item and puts it as new, FindByID looks it up under
 * the same key, and Update sets five attributes in place instead of sending the whole item again.
 * Failures of Create and Update come back wrapped with a text naming the step that failed.
 */
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Tenant;

// The methods dereference client_ without a check, so ClientOrMissing has to yield a non-null
// client whatever is passed in.
TenantRepo::TenantRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<TenantRepo> NewTenantRepo(std::shared_ptr<TableClient> client,
                                          std::string table_name) {
  return std::make_shared<TenantRepo>(std::move(client), std::move(table_name));
}

base::Status TenantRepo::Create(const base::Context& ctx, const Tenant& tenant) {
  auto item = TenantToItem(tenant);
  if (!item) return base::Fail(base::Wrap(item.error(), "tenant marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), "tenant already exists",
                "tenant create failed");
}

base::Result<std::optional<Tenant>> TenantRepo::FindByID(const base::Context& ctx,
                                                         std::string_view tenant_id) {
  return FindOne<Tenant>(ctx, *client_, table_name_, TenantPK(tenant_id), kMetadataSK, ItemToTenant,
                         "tenant find failed");
}

base::Status TenantRepo::Update(const base::Context& ctx, const Tenant& tenant) {
  // Attribute names go through # placeholders because DynamoDB refuses reserved words such as
  // "name" written directly in an expression.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant.TenantID()), kMetadataSK)},
                  {"UpdateExpression", "SET #n = :n, #d = :d, #dm = :dm, #rt = :rt, #dt = :dt"},
                  {"ExpressionAttributeNames",
                   {{"#n", "name"},
                    {"#d", "dueDay"},
                    {"#dm", "delinquencyMonths"},
                    {"#rt", "reminderTemplate"},
                    {"#dt", "delinquencyTemplate"}}},
                  {"ExpressionAttributeValues",
                   {{":n", attr::S(tenant.Name())},
                    {":d", attr::N(tenant.DueDay())},
                    {":dm", attr::N(tenant.DelinquencyMonths())},
                    {":rt", attr::S(tenant.ReminderTemplate())},
                    {":dt", attr::S(tenant.DelinquencyTemplate())}}}};
  // The same five values under their stored names. A field added to the SET expression has to be
  // added here too, or the two descriptions of the update given to UpdateItemSettled no longer
  // agree.
  Json sets = {{"name", attr::S(tenant.Name())},
               {"dueDay", attr::N(tenant.DueDay())},
               {"delinquencyMonths", attr::N(tenant.DelinquencyMonths())},
               {"reminderTemplate", attr::S(tenant.ReminderTemplate())},
               {"delinquencyTemplate", attr::S(tenant.DelinquencyTemplate())}};
  // Unlike base::Status, a base::Error tests true when something failed.
  const base::Error settled = UpdateItemSettled(ctx, *client_, table_name_, request, std::move(sets));
  if (settled) return base::Fail(base::Wrap(settled, "tenant update failed"));
  return base::Ok();
}

}  // namespace tolvia::infrastructure::dynamodb
