/*
 * Checks the invitation repository against the table the test services provide, comparing what its
 * calls return with the raw item they leave behind. The fixture gives each test its own community
 * and address, so invitations made by one test do not stand in the way of another. A clock moved
 * by hand carries an invitation past its expiry, and an intercepting client lets a test slip a
 * write in front of an update or cut query pages short. Memberships are arranged through the staff
 * repository on the same table, because both accepting and inviting again depend on whether one
 * exists.
 */
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Invitation;
using testsupport::InterceptingClient;

class InvitationRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("inv");
    // StoredStatus and the raw lookups append this address to INVITE# or USER# unchanged, while
    // the builders fold it to lower case for the key, so it has to be lower case from the start.
    email_ = testsupport::UniqueName("nuevo") + "@example.com";
    clock_ = std::make_shared<testsupport::fake::FixedClock>(base::FromCivil(2024, 7, 1, 12, 0, 0), nullptr);
    // Only the invitation repository goes through the interceptor. The staff repository gets the
    // plain client, so its calls neither meet a hook nor add to the query count.
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewInvitationRepo(client_, store_.table, clock_);
    staff_ = NewStaffRepo(store_.client, store_.table);
  }

  // An invitation expiring at `expires` (default: a week after the clock).
  Invitation Make(const std::string& tenant, const std::string& email,
                  std::optional<base::Time> expires = std::nullopt) {
    // With the clock at noon on 1 July 2024, the default expiry is noon on 8 July. A test that
    // needs an expired invitation passes a nearer time and moves the clock, or passes one already
    // past.
    auto inv = entity::NewInvitation(testsupport::UniqueName("id"), tenant, email, "Nuevo",
                                     entity::kStaffRoleTreasurer, "boss@x.com",
                                     expires.value_or(clock_->Now() + std::chrono::hours(24 * 7)));
    EXPECT_TRUE(inv);
    return *inv;
  }
  // Always for the fixture's address, with the role that Make puts into its invitations; only the
  // community varies.
  entity::Staff Member(const std::string& tenant) {
    return *entity::NewStaff(tenant, "Nuevo", email_, entity::kStaffRoleTreasurer);
  }
  // Reads around the repository, so looking at the status cannot set off a lazy expiry. Gives
  // "none" when there is no item and "?" when the item has no status text.
  std::string StoredStatus(const std::string& tenant = "") {
    auto item =
        testsupport::RawGet(store_, TenantPK(tenant.empty() ? tenant_ : tenant), "INVITE#" + email_);
    return item ? attr::GetS(*item, "status").value_or("?") : "none";
  }

  testsupport::Store store_;
  std::string tenant_;
  std::string email_;
  std::shared_ptr<testsupport::fake::FixedClock> clock_;
  // The same object the repository holds, so a hook or page limit set in the middle of a test
  // applies to its next call.
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<InvitationRepo> repo_;
  std::shared_ptr<StaffRepo> staff_;
};

