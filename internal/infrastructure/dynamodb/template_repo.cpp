/*
 * Stores each template as one item in its tenant's partition, converting with TemplateToItem on
 * the way in and ItemToTemplate on the way out. Create and Update both put a whole item but on
 * opposite conditions: one needs the key free, the other needs it taken. Update and Delete
 * therefore report ErrEntityNotFound for a template that is not there, while GetByID answers with
 * an empty optional.
 */
#include "internal/infrastructure/dynamodb/template_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

using domain::entity::CommunicationTemplate;

CommunicationTemplateRepo::CommunicationTemplateRepo(std::shared_ptr<TableClient> client,
                                                     std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<CommunicationTemplateRepo> NewCommunicationTemplateRepo(
    std::shared_ptr<TableClient> client, std::string table_name) {
  return std::make_shared<CommunicationTemplateRepo>(std::move(client), std::move(table_name));
}

base::Status CommunicationTemplateRepo::Create(const base::Context& ctx,
                                               const CommunicationTemplate& tmpl) {
  auto item = TemplateToItem(tmpl);
  if (!item) return base::Fail(base::Wrap(item.error(), "template marshal failed"));
  return PutNew(ctx, *client_, table_name_, std::move(*item), "template already exists",
                "template create failed");
}

base::Result<std::optional<CommunicationTemplate>> CommunicationTemplateRepo::GetByID(
    const base::Context& ctx, std::string_view tenant_id, std::string_view template_id) {
  // An item that does not decode is an error here, whereas ListByTenant leaves such an item out
  // and still succeeds.
  return FindOne<CommunicationTemplate>(ctx, *client_, table_name_, TenantPK(tenant_id),
                                        TemplateSK(template_id), ItemToTemplate,
                                        "template get by id failed");
}

base::Result<std::vector<CommunicationTemplate>> CommunicationTemplateRepo::ListByTenant(
    const base::Context& ctx, std::string_view tenant_id) {
  // The prefix keeps out items of other kinds in the tenant's partition. The query runs on the
  // table's own keys, which the consistent read below needs, as global secondary indexes do not
  // offer one.
  Json request = PrefixQuery(table_name_, kTableKeys, TenantPK(tenant_id), "TEMPLATE#");
  request["ConsistentRead"] = true;
  // Sort keys compare as text, so the IDs "0aa", "f00" and "7bb" come back as "f00", "7bb", "0aa".
  request["ScanIndexForward"] = false;
  return DecodeQueried<CommunicationTemplate>(QueryAllPages(ctx, *client_, std::move(request)),
                                              "template list by tenant failed", ItemToTemplate,
                                              "unmarshal template");
}

base::Status CommunicationTemplateRepo::Update(const base::Context& ctx,
                                               const CommunicationTemplate& tmpl) {
  auto item = TemplateToItem(tmpl);
  if (!item) return base::Fail(base::Wrap(item.error(), "template marshal failed"));
  // The put replaces the stored item entirely, so `tmpl` must be the full template and not just
  // the changed fields.
  Json request = {{"TableName", table_name_},
                  {"Item", std::move(*item)},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(PutItemSettled(ctx, *client_, table_name_, request), ErrEntityNotFound(),
                      "template update failed");
}

base::Status CommunicationTemplateRepo::Delete(const base::Context& ctx, std::string_view tenant_id,
                                               std::string_view template_id) {
  // DeleteItem on a missing key succeeds by itself; the condition is what turns that case into
  // ErrEntityNotFound.
  Json request = {{"TableName", table_name_},
                  {"Key", TableKey(TenantPK(tenant_id), TemplateSK(template_id))},
                  {"ConditionExpression", "attribute_exists(PK)"}};
  return WriteOutcome(DeleteItemSettled(ctx, *client_, table_name_, request), ErrEntityNotFound(),
                      "template delete failed");
}

}  // namespace tolvia::infrastructure::dynamodb
