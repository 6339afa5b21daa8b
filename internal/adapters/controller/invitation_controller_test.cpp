// InvitationController with its real use cases on the local services' table;
// the user pool and the e-mail sender are test doubles.

#include "internal/adapters/controller/invitation_controller.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/signin.hpp"
#include "internal/adapters/mapper/invitation_mapper.hpp"
#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/base/log.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace inv = application::invitation;
using base::Json;
using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
using testsupport::ErrorText;
using testsupport::UniqueEmail;

// Gives each test one community, "Jardines", with a stored administrator, plus a fake user pool
// and e-mail sender. Controllers built within a test share these, so what one creates another can
// read.
class InvitationControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    // Dereferenced only after the assertion, because a store that failed to open holds no value.
    s_ = *store;
    pool_ = std::make_shared<testsupport::fake::UserPool>();
    sender_ = std::make_shared<testsupport::fake::EmailSender>();
    tenant_ = AddTenant(s_, "Jardines");
    admin_email_ = UniqueEmail("admin");
    admin_ = *domain::entity::NewStaff(tenant_, "Admin", admin_email_, kStaffRoleAdmin);
    ASSERT_TRUE(s_.staff->Create(ctx_, admin_));
  }

  // Builds a controller on the real use cases. The two wrappers decide who the caller is and which
  // side is open to them; with_sender=false leaves the create use case without a sender, which is
  // how tests provoke an unsent e-mail.
  std::shared_ptr<InvitationController> Controller(bool with_sender, std::shared_ptr<testsupport::fake::MemberWrapper> auth,
                                                   std::shared_ptr<testsupport::fake::MemberWrapper> admin_auth,
                                                   base::Zone zone = nullptr) {
    InvitationUseCases uc;
    uc.list_my_invitations = std::make_shared<inv::ListMyInvitations>(s_.invitations);
    uc.accept_invitation = std::make_shared<inv::AcceptInvitation>(s_.invitations, s_.staff, pool_);
    uc.revoke_invitation = std::make_shared<inv::RevokeInvitation>(s_.invitations);
    uc.list_tenant_invitations = std::make_shared<inv::ListInvitationsByTenant>(s_.invitations);
    // The same fake pool fills two separate parameters of the create use case.
    uc.create_invitation = inv::NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, pool_, pool_,
                                                    with_sender ? sender_ : nullptr, s_.clock);
    return std::make_shared<InvitationController>(std::move(uc), s_.tenants, std::move(auth), std::move(admin_auth),
                                                  nullptr, zone);
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<testsupport::fake::UserPool> pool_;
  std::shared_ptr<testsupport::fake::EmailSender> sender_;
  std::string tenant_, admin_email_;
  // Placeholder value that lets the member exist before SetUp assigns the real administrator.
  domain::entity::Staff admin_ = *domain::entity::NewStaff("x", "x", "x@example.com", kStaffRoleAdmin);
};

// Covers the partial success: the invitee already has a staff record in another community, so the
// invitation stands without the e-mail and the answer carries a warning.
TEST_F(InvitationControllerTest, AnInvitationWhoseNoticeWasNotSentSucceedsWithTheWarning) {
  const std::string other = AddTenant(s_, "Otra");
  const std::string email = UniqueEmail("existing");
  ASSERT_TRUE(s_.staff->Create(ctx_, *domain::entity::NewStaff(other, "Tesorera", email, kStaffRoleTreasurer)));
  // Has to be in place before the call, or the error line checked below would not be captured.
  base::log::ScopedCapture capture;

  auto c = Controller(/*with_sender=*/false, testsupport::fake::AdmitAs(admin_), testsupport::fake::AdmitAs(admin_));
  auto res = c->CreateInvitation(Json{{"token", "t"}, {"email", email}, {"role", "treasurer"}, {"name", "Tesorera"}}.dump());
  ASSERT_TRUE(res) << ErrorText(res);
  EXPECT_EQ((*res)["email"], email);
  EXPECT_EQ((*res)["name"], "Tesorera");
  EXPECT_EQ((*res)["role"], "treasurer");
  EXPECT_EQ((*res)["status"], "pending");
  // The request names no inviter; the address comes from the caller admitted by the wrapper.
  EXPECT_EQ((*res)["invitedBy"], admin_email_);
  EXPECT_EQ((*res)["warning"], kInvitationEmailWarning);
  auto logged = capture.sink().Find("invitation notification email failed");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Get("email"), email);

  // With a sender there is no warning key at all.
  const std::string second = UniqueEmail("existing2");
  // Also an existing person, so the sender is the difference that matters between this call and
  // the first.
  ASSERT_TRUE(s_.staff->Create(ctx_, *domain::entity::NewStaff(other, "Otro", second, kStaffRoleTreasurer)));
  auto sent = Controller(true, testsupport::fake::AdmitAs(admin_), testsupport::fake::AdmitAs(admin_))
                  ->CreateInvitation(Json{{"email", second}, {"role", "admin"}, {"name", ""}}.dump());
  ASSERT_TRUE(sent) << ErrorText(sent);
  EXPECT_FALSE(sent->contains("warning"));
}

