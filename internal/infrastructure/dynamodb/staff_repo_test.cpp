/*
 * Checks staff memberships at two levels: ordinary creation, lookup, paging, update and deletion,
 * and the guarded writes that refuse to act on a stale read. The first fixture works in the
 * connected store's table and stays apart from other data through a unique tenant and address. The
 * second creates and drops a table for each test, since transactions can be disturbed by writes
 * from elsewhere. In both, the repository sends its requests through an intercepting client, so
 * tests can shorten pages and look at the requests sent, while raw reads and writes bypass the
 * repository to show or plant the stored item itself.
 */
#include "internal/infrastructure/dynamodb/staff_repo.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Staff;
using testsupport::InterceptingClient;

class StaffRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("stf");
    // The address must be unique as well as the tenant, because memberships are looked up by
    // e-mail across all tenants and another test's entry would appear in the list.
    email_ = testsupport::UniqueName("ana") + "@example.com";
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewStaffRepo(client_, store_.table);
  }

  // Everyone starts as an active administrator; tests that need another role or status change the
  // returned copy.
  Staff Make(const std::string& tenant, const std::string& email, const std::string& name = "Ana") {
    auto staff = entity::NewStaff(tenant, name, email, entity::kStaffRoleAdmin);
    EXPECT_TRUE(staff);
    return *staff;
  }

  testsupport::Store store_;
  std::string tenant_;
  std::string email_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<StaffRepo> repo_;
};

TEST_F(StaffRepoTest, CreateOncePerCommunityWhateverTheLetterCase) {
  Staff staff = Make(tenant_, email_);
  ASSERT_TRUE(repo_->Create(base::Background(), staff));
  auto stored = testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  ASSERT_TRUE(stored);
  // The whole item is compared, so an attribute that the builder doesn't produce would fail the
  // test too.
  EXPECT_EQ(*stored, *StaffToItem(staff));

  // The address is part of the sort key, so upper and lower case must lead to one key. Otherwise
  // the same person could join a community twice, and a lookup would depend on how the address was
  // typed.
  std::string shouted = base::ToUpper(email_);
  auto twice = repo_->Create(base::Background(), Make(tenant_, shouted));
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().Text(), "dynamodb: conflict: staff already exists");
  auto found = repo_->FindByTenantAndEmail(base::Background(), tenant_, shouted);
  ASSERT_TRUE(found && *found);
  // The answer carries the stored form of the address, not the spelling used to ask for it.
  EXPECT_EQ((*found)->Email(), email_);
  auto by_email = repo_->FindByEmail(base::Background(), shouted);
  ASSERT_TRUE(by_email && *by_email);
  EXPECT_EQ((*by_email)->TenantID(), tenant_);

  // An unknown address is not an error: the list comes back empty, and the single lookup, which is
  // built on that list, answers an empty optional.
  auto nobody = repo_->FindMembershipsByEmail(base::Background(), "nobody-" + email_);
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->empty());
  auto none = repo_->FindByEmail(base::Background(), "nobody-" + email_);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

TEST_F(StaffRepoTest, MembershipsComeInTenantByteOrderAcrossPages) {
  // The suffixes are created out of order and chosen so that byte order differs from numeric
  // order: "t10" sorts before "t2" because '1' is below '2'.
  for (const char* suffix : {"t2", "t10", "t3"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_ + suffix, email_)));
  }
  // One membership a page forces at least three queries for three memberships, so both the order
  // and the completeness must hold across page breaks.
  client_->SetQueryPageLimit(1);
  auto memberships = repo_->FindMembershipsByEmail(base::Background(), email_);
  ASSERT_TRUE(memberships);
  std::vector<std::string> tenants;
  for (const auto& m : *memberships) tenants.push_back(m.TenantID());
  EXPECT_EQ(tenants, (std::vector<std::string>{tenant_ + "t10", tenant_ + "t2", tenant_ + "t3"}));
  EXPECT_GE(client_->Count("Query"), 3);
  // FindByEmail takes the first entry of the ordered list, so which community answers for an
  // address with several memberships depends on that order.
  auto primary = repo_->FindByEmail(base::Background(), email_);
  ASSERT_TRUE(primary && *primary);
  EXPECT_EQ((*primary)->TenantID(), tenant_ + "t10");
}

TEST_F(StaffRepoTest, FindByTenantReadsEveryPage) {
  // The letter goes in front of the address, so it decides the order by e-mail; "a" is written
  // second and must still come first.
  for (const char* who : {"b", "a", "c"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, std::string(who) + email_)));
  }
  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 3u);
  EXPECT_EQ(all->front().Email(), "a" + email_);
  client_->SetQueryPageLimit(2);
  // The unpaged read above has already been counted, so only the increase matters: three
  // memberships at two a page need at least two queries.
  const int before = client_->Count("Query");
  auto paged = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->size(), 3u);
  EXPECT_GE(client_->Count("Query"), before + 2);
}

