/*
 * Lists a community's notifications from the GSI1 partition; the write side accepts a notification
 * and reports success without sending anything. Both finds take the same path: PrefixQuery sets
 * the key condition, the method adds the order and any filter, QueryAllPages runs the request, and
 * DecodeQueried turns the items, or the failure, into the result. The client and table name are
 * set once at construction and only read afterwards.
 */
#include "internal/infrastructure/dynamodb/notification_repo.hpp"

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Notification;

// Both finds dereference client_ without a null check, so the pointer stored here has to be
// non-null.
NotificationRepo::NotificationRepo(std::shared_ptr<TableClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<NotificationRepo> NewNotificationRepo(std::shared_ptr<TableClient> client,
                                                      std::string table_name) {
  return std::make_shared<NotificationRepo>(std::move(client), std::move(table_name));
}

base::Status NotificationRepo::Create(const base::Context&, const Notification&) {
  return base::Ok();
}

base::Result<std::vector<Notification>> NotificationRepo::FindByResidence(
    const base::Context& ctx, std::string_view tenant_id, std::string_view house_id) {
  // The house is part of the sort key prefix, so the key condition alone picks the right items and
  // no filter is needed.
  Json request = PrefixQuery(table_name_, kGSI1Keys, GSI1PK(tenant_id), NotificationGSI1SKPrefix(house_id));
  request["ScanIndexForward"] = false;
  return DecodeQueried<Notification>(QueryAllPages(ctx, *client_, std::move(request)),
                                     "notification find by residence failed", ItemToNotification,
                                     "unmarshal notification");
}

base::Result<std::vector<Notification>> NotificationRepo::FindByTenantAndMonth(
    const base::Context& ctx, std::string_view tenant_id, std::string_view month) {
  Json request = PrefixQuery(table_name_, kGSI1Keys, GSI1PK(tenant_id), "NOTIFICATION#");
  // The month is not in the key condition, so DynamoDB reads all the community's notifications and
  // drops the other months afterwards. A page can therefore come back empty while later pages
  // still hold matches, which is why the walk must not stop at the first empty one.
  request["FilterExpression"] = "#m = :month";
  // MONTH is a reserved word in DynamoDB expressions, so the attribute needs a placeholder name.
  request["ExpressionAttributeNames"]["#m"] = "month";
  request["ExpressionAttributeValues"][":month"] = attr::S(month);
  request["ScanIndexForward"] = false;
  return DecodeQueried<Notification>(QueryAllPages(ctx, *client_, std::move(request)),
                                     "notification find by tenant and month failed",
                                     ItemToNotification, "unmarshal notification");
}

}  // namespace tolvia::infrastructure::dynamodb