// A new person's invitation whose e-mail cannot be sent is a failure, never a
// success with a warning.
TEST_F(InvitationControllerTest, ANewPersonWithoutTheEmailIsAFailure) {
  auto c = Controller(/*with_sender=*/false, testsupport::fake::AdmitAs(admin_), testsupport::fake::AdmitAs(admin_));
  const std::string email = UniqueEmail("new");
  auto res = c->CreateInvitation(Json{{"email", email}, {"role", "treasurer"}, {"name", "Nueva"}}.dump());
  ASSERT_FALSE(res);
  // This person has no staff record anywhere, so the e-mail that could not go out is the one with
  // the temporary password, and the error says so.
  EXPECT_TRUE(base::Is(res.error(), inv::ErrTemporaryPasswordNotSent()));
  // The empty list shows that the failed call left no invitation behind.
  auto list = c->ListTenantInvitations("{}");
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (Json{{"invitations", Json::array()}}));
}

// The ordinary wrapper admits a treasurer while the administrators' one refuses. The three
// community calls must fail and the member's own list must work, which proves each handler uses
// the right wrapper.
TEST_F(InvitationControllerTest, AdministratorsWrapperGuardsTheCommunitySide) {
  auto treasurer = *domain::entity::NewStaff(tenant_, "Teso", UniqueEmail("teso"), kStaffRoleTreasurer);
  auto c = Controller(true, testsupport::fake::AdmitAs(treasurer), testsupport::fake::Refusing());
  EXPECT_EQ(ErrorText(c->CreateInvitation(R"({"email":"a@example.com","role":"admin"})")), "forbidden");
  EXPECT_EQ(ErrorText(c->ListTenantInvitations("{}")), "forbidden");
  EXPECT_EQ(ErrorText(c->RevokeInvitation(R"({"email":"a@example.com"})")), "forbidden");
  auto mine = c->ListMyInvitations("{}");
  ASSERT_TRUE(mine) << ErrorText(mine);
  EXPECT_EQ(*mine, (Json{{"invitations", Json::array()}}));
}