// Follows one key through its life: pending refuses a second invitation, revoked gives way,
// accepted refuses while the membership exists and gives way once it has been deleted.
TEST_F(InvitationRepoTest, CreateReplacesOnlyRevokedExpiredOrAbandonedInvitations) {
  // Created with an upper-case address and looked up under the lower-case one, so the test fails
  // if the key keeps the caller's spelling.
  Invitation first = Make(tenant_, base::ToUpper(email_));
  ASSERT_TRUE(repo_->Create(base::Background(), first));
  auto stored = testsupport::RawGet(store_, TenantPK(tenant_), "INVITE#" + email_);
  ASSERT_TRUE(stored);
  // Comparing whole items also catches an attribute that Create adds to or drops from what the
  // builder produces.
  EXPECT_EQ(*stored, *InvitationToItem(first));

  const std::string kConflict = "dynamodb: conflict: invitation is already pending or accepted";
  auto pending = repo_->Create(base::Background(), Make(tenant_, email_));
  ASSERT_FALSE(pending);
  EXPECT_EQ(pending.error().Text(), kConflict);

  ASSERT_TRUE(repo_->Revoke(base::Background(), tenant_, email_));
  Invitation second = Make(tenant_, email_);
  ASSERT_TRUE(repo_->Create(base::Background(), second));
  // Both invitations share community, address and role, so the ID is what shows that the second
  // replaced the first.
  EXPECT_EQ((*testsupport::RawGet(store_, TenantPK(tenant_), "INVITE#" + email_))["invitationID"],
            attr::S(second.ID()));

  ASSERT_TRUE(repo_->Accept(base::Background(), tenant_, email_, Member(tenant_)));
  auto accepted = repo_->Create(base::Background(), Make(tenant_, email_));
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().Text(), kConflict);

  // Once the membership is gone, the person can be invited back.
  ASSERT_TRUE(staff_->Delete(base::Background(), tenant_, email_));
  Invitation third = Make(tenant_, email_);
  ASSERT_TRUE(repo_->Create(base::Background(), third));
  EXPECT_EQ(StoredStatus(), "pending");
  EXPECT_EQ((*testsupport::RawGet(store_, TenantPK(tenant_), "INVITE#" + email_))["invitationID"],
            attr::S(third.ID()));
}

// Pins the boundary and the place of lazy expiry: with an expiry of 13:00:00 the invitation is
// still pending at 13:00:00 and expired at 13:00:01, and the change reaches the table through Get.
TEST_F(InvitationRepoTest, LazyExpiryOnGet) {
  base::Time expiry = clock_->Now() + std::chrono::hours(1);
  ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, email_, expiry)));
  clock_->Set(expiry);
  auto at_expiry = repo_->Get(base::Background(), tenant_, email_);
  ASSERT_TRUE(at_expiry && *at_expiry);
  EXPECT_EQ((*at_expiry)->Status(), entity::kInvitationStatusPending);

  clock_->Set(expiry + std::chrono::seconds(1));
  // Listed by community: as stored, and it still blocks a new invitation.
  auto listed = repo_->ListByTenant(base::Background(), tenant_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Status(), entity::kInvitationStatusPending);
  // Create judges by the stored status alone. Nothing has recorded the expiry yet, so the item
  // still says "pending" and the new invitation is refused; after the Get below, the same call
  // succeeds.
  EXPECT_FALSE(repo_->Create(base::Background(), Make(tenant_, email_)));

  auto after = repo_->Get(base::Background(), tenant_, base::ToUpper(email_));
  ASSERT_TRUE(after && *after);
  EXPECT_EQ((*after)->Status(), entity::kInvitationStatusExpired);
  EXPECT_EQ(StoredStatus(), "expired");
  auto stored_as_is = repo_->FindByTenantAndEmail(base::Background(), tenant_, email_);
  EXPECT_EQ((*stored_as_is)->Status(), entity::kInvitationStatusExpired);

  auto accept = repo_->Accept(base::Background(), tenant_, email_, Member(tenant_));
  ASSERT_FALSE(accept);
  EXPECT_EQ(accept.error().Text(), "dynamodb: conflict: invitation is not pending");
  // The refused acceptance must leave the item as it was, or the Create that follows would be
  // tested against another status.
  EXPECT_EQ(StoredStatus(), "expired");
  ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, email_)));  // after a recorded expiry
}

