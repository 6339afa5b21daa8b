/*
 * Runs the template repository against a real table, through a client that records its requests
 * and can shorten query pages. Items are also read and written directly, around the repository, to
 * check what was stored and to plant items that do not decode. The last test uses the same fixture
 * for the notification repository, whose Create stores nothing and whose finds read items put
 * there by other means.
 */
#include "internal/infrastructure/dynamodb/template_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::CommunicationTemplate;
using testsupport::InterceptingClient;

// Nothing is cleaned up afterwards; each test works under a tenant name of its own, so the items
// of one do not show in another's lists.
class TemplateRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("tpl");
    // The repository goes through the interceptor, while RawGet and RawPut take store_ directly,
    // so their traffic is not part of what client_ counts.
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewCommunicationTemplateRepo(client_, store_.table);
  }

  // Texts and dates are fixed, so two calls with the same arguments make equal templates and a
  // stored item can be compared with a freshly made one.
  CommunicationTemplate Make(
      const std::string& id, const std::string& name = "Aviso",
      const entity::TemplateCategory& category = entity::kTemplateCategoryGeneral) {
    return entity::ReconstructCommunicationTemplate(id, tenant_, name, category, "Asunto", "Cuerpo",
                                                    false, "ana@x.com", base::FromCivil(2024, 1, 1),
                                                    base::FromCivil(2024, 1, 2));
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<CommunicationTemplateRepo> repo_;
};

TEST_F(TemplateRepoTest, CreateListUpdateDelete) {
  auto empty = repo_->ListByTenant(base::Background(), tenant_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // Created in an order that is neither rising nor falling, so the order checked below can only
  // come from the query.
  for (const char* id : {"0aa", "f00", "7bb"})
    ASSERT_TRUE(repo_->Create(base::Background(), Make(id)));
  auto listed = repo_->ListByTenant(base::Background(), tenant_);
  ASSERT_TRUE(listed);
  std::vector<std::string> ids;
  for (const auto& t : *listed) ids.push_back(t.ID());
  EXPECT_EQ(ids, (std::vector<std::string>{"f00", "7bb", "0aa"}));
  Json query = client_->Requests("Query").back();
  EXPECT_EQ(query["ConsistentRead"], true);
  EXPECT_EQ(query["ScanIndexForward"], false);

  // The other name matters: had the refused Create overwritten the item, the comparison with
  // Make("f00") below would fail.
  auto duplicate = repo_->Create(base::Background(), Make("f00", "Otro"));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().Text(), "dynamodb: conflict: template already exists");
  EXPECT_EQ(*testsupport::RawGet(store_, TenantPK(tenant_), "TEMPLATE#f00"),
            *TemplateToItem(Make("f00")));

  CommunicationTemplate renamed = Make("f00", "Recordatorio", entity::kTemplateCategoryReminder);
  ASSERT_TRUE(repo_->Update(base::Background(), renamed));
  auto stored = testsupport::RawGet(store_, TenantPK(tenant_), "TEMPLATE#f00");
  EXPECT_EQ(*stored, *TemplateToItem(renamed));
  // The index sort key is built from category and name, so an update has to rewrite it together
  // with the plain fields.
  EXPECT_EQ((*stored)["GSI1SK"], attr::S("TEMPLATE#reminder#Recordatorio"));
  auto got = repo_->GetByID(base::Background(), tenant_, "f00");
  ASSERT_TRUE(got && *got);
  EXPECT_EQ((*got)->Name(), "Recordatorio");

  auto update_missing = repo_->Update(base::Background(), Make("abc"));
  ASSERT_FALSE(update_missing);
  EXPECT_TRUE(update_missing.error() == ErrEntityNotFound());
  // Without its condition the put would have created this item, so the error alone would not be
  // proof enough.
  EXPECT_FALSE(testsupport::RawGet(store_, TenantPK(tenant_), "TEMPLATE#abc"));

  ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, "0aa"));
  auto delete_missing = repo_->Delete(base::Background(), tenant_, "0aa");
  ASSERT_FALSE(delete_missing);
  EXPECT_TRUE(delete_missing.error() == ErrEntityNotFound());
  auto gone = repo_->GetByID(base::Background(), tenant_, "0aa");
  // `gone` tests that the read worked, `*gone` whether it found a template.
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST_F(TemplateRepoTest, ListReadsEveryPageAndLeavesOutABadItem) {
  for (const char* id : {"1", "2", "3"}) ASSERT_TRUE(repo_->Create(base::Background(), Make(id)));
  // Three templates at two to a page take more than one query; a list that stopped at the first
  // page would return 2.
  client_->SetQueryPageLimit(2);
  auto paged = repo_->ListByTenant(base::Background(), tenant_);
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->size(), 3u);
  Json broken = *TemplateToItem(Make("9"));
  // The key stays valid and only the time is unreadable, so the query still meets the item and it
  // is the decoding that drops it.
  broken["updatedAt"] = attr::S("soon");
  testsupport::RawPut(store_, broken);
  auto listed = repo_->ListByTenant(base::Background(), tenant_);
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ(listed->size(), 3u);
  // Asked for by its ID, the same item must give an error, since an empty answer would say that no
  // such template exists.
  auto one = repo_->GetByID(base::Background(), tenant_, broken["templateID"]["S"].get<std::string>());
  ASSERT_FALSE(one);
  // rfind with position 0 tests only the start of the text, so the parser's own wording after it
  // may vary.
  EXPECT_EQ(one.error().Text().rfind("invalid template updatedAt: ", 0), 0u) << one.error().Text();
}