// Follows one invitee through listing, accepting and declining, then repeats an action to check
// the refusals. The steps depend on each other: each changes the status that later ones read.
TEST_F(InvitationControllerTest, TheInviteeSeesOnlyPendingInvitationsAndActsOnTheirOwnAddress) {
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  const std::string home = AddTenant(s_, "Hogar");
  const std::string email = UniqueEmail("invitee");
  auto invitee = *domain::entity::NewStaff(home, "Invitada", email, kStaffRoleTreasurer);
  ASSERT_TRUE(s_.staff->Create(ctx_, invitee));

  // Three communities invite her; one invitation is revoked.
  const std::string other = AddTenant(s_, "Segunda");
  const std::string revoked = AddTenant(s_, "Tercera");
  // Makes an administrator of any community without storing one, since the wrapper supplies the
  // caller directly. The shared address lets the loop below expect the same inviter everywhere.
  auto as_admin_of = [&](const std::string& tenant) {
    auto a = *domain::entity::NewStaff(tenant, "Admin", admin_email_, kStaffRoleAdmin);
    return Controller(true, testsupport::fake::AdmitAs(a), testsupport::fake::AdmitAs(a), *zone);
  };
  for (const auto& t : {tenant_, other, revoked}) {
    ASSERT_TRUE(as_admin_of(t)->CreateInvitation(Json{{"email", email}, {"role", "admin"}}.dump()));
  }
  ASSERT_TRUE(as_admin_of(revoked)->RevokeInvitation(Json{{"email", email}}.dump()));

  // The administrators' wrapper refuses here, so every call through this controller has to succeed
  // on the ordinary one.
  auto c = Controller(true, testsupport::fake::AdmitAs(invitee), testsupport::fake::Refusing(), *zone);
  auto mine = c->ListMyInvitations("{}");
  ASSERT_TRUE(mine) << ErrorText(mine);
  // Three invitations less the revoked one leaves two.
  ASSERT_EQ((*mine)["invitations"].size(), 2u);
  for (const auto& i : (*mine)["invitations"]) {
    EXPECT_EQ(i["status"], "pending");
    EXPECT_NE(i["tenantId"], revoked);
    EXPECT_EQ(i["invitedBy"], admin_email_);
    if (i["tenantId"] == tenant_) {
      EXPECT_EQ(i["tenantName"], "Jardines");
    }
    // Seven days after the call, in the configured zone's offset.
    const std::string expires = i["expiresAt"];
    // The use case was given the same clock, so the expected text can be computed from it: 24 × 7
    // = 168 hours ahead.
    EXPECT_EQ(expires, base::FormatRFC3339(s_.clock->Now() + std::chrono::hours(24 * 7), *zone));
    // The offset is the last six characters. Panama keeps no daylight saving time, so it is -05:00
    // whatever the date of the run.
    EXPECT_EQ(expires.substr(expires.size() - 6), "-05:00");
  }

  // The community side lists every status.
  auto all = as_admin_of(revoked)->ListTenantInvitations("{}");
  ASSERT_TRUE(all);
  ASSERT_EQ((*all)["invitations"].size(), 1u);
  // Revoking changes the status and keeps the record, so the community can still see it.
  EXPECT_EQ((*all)["invitations"][0]["status"], "revoked");

  // The foreign address in the body must be ignored: the lookup below finds the new member under
  // the invitee's own e-mail.
  EXPECT_EQ(*c->AcceptInvitation(Json{{"tenantId", tenant_}, {"email", "someone-else@example.com"}}.dump()),
            (Json{{"success", true}}));
  auto joined = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(joined && joined->has_value());
  // The invitation was created without a name, so this one can only come from the person's
  // existing details.
  EXPECT_EQ((*joined)->Name(), "Invitada");

  EXPECT_EQ(*c->DeclineInvitation(Json{{"tenantId", other}}.dump()), (Json{{"success", true}}));
  // One invitation was accepted and the other declined, so nothing pending remains to list.
  mine = c->ListMyInvitations("{}");
  ASSERT_TRUE(mine);
  EXPECT_EQ((*mine)["invitations"], Json::array());

  // A community that never invited her gives not found, whereas an invitation already dealt with
  // gives a conflict below.
  auto none = c->AcceptInvitation(Json{{"tenantId", AddTenant(s_, "Ninguna")}}.dump());
  EXPECT_EQ(ErrorText(none), "invitation: not found");
  EXPECT_EQ(none.error().Code(), base::ErrorCode::kNotFound);
  // Declining twice is not silently accepted: the first call ended the pending status that the
  // second one needs.
  auto declined = c->DeclineInvitation(Json{{"tenantId", other}}.dump());
  EXPECT_EQ(ErrorText(declined), "dynamodb: conflict: invitation is not pending");
  EXPECT_EQ(declined.error().Code(), base::ErrorCode::kConflict);
}