// Follows one membership through two updates and a deletion. An update sets only the version
// fields that the entity carries, so stored ones survive when the entity has none; and since the
// guard needs a stored role and status to match, an update can't create an item.
TEST_F(StaffRepoTest, UpdateKeepsStoredVersionDataAndNeverRecreates) {
  Staff staff = Make(tenant_, email_);
  staff.SetAppVersion("1.2.0", "windows/amd64", base::FromCivil(2024, 6, 1, 8, 0, 0));
  ASSERT_TRUE(repo_->Create(base::Background(), staff));

  // This entity has no version data, like one built by a caller that knows nothing of it. The
  // update must therefore leave version, system and last-seen time out of its expression, not
  // write them as empty.
  Staff plain = Make(tenant_, email_, "Ana María");
  ASSERT_TRUE(plain.ChangeRole(entity::kStaffRoleTreasurer));
  plain.Deactivate();
  // The guard names the role and status stored at creation, not the new ones being written. With
  // no keeper address, the write goes out as a single conditional update.
  const domain::repository::StaffWriteGuard as_created{staff.Role(), staff.Status(), ""};
  ASSERT_TRUE(repo_->UpdateGuarded(base::Background(), plain, as_created));
  auto stored = testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  ASSERT_TRUE(stored);
  EXPECT_EQ((*stored)["name"], attr::S("Ana María"));
  EXPECT_EQ((*stored)["role"], attr::S("treasurer"));
  EXPECT_EQ((*stored)["status"], attr::S("inactive"));
  EXPECT_EQ((*stored)["appVersion"], attr::S("1.2.0"));
  EXPECT_EQ((*stored)["lastSeen"], attr::S("2024-06-01T08:00:00Z"));

  // Only the system is empty this time, which shows that each version field is decided separately:
  // "1.3.0" and the new time replace the stored values, while "windows/amd64" stays.
  plain.SetAppVersion("1.3.0", "", base::FromCivil(2024, 7, 2, 9, 30, 0));
  // The first update stored treasurer and inactive, so the guard has to be taken again; the
  // earlier one, with administrator and active, would now be refused.
  const domain::repository::StaffWriteGuard as_updated{plain.Role(), plain.Status(), ""};
  ASSERT_TRUE(repo_->UpdateGuarded(base::Background(), plain, as_updated));
  stored = testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  EXPECT_EQ((*stored)["appVersion"], attr::S("1.3.0"));
  EXPECT_EQ((*stored)["os"], attr::S("windows/amd64"));
  EXPECT_EQ((*stored)["lastSeen"], attr::S("2024-07-02T09:30:00Z"));

  // A membership deleted meanwhile is not brought back as a stub.
  ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, base::ToUpper(email_)));
  // The role and status conditions fail on a missing item as well, so a guarded write reports a
  // deleted membership as changed. The plain Delete further down checks only that the item exists,
  // and answers ErrEntityNotFound instead.
  auto vanished = repo_->UpdateGuarded(base::Background(), plain, as_updated);
  ASSERT_FALSE(vanished);
  EXPECT_TRUE(vanished.error() == domain::repository::ErrStaffChanged());
  EXPECT_FALSE(testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email_));
  auto list = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());

  auto gone = repo_->Delete(base::Background(), tenant_, email_);
  ASSERT_FALSE(gone);
  EXPECT_TRUE(gone.error() == ErrEntityNotFound());
}

TEST_F(StaffRepoTest, AnUndecodableMembershipIsLeftOutOfTheListButFailsItsLookup) {
  Json broken = *StaffToItem(Make(tenant_, email_));
  // Only the attribute is spoiled. The keys were built from the good address before that, so
  // lookups still reach the item and fail on decoding it.
  broken["email"] = attr::S("not-an-address");
  testsupport::RawPut(store_, broken);
  // One bad item must not hide a person's other memberships, so the list skips it and still
  // succeeds.
  auto list = repo_->FindMembershipsByEmail(base::Background(), email_);
  ASSERT_TRUE(list) << list.error().Text();
  EXPECT_TRUE(list->empty());
  auto one = repo_->FindByTenantAndEmail(base::Background(), tenant_, email_);
  ASSERT_FALSE(one);
  // The decoder's own error comes through without the "staff find by tenant and email failed"
  // prefix, which sets bad data apart from a failed request.
  EXPECT_EQ(one.error().Text(), "invalid staff email: invalid email format");
}