// The hook runs inside Get, after the repository has read "pending" and before its "expired"
// reaches the table, which makes the race happen every time.
TEST_F(InvitationRepoTest, LazyExpiryNeverOverwritesAStatusChangedMeanwhile) {
  base::Time expiry = clock_->Now() + std::chrono::hours(1);
  ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, email_, expiry)));
  clock_->Set(expiry + std::chrono::hours(1));
  // The racing write goes to `inner`, the client behind the interceptor. It needs the #s
  // placeholder because "status" is a reserved word in DynamoDB expressions.
  client_->SetUpdateHook([&](const base::Context& ctx, const Json& request,
                             TableClient& inner) -> base::Result<Json> {
    // Someone accepts between our read and our write.
    auto raced =
        inner.UpdateItem(ctx, {{"TableName", store_.table},
                               {"Key", attr::Key(TenantPK(tenant_), "INVITE#" + email_)},
                               {"UpdateExpression", "SET #s = :a"},
                               {"ExpressionAttributeNames", {{"#s", "status"}}},
                               {"ExpressionAttributeValues", {{":a", attr::S("accepted")}}}});
    EXPECT_TRUE(raced);
    // The repository's own request goes out second and finds "accepted". It has to be conditional
    // on the status it read; an unconditional write would turn an accepted invitation into an
    // expired one.
    return inner.UpdateItem(ctx, request);
  });
  auto got = repo_->Get(base::Background(), tenant_, email_);
  ASSERT_TRUE(got && *got);
  // The caller gets "expired" although the table says "accepted": the copy in memory changes
  // whatever becomes of the write.
  EXPECT_EQ((*got)->Status(), entity::kInvitationStatusExpired);
  EXPECT_EQ(StoredStatus(), "accepted");
}

TEST_F(InvitationRepoTest, AcceptCreatesTheMembershipInOneStep) {
  auto missing = repo_->Accept(base::Background(), tenant_, email_, Member(tenant_));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error() == ErrEntityNotFound());

  ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, email_)));
  // A membership that already exists (inactive here) refuses the acceptance.
  entity::Staff existing = Member(tenant_);
  // Inactive on purpose: it is the existence of the membership item that refuses the acceptance,
  // not its status.
  existing.Deactivate();
  ASSERT_TRUE(staff_->Create(base::Background(), existing));
  auto refused = repo_->Accept(base::Background(), tenant_, email_, Member(tenant_));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(),
            "dynamodb: conflict: invitation already accepted or membership already exists");
  // The transaction writes both items or neither, so the refused membership leaves the invitation
  // pending and it can be accepted further down.
  EXPECT_EQ(StoredStatus(), "pending");
  ASSERT_TRUE(staff_->Delete(base::Background(), tenant_, email_));

  entity::Staff member = Member(tenant_);
  ASSERT_TRUE(repo_->Accept(base::Background(), tenant_, base::ToUpper(email_), member));
  EXPECT_EQ(StoredStatus(), "accepted");
  auto membership = testsupport::RawGet(store_, TenantPK(tenant_), "USER#" + email_);
  ASSERT_TRUE(membership);
  EXPECT_EQ(*membership, *StaffToItem(member));
  auto twice = repo_->Accept(base::Background(), tenant_, email_, member);
  ASSERT_FALSE(twice);
  // Here the membership exists as well, yet the answer names the invitation's status, so that
  // check comes before the one on the membership.
  EXPECT_EQ(twice.error().Text(), "dynamodb: conflict: invitation is not pending");
}

TEST_F(InvitationRepoTest, RevokeOnlyAPendingInvitation) {
  auto missing = repo_->Revoke(base::Background(), tenant_, email_);
  ASSERT_FALSE(missing);
  // Unlike Accept, which reports a missing invitation as not found, Revoke gives the same conflict
  // for a missing one as for one that is not pending.
  EXPECT_EQ(missing.error().Text(), "dynamodb: conflict: invitation is not pending");
  // An UpdateItem without a condition creates the item when the key is absent, so this makes sure
  // that a refused revocation leaves no stub behind.
  EXPECT_EQ(StoredStatus(), "none");

  // Stored pending past its expiry: still revoked (no lazy expiry here).
  ASSERT_TRUE(repo_->Create(base::Background(),
                            Make(tenant_, email_, clock_->Now() - std::chrono::hours(1))));
  ASSERT_TRUE(repo_->Revoke(base::Background(), tenant_, base::ToUpper(email_)));
  EXPECT_EQ(StoredStatus(), "revoked");
  EXPECT_FALSE(repo_->Revoke(base::Background(), tenant_, email_));
}