// Checks that text, code and field of a refusal reach the caller as they were raised, since a
// client may rely on any of the three.
TEST_F(InvitationControllerTest, UseCaseRefusalsPassUnchanged) {
  auto c = Controller(true, testsupport::fake::AdmitAs(admin_), testsupport::fake::AdmitAs(admin_));
  struct Case {
    std::string name;
    base::Result<Json> got;
    std::string text;
    base::ErrorCode code;
    std::string field;
  };
  // The calls run while this list is being built, so the loop only inspects finished results.
  // "Admin" is refused because role names are case-sensitive, and the long name has 11 × 1024 =
  // 11264 bytes against a limit of 10 KB.
  const std::vector<Case> cases = {
      {"an active member", c->CreateInvitation(Json{{"email", admin_email_}, {"role", "treasurer"}}.dump()),
       "invitation: email is already an active member of this community", base::ErrorCode::kConflict, "email"},
      {"unknown role", c->CreateInvitation(Json{{"email", UniqueEmail("r")}, {"role", "Admin"}}.dump()),
       "invitation: invalid staff role", base::ErrorCode::kValidation, "role"},
      {"long name",
       c->CreateInvitation(
           Json{{"email", UniqueEmail("n")}, {"role", "admin"}, {"name", std::string(11 * 1024, 'n')}}.dump()),
       "El campo «Nombre» supera el tamaño máximo de 10 KB.", base::ErrorCode::kValidation, "name"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(ErrorText(k.got), k.text);
    // Stops the test before error() is read from a result that succeeded.
    ASSERT_FALSE(k.got);
    EXPECT_EQ(k.got.error().Code(), k.code);
    EXPECT_EQ(k.got.error().Field(), k.field);
  }
  EXPECT_EQ(ErrorText(c->CreateInvitation("not json")).empty(), false);

  // No use cases and no tenant repository, but wrappers that admit the caller, so the call gets as
  // far as the handler's own check.
  InvitationController unwired({}, nullptr, testsupport::fake::AdmitAs(admin_), testsupport::fake::AdmitAs(admin_));
  EXPECT_EQ(ErrorText(unwired.ListMyInvitations("{}")), "invitations not configured");
}

TEST(InvitationMapperTest, ExpiryTextAndPendingFilter) {
  auto zone = base::LoadZone("America/Panama");
  ASSERT_TRUE(zone);
  // The fraction is there to show that it is dropped, not rounded: 45.750 seconds become 45. In
  // Panama, five hours behind, 17:30:45 is written as 12:30:45.
  auto expires = base::ParseRFC3339("2026-12-21T17:30:45.750Z");
  ASSERT_TRUE(expires);
  auto pending = domain::entity::ReconstructInvitation("1", "t1", *domain::vo::NewEmail("a@example.com"), "Ana",
                                                        kStaffRoleAdmin, domain::entity::kInvitationStatusPending,
                                                        "b@example.com", *expires, *expires);
  auto accepted = domain::entity::ReconstructInvitation("2", "t2", *domain::vo::NewEmail("a@example.com"), "Ana",
                                                         kStaffRoleAdmin, domain::entity::kInvitationStatusAccepted,
                                                         "b@example.com", *expires, *expires);
  EXPECT_EQ(mapper::ToTenantInvitationResponse(pending).expires_at, "2026-12-21T17:30:45Z");
  EXPECT_EQ(mapper::ToTenantInvitationResponse(pending, *zone).expires_at, "2026-12-21T12:30:45-05:00");

  // Counts name lookups. Of the two invitations only the pending one may trigger a lookup, so the
  // accepted one must be filtered out before the resolver is called.
  int asked = 0;
  auto mine = mapper::ToMyInvitationList({pending, accepted}, [&](const std::string& id) {
    ++asked;
    return "Nombre " + id;
  });
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].tenant_name, "Nombre t1");
  EXPECT_EQ(asked, 1);
  // An empty answer still has its "invitations" key with an empty array, so clients can iterate
  // without a null check.
  EXPECT_EQ(dto::ToJson(dto::ListMyInvitationsResponse{}), (Json{{"invitations", Json::array()}}));
}

}  // namespace
}  // namespace tolvia::adapters::controller
