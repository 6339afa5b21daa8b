#pragma once
// The fixture of the sign-in road's tests: the user pool's sign-in answers and
// the credentials exchange as test doubles (they are driven through every
// refusal), a session store of the test's own holding an earlier user's
// session when asked, and memberships on the local services' table.
// Test-only.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "internal/application/auth/sign_in.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/testsupport/fake/sign_in.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::testsupport {

class SignInFixture : public ::testing::Test {
 protected:
  static application::ports::AuthenticationResult Tokens(const std::string& id = "ID",
                                                         const std::string& access = "ACCESS") {
    application::ports::AuthenticationResult tokens;
    tokens.access_token = access;
    tokens.id_token = id;
    tokens.expires_in = 3600;
    return tokens;
  }

  // Memberships on the local services (false without them).
  bool OpenStore() {
    if (!LoadServicesEnv()) return false;
    auto store = OpenTestStore();
    if (!store) return false;
    s_ = *store;
    return true;
  }

  void AddMember(const std::string& tenant, const std::string& email, const domain::entity::StaffRole& role,
                 bool active = true) {
    auto m = domain::entity::NewStaff(tenant, "Ana Admin", email, role);
    ASSERT_TRUE(m);
    if (!active) m->Deactivate();
    ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  }

  // The sign-in road on the doubles and the session store; with the open
  // store's memberships, version record and invitations when `with_store`.
  std::shared_ptr<application::auth::SignIn> SignInRoad(bool with_store = true) {
    application::auth::SignInDeps d{.login = pool_, .refresher = refresher_, .session = session_};
    if (with_store && s_.staff) {
      d.staff_repo = s_.staff;
      d.recorder = application::staff::NewRecordStaffVersion(s_.staff);
      d.accept_invitation_on_first_login =
          application::invitation::NewAcceptInvitationOnFirstLogin(s_.invitations, s_.staff, nullptr);
    }
    return application::auth::NewSignIn(std::move(d));
  }

  // An earlier user's session (another window or tab), which a sign-in that
  // fails or is refused leaves as it is and one that succeeds replaces whole.
  void EarlierUser() { session_->SignIn("OLD-ID", "OLD-ACCESS", "old-tenant"); }
  void ExpectEarlierUserKept() {
    EXPECT_EQ(session_->GetToken(), "OLD-ID");
    EXPECT_EQ(session_->GetAccessToken(), "OLD-ACCESS");
    EXPECT_EQ(session_->GetActiveTenant(), "old-tenant");
    EXPECT_EQ(session_->EndOf("OLD-ID"), application::ports::TokenEnd::kNone);
  }
  void ExpectSessionEmpty() {
    EXPECT_EQ(session_->GetToken(), "");
    EXPECT_EQ(session_->GetAccessToken(), "");
    EXPECT_EQ(session_->GetActiveTenant(), "");
  }

  base::Context ctx_;
  TestStore s_;
  std::shared_ptr<fake::SignInPool> pool_ = std::make_shared<fake::SignInPool>();
  std::shared_ptr<fake::CredentialsRefresher> refresher_ = std::make_shared<fake::CredentialsRefresher>();
  std::shared_ptr<application::ports::SessionStore> session_ = std::make_shared<application::ports::SessionStore>();
};

}  // namespace tolvia::testsupport