// Guarded writes on a table of their own: the local emulator's transactions can
// be cancelled by other tests writing into the shared table at the same time.
class StaffGuardedWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    // The name is replaced before the repository is built, and raw reads take it from the same
    // store, so both work on the new table.
    store_.table = testsupport::UniqueName("staff-guard");
    // The table has the primary key only and no secondary index, so tests on this fixture can't
    // look memberships up by e-mail across tenants.
    Json key_schema = Json::array({{{"AttributeName", "PK"}, {"KeyType", "HASH"}},
                                   {{"AttributeName", "SK"}, {"KeyType", "RANGE"}}});
    Json attributes = Json::array({{{"AttributeName", "PK"}, {"AttributeType", "S"}},
                                   {{"AttributeName", "SK"}, {"AttributeType", "S"}}});
    auto made = store_.service->Call(base::Background(), "CreateTable",
                                     {{"TableName", store_.table},
                                      {"BillingMode", "PAY_PER_REQUEST"},
                                      {"AttributeDefinitions", attributes},
                                      {"KeySchema", key_schema}});
    ASSERT_TRUE(made) << made.error().Text();
    // Set only once the table exists. GoogleTest calls TearDown even after SetUp stopped early,
    // and the flag keeps it from deleting a table that was never made.
    table_made_ = true;
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewStaffRepo(client_, store_.table);
    tenant_ = testsupport::UniqueName("stg");
  }
  void TearDown() override {
    if (table_made_) {
      (void)store_.service->Call(base::Background(), "DeleteTable", {{"TableName", store_.table}});
    }
  }

  // Version data goes in with every member, so that a later update which carries none can be seen
  // to leave it alone.
  Staff Put(const std::string& email, const entity::StaffRole& role, bool active) {
    auto staff = entity::NewStaff(tenant_, "Miembro", email, role);
    EXPECT_TRUE(staff);
    if (!active) staff->Deactivate();
    staff->SetAppVersion("1.0.0", "linux/amd64", base::FromCivil(2024, 5, 1, 10, 0, 0));
    EXPECT_TRUE(repo_->Create(base::Background(), *staff));
    return *staff;
  }

  std::optional<Json> Stored(const std::string& email) {
    return testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email);
  }

  testsupport::Store store_;
  bool table_made_ = false;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<StaffRepo> repo_;
  std::string tenant_;
};