TEST_F(TemplateRepoTest, NotificationsAreNeverStoredAndFindsReadForeignItems) {
  auto repo = NewNotificationRepo(client_, store_.table);
  auto notification = entity::NewNotification(tenant_, "A1", "receipt", "email", "a@x.com");
  ASSERT_TRUE(notification);
  notification->MarkSent();
  // Create reports success although it sends no PutItem, so the request count is the only sign
  // that nothing was written.
  int before = client_->Count("PutItem");
  EXPECT_TRUE(repo->Create(base::Background(), *notification));
  EXPECT_EQ(client_->Count("PutItem"), before);
  auto nothing = repo->FindByResidence(base::Background(), tenant_, "A1");
  ASSERT_TRUE(nothing);
  EXPECT_TRUE(nothing->empty());

  auto put = [&](const std::string& house, const std::string& stamp, const std::string& month,
                 bool with_id = true) {
    // The table key lies outside the tenant's own partition form; tenant, house and time are
    // carried by the index keys. Leaving out notificationID makes an item that cannot be decoded.
    Json item = {{"PK", attr::S("NOTE#" + tenant_ + stamp + house)},
                 {"SK", attr::S("x")},
                 {"GSI1PK", attr::S(GSI1PK(tenant_))},
                 {"GSI1SK", attr::S("NOTIFICATION#" + house + "#" + stamp)},
                 {"month", attr::S(month)},
                 {"tenantID", attr::S(tenant_)},
                 {"houseID", attr::S(house)},
                 {"type", attr::S("reminder")},
                 {"channel", attr::S("email")},
                 {"recipient", attr::S("a@x.com")},
                 {"status", attr::S("sent")},
                 {"sentAt", attr::S(stamp)}};
    if (with_id) item["notificationID"] = attr::S(house + stamp);
    testsupport::RawPut(store_, item);
  };
  put("A1", "2024-01-05T10:00:00Z", "2024-01");
  put("A1", "2024-02-05T10:00:00Z", "2024-02");
  // This item differs on purpose in two ways. House "A10" begins with "A1", so a find for A1 must
  // match up to the "#" that ends the house. Its stamp is in March but its month field says
  // January, so the month find must go by the field.
  put("A10", "2024-03-05T10:00:00Z", "2024-01");
  auto house = repo->FindByResidence(base::Background(), tenant_, "A1");
  ASSERT_TRUE(house);
  ASSERT_EQ(house->size(), 2u);                           // not A10's
  EXPECT_EQ((*house)[0].ID(), "A12024-02-05T10:00:00Z");  // newest first
  auto january = repo->FindByTenantAndMonth(base::Background(), tenant_, "2024-01");
  ASSERT_TRUE(january);
  ASSERT_EQ(january->size(), 2u);
  // A10 comes first by time, March being after January, and by index key too, as "0" sorts after
  // the "#" that follows "A1".
  EXPECT_EQ((*january)[0].HouseID(), "A10");
  // With one item to a page, a page can hold nothing but another month's item, and the month find
  // has to read on past it.
  client_->SetQueryPageLimit(1);
  auto paged = repo->FindByResidence(base::Background(), tenant_, "A1");
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->size(), 2u);
  auto paged_month = repo->FindByTenantAndMonth(base::Background(), tenant_, "2024-01");
  ASSERT_TRUE(paged_month);
  EXPECT_EQ(paged_month->size(), 2u);
  client_->SetQueryPageLimit(0);

  put("A1", "2024-04-05T10:00:00Z", "2024-04", /*with_id=*/false);
  auto broken = repo->FindByResidence(base::Background(), tenant_, "A1");
  ASSERT_TRUE(broken) << broken.error().Text();
  EXPECT_EQ(broken->size(), 2u);  // the one without an identifier left out
  // The item without an identifier is the only one for April, so leaving it out must give an empty
  // list and not a failure.
  auto broken_month = repo->FindByTenantAndMonth(base::Background(), tenant_, "2024-04");
  ASSERT_TRUE(broken_month) << broken_month.error().Text();
  EXPECT_TRUE(broken_month->empty());
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