// Every write the invitation in place refuses, whether the table's condition
// or the stored invitation's status refuses it, reads as refused (its caller
// decides by that alone), in the words it has always had.
TEST_F(InvitationRepoTest, EveryRefusalReadsAsRefused) {
  const std::string kPendingOrAccepted = "dynamodb: conflict: invitation is already pending or accepted";
  const std::string kNotPending = "dynamodb: conflict: invitation is not pending";
  // An ASSERT inside this lambda leaves only the lambda, so the remaining cases still run; `what`
  // tells which one failed. The fate, the text and the error type are checked together because
  // callers may depend on any of them.
  auto expect_refused = [](const base::Status& st, const std::string& text, const char* what) {
    ASSERT_FALSE(st) << what;
    EXPECT_EQ(repository::FateOf(st.error()), repository::WriteFate::kRefused) << what;
    EXPECT_EQ(st.error().Text(), text) << what;
    EXPECT_NE(base::As<repository::ConflictError>(st.error()), nullptr) << what;
  };
  expect_refused(repo_->Revoke(base::Background(), tenant_, email_), kNotPending, "revoke of none");
  ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_, email_)));
  expect_refused(repo_->Create(base::Background(), Make(tenant_, email_)), kPendingOrAccepted,
                 "create over a pending one");

  entity::Staff existing = Member(tenant_);
  existing.Deactivate();
  ASSERT_TRUE(staff_->Create(base::Background(), existing));
  expect_refused(repo_->Accept(base::Background(), tenant_, email_, Member(tenant_)),
                 "dynamodb: conflict: invitation already accepted or membership already exists",
                 "accept beside a membership");
  // Clears the obstacle, so that the next acceptance succeeds and leaves both an accepted
  // invitation and a membership for the last three refusals.
  ASSERT_TRUE(staff_->Delete(base::Background(), tenant_, email_));

  ASSERT_TRUE(repo_->Accept(base::Background(), tenant_, email_, Member(tenant_)));
  expect_refused(repo_->Accept(base::Background(), tenant_, email_, Member(tenant_)), kNotPending,
                 "accept of an accepted one");
  expect_refused(repo_->Create(base::Background(), Make(tenant_, email_)), kPendingOrAccepted,
                 "create over an accepted one of a member");
  expect_refused(repo_->Revoke(base::Background(), tenant_, email_), kNotPending, "revoke of an accepted one");
}

// Created in the order b, a, c and expected as a, b, c. The revoked one in c shows that expiry
// touches pending invitations only, even when the others are past the same time.
TEST_F(InvitationRepoTest, ListByEmailFollowsEveryPageWithLazyExpiry) {
  base::Time soon = clock_->Now() + std::chrono::hours(1);
  for (const char* suffix : {"b", "a", "c"}) {
    ASSERT_TRUE(repo_->Create(base::Background(), Make(tenant_ + suffix, email_, soon)));
  }
  ASSERT_TRUE(repo_->Revoke(base::Background(), tenant_ + "c", email_));
  clock_->Set(soon + std::chrono::seconds(5));
  // One item per page forces a follow-up query for each further invitation; code that read just
  // the first page would return one of the three.
  client_->SetQueryPageLimit(1);
  auto list = repo_->ListByEmail(base::Background(), base::ToUpper(email_));
  ASSERT_TRUE(list) << list.error().Text();
  ASSERT_EQ(list->size(), 3u);
  EXPECT_EQ((*list)[0].TenantID(), tenant_ + "a");
  EXPECT_EQ((*list)[0].Status(), entity::kInvitationStatusExpired);
  EXPECT_EQ((*list)[1].Status(), entity::kInvitationStatusExpired);
  EXPECT_EQ((*list)[2].Status(), entity::kInvitationStatusRevoked);
  EXPECT_EQ(StoredStatus(tenant_ + "a"), "expired");
  EXPECT_EQ(StoredStatus(tenant_ + "c"), "revoked");
  // At least three, not exactly three: DynamoDB may hand out a continuation key after the last
  // item, which costs one more, empty query.
  EXPECT_GE(client_->Count("Query"), 3);

  auto none = repo_->ListByEmail(base::Background(), "nadie-" + email_);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