// The write lands only while the membership still has the role and status it
// was read with and, when a keeper is named, the keeper is still an active
// administrator; otherwise nothing is written and the answer is ErrStaffChanged.
TEST_F(StaffGuardedWriteTest, WritesOnlyWhileTheGuardHolds) {
  // kNone leaves the keeper's address empty, and the write goes out alone. The other values name a
  // keeper and so lead to a transaction; kMissing names an address under which nothing is stored.
  enum class Keeper { kNone, kActiveAdmin, kTreasurer, kInactiveAdmin, kMissing };
  enum class Op { kUpdate, kDelete };
  struct Case {
    const char* name;
    Op op;
    const char* read_role;    // the guard's role; the target is stored as an active admin
    const char* read_status;  // the guard's status
    Keeper keeper;
    bool target_missing;
    bool lands;
  };
  // The target is stored as an active administrator, so a guard that says "treasurer" or
  // "inactive" plays the part of a stale read. In "update, keeper demoted" the target matches, but
  // the check on the keeper finds "treasurer" where it needs "admin"; the whole transaction is
  // cancelled and the target keeps its name. "Keeper fine but target changed" is the reverse, so
  // neither condition can stand in for the other.
  const Case cases[] = {
      {"update, as read", Op::kUpdate, "admin", "active", Keeper::kNone, false, true},
      {"update, role changed meanwhile", Op::kUpdate, "treasurer", "active", Keeper::kNone, false, false},
      {"update, status changed meanwhile", Op::kUpdate, "admin", "inactive", Keeper::kNone, false, false},
      {"update, membership gone", Op::kUpdate, "admin", "active", Keeper::kNone, true, false},
      {"update, keeper active admin", Op::kUpdate, "admin", "active", Keeper::kActiveAdmin, false, true},
      {"update, keeper demoted", Op::kUpdate, "admin", "active", Keeper::kTreasurer, false, false},
      {"update, keeper deactivated", Op::kUpdate, "admin", "active", Keeper::kInactiveAdmin, false, false},
      {"update, keeper deleted", Op::kUpdate, "admin", "active", Keeper::kMissing, false, false},
      {"update, keeper fine but target changed", Op::kUpdate, "treasurer", "active", Keeper::kActiveAdmin,
       false, false},
      {"delete, as read", Op::kDelete, "admin", "active", Keeper::kNone, false, true},
      {"delete, status changed meanwhile", Op::kDelete, "admin", "inactive", Keeper::kNone, false, false},
      {"delete, membership gone", Op::kDelete, "admin", "active", Keeper::kNone, true, false},
      {"delete, keeper active admin", Op::kDelete, "admin", "active", Keeper::kActiveAdmin, false, true},
      {"delete, keeper demoted", Op::kDelete, "admin", "active", Keeper::kTreasurer, false, false},
      {"delete, keeper deactivated", Op::kDelete, "admin", "active", Keeper::kInactiveAdmin, false, false},
      {"delete, keeper deleted", Op::kDelete, "admin", "active", Keeper::kMissing, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one table, and Create refuses an existing key, so each needs addresses of
    // its own.
    const std::string target_email = testsupport::UniqueName("target") + "@example.com";
    Staff target = Put(target_email, entity::kStaffRoleAdmin, /*active=*/true);
    if (c.target_missing) ASSERT_TRUE(repo_->Delete(base::Background(), tenant_, target_email));
    repository::StaffWriteGuard guard{entity::StaffRole(c.read_role), entity::StaffStatus(c.read_status), ""};
    if (c.keeper != Keeper::kNone) {
      guard.keeper_email = testsupport::UniqueName("keeper") + "@example.com";
      if (c.keeper == Keeper::kActiveAdmin) Put(guard.keeper_email, entity::kStaffRoleAdmin, true);
      if (c.keeper == Keeper::kTreasurer) Put(guard.keeper_email, entity::kStaffRoleTreasurer, true);
      if (c.keeper == Keeper::kInactiveAdmin) Put(guard.keeper_email, entity::kStaffRoleAdmin, false);
    }
    // Taken after the optional deletion, so for a missing target it is empty, and the later
    // comparison then proves that no item appeared.
    const std::optional<Json> before = Stored(target_email);

    base::Status written;
    if (c.op == Op::kUpdate) {
      // The change takes an active administrator's rights away, the kind of write a keeper is
      // meant for. The upper-case address must still reach the stored key, and the entity carries
      // no version data.
      Staff changed = entity::ReconstructStaff(tenant_, "Cambiado", *vo::NewEmail(base::ToUpper(target_email)),
                                               entity::kStaffRoleTreasurer, entity::kStaffStatusInactive);
      written = repo_->UpdateGuarded(base::Background(), changed, guard);
    } else {
      written = repo_->DeleteGuarded(base::Background(), tenant_, base::ToUpper(target_email), guard);
    }

    if (!c.lands) {
      ASSERT_FALSE(written);
      // Both ways of refusing, a failed condition on a single write and a cancelled transaction,
      // must give the same error, so that a caller needs only one path for reading again.
      EXPECT_TRUE(written.error() == repository::ErrStaffChanged()) << written.error().Text();
      EXPECT_EQ(Stored(target_email), before) << "a refused write changes nothing";
      continue;
    }
    ASSERT_TRUE(written) << written.error().Text();
    auto stored = Stored(target_email);
    if (c.op == Op::kDelete) {
      EXPECT_FALSE(stored);
      continue;
    }
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)["name"], attr::S("Cambiado"));
    EXPECT_EQ((*stored)["role"], attr::S("treasurer"));
    EXPECT_EQ((*stored)["status"], attr::S("inactive"));
    EXPECT_EQ((*stored)["appVersion"], attr::S("1.0.0")) << "version data stays, as with Update";
    EXPECT_EQ((*stored)["lastSeen"], attr::S("2024-05-01T10:00:00Z"));
    auto read_back = repo_->FindByTenantAndEmail(base::Background(), tenant_, target_email);
    ASSERT_TRUE(read_back && *read_back);
    // The stored item is decoded and encoded again. An attribute that the update added but the
    // reader ignores would be absent from the second encoding, and the two would differ.
    EXPECT_EQ(*stored, *StaffToItem(**read_back)) << "the item keeps the layout every reader knows";
  }
  // The keeper travels in the same request as the write.
  for (const Json& request : client_->Requests("TransactWriteItems")) {
    // The write comes first and the check of the keeper second. Sent as two separate requests,
    // they would leave a gap in which the keeper could lose its rights.
    ASSERT_EQ(request["TransactItems"].size(), 2u);
    EXPECT_TRUE(request["TransactItems"][1].contains("ConditionCheck"));
  }
  // Without this the loop above would also pass if no transaction had been sent at all.
  EXPECT_GT(client_->Count("TransactWriteItems"), 0);
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
