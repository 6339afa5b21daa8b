// Staff use cases on the local services' table, with the user pool and the
// e-mail sender as test doubles.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/staff_repo.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/staff/errors.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/base/text.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::staff {
namespace {

using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using domain::entity::Staff;
using domain::entity::StaffRole;
using testsupport::AddTenant;
namespace fake = testsupport::fake;
using testsupport::UniqueEmail;

class StaffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    pool_ = std::make_shared<fake::UserPool>();
    sender_ = std::make_shared<fake::EmailSender>();
    tenant_ = AddTenant(s_, "Villa Sol");
  }

  std::string AddMember(const std::string& tenant, const std::string& name, const StaffRole& role,
                        bool active = true, std::string email = "") {
    if (email.empty()) email = UniqueEmail("member");
    auto m = domain::entity::NewStaff(tenant, name, email, role);
    EXPECT_TRUE(m);
    if (!active) m->Deactivate();
    EXPECT_TRUE(s_.staff->Create(ctx_, *m));
    pool_->accounts[email].groups.insert(role.String());
    return email;
  }

  std::optional<Staff> Member(const std::string& tenant, const std::string& email) {
    auto found = s_.staff->FindByTenantAndEmail(ctx_, tenant, email);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  bool Called(const std::string& call) const {
    return std::find(pool_->calls.begin(), pool_->calls.end(), call) != pool_->calls.end();
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<fake::UserPool> pool_;
  std::shared_ptr<fake::EmailSender> sender_;
  std::string tenant_;
};

TEST_F(StaffTest, CreateMakesTheAccountAndMailsItsTemporaryPassword) {
  const std::string email = UniqueEmail("Nueva");
  auto uc = NewCreateStaff(s_.staff, s_.tenants, pool_, pool_, sender_, s_.notifications);
  auto member = uc->Execute(ctx_, {tenant_, "Nueva Persona", base::ToUpper(email), "treasurer"});
  ASSERT_TRUE(member) << member.error().Text();
  EXPECT_EQ(member->member.Email(), base::ToLower(email));
  EXPECT_EQ(member->member.Status().String(), "active");
  EXPECT_FALSE(member->email_warning);
  ASSERT_TRUE(Member(tenant_, email));
  ASSERT_TRUE(pool_->Has(email));
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "welcome");
  EXPECT_EQ(sender_->sent[0].tenant_name, "Villa Sol");
  EXPECT_EQ(sender_->sent[0].password, pool_->accounts[base::ToLower(email)].password);
  EXPECT_EQ(sender_->sent[0].password.size(), 16u);
}

TEST_F(StaffTest, CreateRefusals) {
  const std::string other = AddTenant(s_, "Otra");
  const std::string elsewhere = AddMember(other, "Ya Miembro", kStaffRoleAdmin);
  struct Case {
    const char* name;
    CreateStaffInput in;
    const char* text;
  };
  const Case cases[] = {
      {"bad role", {tenant_, "N", UniqueEmail("r"), "Admin"}, "invalid staff role"},
      {"bad address", {tenant_, "N", "no-at-sign", "admin"}, "invalid email format"},
      {"empty name", {tenant_, "", UniqueEmail("n"), "admin"}, "staff name cannot be empty"},
      {"member elsewhere", {tenant_, "N", elsewhere, "admin"}, "email already exists"},
  };
  auto uc = NewCreateStaff(s_.staff, s_.tenants, pool_, pool_, sender_, s_.notifications);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto member = uc->Execute(ctx_, c.in);
    ASSERT_FALSE(member);
    EXPECT_EQ(member.error().Text(), c.text);
  }
  EXPECT_TRUE(pool_->calls.empty());
  auto nameless = uc->Execute(ctx_, {tenant_, "", UniqueEmail("n"), "admin"});
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(nameless.error().Field(), "name");
  auto no_creator = NewCreateStaff(s_.staff, s_.tenants, nullptr, nullptr, sender_, nullptr)
                        ->Execute(ctx_, {tenant_, "N", UniqueEmail("c"), "admin"});
  ASSERT_FALSE(no_creator);
  EXPECT_EQ(no_creator.error().Text(), "user creator not configured");
}

// The temporary password reaches the person only in the welcome e-mail; when it
// cannot be sent, or the membership cannot be stored, nothing is left behind.
// A membership whose write the store could not confirm keeps its account, so
// that the two never part (the membership is stored here, as a write landing
// after the call gave up would be), and a password reset finishes it.
TEST_F(StaffTest, CreateTakesEverythingBackWhenItCannotComplete) {
  struct Case {
    const char* name;
    bool with_sender;
    bool send_fails;
    bool store_fails;
    bool account_made;
    bool stored_unconfirmed = false;
  };
  const Case cases[] = {
      {"no sender", false, false, false, false},
      {"send fails", true, true, false, true},
      {"store fails", true, false, true, true},
      {"store stored it but could not confirm", true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("undo");
    pool_->calls.clear();
    sender_->fail_with = c.send_fails ? base::Error::New("sqs: down") : base::Error{};
    std::shared_ptr<domain::repository::StaffRepository> repo = s_.staff;
    if (c.store_fails) {
      auto failing = std::make_shared<fake::SeamStaffRepo>(s_.staff);
      failing->fail_create = true;
      failing->create_stored = c.stored_unconfirmed;
      repo = failing;
    }
    auto uc = NewCreateStaff(repo, s_.tenants, pool_, pool_, c.with_sender ? sender_ : nullptr, s_.notifications);
    auto member = uc->Execute(ctx_, {tenant_, "Deshecho", email, "admin"});
    ASSERT_FALSE(member);
    if (c.store_fails) {
      EXPECT_EQ(member.error().Text(),
                c.stored_unconfirmed ? "staff create failed: boom; outcome unknown" : "staff create failed: boom");
    } else {
      EXPECT_TRUE(base::Is(member.error(), ErrWelcomeEmailNotSent())) << member.error().Text();
    }
    EXPECT_EQ(Called("create:" + email), c.account_made);
    EXPECT_EQ(pool_->Has(email), c.stored_unconfirmed);
    EXPECT_EQ(Member(tenant_, email).has_value(), c.stored_unconfirmed);
    if (c.stored_unconfirmed) {
      EXPECT_TRUE(sender_->sent.empty() || sender_->sent.back().to != email) << "no welcome for an unconfirmed member";
      // A password reset finishes the member: the account gets a password
      // that the reset e-mail carries.
      auto reset = NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_, pool_, pool_)->Execute(ctx_, {tenant_, email});
      ASSERT_TRUE(reset) << reset.error().Text();
      ASSERT_FALSE(sender_->sent.empty());
      EXPECT_EQ(sender_->sent.back().kind, "password-reset");
      EXPECT_EQ(sender_->sent.back().password, pool_->accounts[base::ToLower(email)].password);
    }
  }
}

// A membership whose account is gone (a create whose membership landed after
// the call had taken its account back): the reset makes the account, in the
// primary membership's community and group, with the e-mailed password.
TEST_F(StaffTest, ResetMakesTheMissingAccountOfAMembership) {
  const std::string email = base::ToLower(UniqueEmail("orphaned"));
  auto m = domain::entity::NewStaff(tenant_, "Sin Cuenta", email, kStaffRoleTreasurer);
  ASSERT_TRUE(m);
  ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  ASSERT_FALSE(pool_->Has(email));
  auto without_creator = NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_, pool_)->Execute(ctx_, {tenant_, email});
  EXPECT_FALSE(without_creator);
  auto reset = NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_, pool_, pool_)->Execute(ctx_, {tenant_, email});
  ASSERT_TRUE(reset) << reset.error().Text();
  ASSERT_TRUE(pool_->Has(email));
  const auto& account = pool_->accounts[email];
  EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
  EXPECT_EQ(account.tenant_attribute, tenant_);
  EXPECT_FALSE(account.permanent);
  ASSERT_FALSE(sender_->sent.empty());
  EXPECT_EQ(sender_->sent.back().kind, "password-reset");
  EXPECT_EQ(sender_->sent.back().password, account.password);
}

// Whatever CreateUser answered, the pool is asked what it holds: an account
// made without its group (the group step failed, or the answer was lost) or
// one this community's earlier attempt left that never signed in is
// completed, with a new temporary password that the one welcome e-mail
// carries; one that cannot be completed is taken back; an account of anyone
// else (signed in, made for another community, held by another community's
// pending invitation) is never touched.
TEST_F(StaffTest, CreateCompletesOrTakesBackWhatThePoolHolds) {
  const std::string other = AddTenant(s_, "Otra Comunidad");
  struct Case {
    const char* name;
    bool account_left;      // an account without membership exists before
    bool signed_in;         // ... and its person has signed in
    std::string attribute;  // ... its community (empty: this one)
    bool invited_elsewhere;  // ... and another community's invitation is pending
    bool after_create;      // CreateUser made the account, then failed
    bool take_over_fails;
    bool completed;
  };
  const Case cases[] = {
      {"group step failed after the account was made", false, false, "", false, true, false, true},
      {"an account this community's earlier attempt left", true, false, "", false, false, false, true},
      {"completing the account fails", false, false, "", false, true, true, false},
      {"an account whose person signed in", true, true, "", false, false, false, false},
      {"an account made for another community", true, false, other, false, false, false, false},
      {"an account another community's invitation holds", true, false, "", true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = base::ToLower(UniqueEmail("pool"));
    pool_->fail_after_create = c.after_create ? base::Error::New("add cognito user to group: InternalFailure") : base::Error{};
    pool_->fail_take_over = c.take_over_fails ? base::Error::New("cognito set tenant attribute: boom") : base::Error{};
    if (c.account_left) {
      pool_->accounts[email] =
          fake::UserPool::Account{"viejo", c.signed_in, {"admin"}, c.attribute.empty() ? tenant_ : c.attribute};
    }
    if (c.invited_elsewhere) {
      auto inv = domain::entity::NewInvitation(testsupport::UniqueName("inv"), other, email, "", kStaffRoleAdmin,
                                               "jefa@example.com", s_.clock->Now() + std::chrono::hours(24));
      ASSERT_TRUE(inv);
      ASSERT_TRUE(s_.invitations->Create(ctx_, *inv));
    }
    const std::size_t mails = sender_->sent.size();
    auto member = NewCreateStaff(s_.staff, s_.tenants, pool_, pool_, sender_, s_.notifications, s_.invitations)
                      ->Execute(ctx_, {tenant_, "Nueva", email, "treasurer"});
    pool_->fail_after_create = {};
    pool_->fail_take_over = {};
    if (c.completed) {
      ASSERT_TRUE(member) << member.error().Text();
      ASSERT_TRUE(Member(tenant_, email));
      ASSERT_TRUE(pool_->Has(email));
      const auto& account = pool_->accounts[email];
      EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
      EXPECT_EQ(account.tenant_attribute, tenant_);
      ASSERT_EQ(sender_->sent.size(), mails + 1);
      EXPECT_EQ(sender_->sent.back().kind, "welcome");
      EXPECT_EQ(sender_->sent.back().password, account.password);
      EXPECT_NE(account.password, "viejo");
      continue;
    }
    ASSERT_FALSE(member);
    EXPECT_FALSE(Member(tenant_, email));
    EXPECT_EQ(sender_->sent.size(), mails);
    if (c.account_left) {
      EXPECT_TRUE(base::Is(member.error(), ErrEmailExists())) << member.error().Text();
      const auto& account = pool_->accounts[email];
      EXPECT_EQ(account.password, "viejo") << "never taken over";
      EXPECT_EQ(account.groups, std::set<std::string>{"admin"});
      EXPECT_EQ(account.tenant_attribute, c.attribute.empty() ? tenant_ : c.attribute);
    } else {
      EXPECT_TRUE(base::Is(member.error(), ErrAccountNotCreated())) << member.error().Text();
      EXPECT_FALSE(pool_->Has(email)) << "an account that cannot be completed is taken back";
    }
  }
}

// A welcome e-mail handed to the queue whose answer was lost may be on its
// way: the member stands. One the queue refused takes the member back, and
// when the membership cannot be removed the caller is told both stay.
TEST_F(StaffTest, CreateSaysWhatIsHeldAfterTheWelcomeEmail) {
  {
    SCOPED_TRACE("e-mail unconfirmed");
    const std::string email = UniqueEmail("unconfirmed");
    sender_->fail_with = base::Error::WithDetail("sqs: send message: connection closed without an answer",
                                                 std::make_shared<ports::DeliveryUnknown>());
    auto member = NewCreateStaff(s_.staff, s_.tenants, pool_, pool_, sender_, s_.notifications)
                      ->Execute(ctx_, {tenant_, "Quizás", email, "treasurer"});
    ASSERT_TRUE(member) << member.error().Text();
    EXPECT_TRUE(Member(tenant_, email));
    EXPECT_TRUE(pool_->Has(email));
    // The administrator is told the e-mail is unconfirmed and how to send a
    // new password.
    EXPECT_TRUE(base::Is(member->email_warning, ErrWelcomeEmailUnconfirmed())) << member->email_warning.Text();
    EXPECT_TRUE(base::Contains(ErrWelcomeEmailUnconfirmed().Text(), "restablezca su contraseña"));
  }
  {
    SCOPED_TRACE("e-mail refused, membership cannot be removed");
    const std::string email = UniqueEmail("kept");
    sender_->fail_with = base::Error::New("sqs: send message: queue refused");
    auto repo = std::make_shared<fake::SeamStaffRepo>(s_.staff);
    repo->fail_delete = true;
    auto member = NewCreateStaff(repo, s_.tenants, pool_, pool_, sender_, s_.notifications)
                      ->Execute(ctx_, {tenant_, "Queda", email, "treasurer"});
    ASSERT_FALSE(member);
    EXPECT_TRUE(base::Is(member.error(), ErrWelcomeEmailNotSentMemberKept())) << member.error().Text();
    EXPECT_TRUE(Member(tenant_, email));
    EXPECT_TRUE(pool_->Has(email)) << "the account stays with its membership";
  }
  sender_->fail_with = {};
}

// The store's refusals reach the caller in the use cases' own terms: a
// conflict on the membership's create is the address already taken (about
// "email"), a membership gone by the time it is deleted is "staff not found".
TEST_F(StaffTest, StoreRefusalsAreTheUseCasesOwn) {
  auto conflicting = std::make_shared<fake::SeamStaffRepo>(s_.staff);
  conflicting->conflict_on_create = true;
  auto created = NewCreateStaff(conflicting, s_.tenants, pool_, pool_, sender_, s_.notifications)
                     ->Execute(ctx_, {tenant_, "Doble", UniqueEmail("twice"), "admin"});
  ASSERT_FALSE(created);
  EXPECT_TRUE(base::Is(created.error(), ErrEmailExists())) << created.error().Text();
  EXPECT_EQ(created.error().Code(), base::ErrorCode::kConflict);
  EXPECT_EQ(created.error().Field(), "email");
  EXPECT_FALSE(base::Contains(created.error().Text(), "dynamodb"));

  AddMember(tenant_, "Admin", kStaffRoleAdmin);
  const std::string leaving = AddMember(tenant_, "Tesorero", kStaffRoleTreasurer);
  auto vanishing = std::make_shared<fake::SeamStaffRepo>(s_.staff);
  vanishing->gone_on_delete = true;
  auto deleted = NewDeleteStaff(vanishing, pool_, pool_)->Execute(ctx_, {leaving, tenant_});
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(base::Is(deleted.error(), ErrStaffNotFound())) << deleted.error().Text();
  EXPECT_EQ(deleted.error().Code(), base::ErrorCode::kNotFound);
  EXPECT_FALSE(base::Contains(deleted.error().Text(), "dynamodb"));
}

TEST_F(StaffTest, TheLastActiveAdministratorCannotBeTakenAway) {
  const std::string admin = AddMember(tenant_, "Admin Uno", kStaffRoleAdmin);
  const std::string inactive_admin = AddMember(tenant_, "Admin Inactivo", kStaffRoleAdmin, /*active=*/false);
  AddMember(tenant_, "Tesorera", kStaffRoleTreasurer);

  ChangeStaffRole change(s_.staff, pool_);
  DeactivateStaff deactivate(s_.staff, pool_);
  DeleteStaff del(s_.staff, pool_, pool_);
  struct Case {
    const char* name;
    base::Status result;
  };
  const Case refused[] = {
      {"demote", change.Execute(ctx_, {admin, tenant_, "treasurer"})},
      {"deactivate", deactivate.Execute(ctx_, {admin, tenant_})},
      {"delete", del.Execute(ctx_, {base::ToUpper(admin), tenant_})},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.result);
    EXPECT_TRUE(base::Is(c.result.error(), ErrLastAdmin()));
  }
  EXPECT_EQ(Member(tenant_, admin)->Role().String(), "admin");
  EXPECT_EQ(Member(tenant_, admin)->Status().String(), "active");

  // An inactive administrator can be demoted freely; a second active one lets
  // the first go, but not then the second.
  EXPECT_TRUE(change.Execute(ctx_, {inactive_admin, tenant_, "treasurer"}));
  const std::string second = AddMember(tenant_, "Admin Dos", kStaffRoleAdmin);
  EXPECT_TRUE(change.Execute(ctx_, {admin, tenant_, "treasurer"}));
  auto last = change.Execute(ctx_, {second, tenant_, "treasurer"});
  ASSERT_FALSE(last);
  EXPECT_EQ(last.error().Text(), "staff: community must retain at least one active admin");

  auto missing = change.Execute(ctx_, {UniqueEmail("ghost"), tenant_, "nonsense"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "staff not found");
  auto bad_role = change.Execute(ctx_, {second, tenant_, "Admin"});
  ASSERT_FALSE(bad_role);
  EXPECT_EQ(bad_role.error().Text(), "invalid staff role");
}

TEST_F(StaffTest, DeactivationRemovesTheGroupOnlyWithTheLastActiveMembership) {
  AddMember(tenant_, "Admin", kStaffRoleAdmin);
  const std::string other = AddTenant(s_, "Otra");
  const std::string only = AddMember(tenant_, "Solo Aquí", kStaffRoleTreasurer);
  const std::string twice = AddMember(tenant_, "Dos Veces", kStaffRoleTreasurer);
  AddMember(other, "Dos Veces", kStaffRoleTreasurer, true, twice);

  DeactivateStaff deactivate(s_.staff, pool_);
  ASSERT_TRUE(deactivate.Execute(ctx_, {only, tenant_}));
  EXPECT_EQ(Member(tenant_, only)->Status().String(), "inactive");
  EXPECT_TRUE(Called("group-:" + only + ":treasurer"));

  ASSERT_TRUE(deactivate.Execute(ctx_, {twice, tenant_}));
  EXPECT_EQ(Member(tenant_, twice)->Status().String(), "inactive");
  EXPECT_FALSE(Called("group-:" + twice + ":treasurer"));
}

TEST_F(StaffTest, DeletingTheLastMembershipDeletesTheAccount) {
  AddMember(tenant_, "Admin", kStaffRoleAdmin);
  const std::string other = AddTenant(s_, "Otra");
  const std::string only = AddMember(tenant_, "Solo", kStaffRoleTreasurer);
  const std::string twice = AddMember(tenant_, "Dos", kStaffRoleTreasurer);
  AddMember(other, "Dos", kStaffRoleAdmin, true, twice);

  DeleteStaff del(s_.staff, pool_, pool_);
  ASSERT_TRUE(del.Execute(ctx_, {only, tenant_}));
  EXPECT_FALSE(Member(tenant_, only));
  EXPECT_FALSE(pool_->Has(only));

  ASSERT_TRUE(del.Execute(ctx_, {twice, tenant_}));
  EXPECT_TRUE(pool_->Has(twice));
  EXPECT_TRUE(Called("sync-tenant:" + twice));
  EXPECT_EQ(pool_->accounts[twice].tenant_attribute, other);
  EXPECT_EQ(pool_->accounts[twice].groups, std::set<std::string>{"admin"});
}

// The reset is the road back from a deactivation: the membership is active
// again and the account has its role group back, so the next sign-in works.
TEST_F(StaffTest, ResetReactivatesTheMemberAndRestoresTheRoleGroup) {
  AddMember(tenant_, "Admin", kStaffRoleAdmin);
  const std::string gone = AddMember(tenant_, "De Baja", kStaffRoleTreasurer);
  pool_->accounts[gone].password = "Original1!";
  pool_->accounts[gone].permanent = true;
  ASSERT_TRUE(DeactivateStaff(s_.staff, pool_).Execute(ctx_, {gone, tenant_}));
  ASSERT_TRUE(pool_->accounts[gone].groups.empty()) << "the last active membership took the group with it";

  ASSERT_TRUE(NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_, pool_)->Execute(ctx_, {tenant_, gone}));
  const auto& account = pool_->accounts[gone];
  EXPECT_FALSE(account.permanent);
  EXPECT_NE(account.password, "Original1!");
  EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "password-reset");
  EXPECT_EQ(sender_->sent[0].name, "De Baja");
  EXPECT_EQ(sender_->sent[0].password, account.password);
  EXPECT_EQ(Member(tenant_, gone)->Status().String(), "active");

  auto missing = NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_)->Execute(ctx_, {tenant_, UniqueEmail("x")});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "staff not found");
}

TEST_F(StaffTest, ResetWhoseEmailCannotBeSentSaysSo) {
  const std::string member = AddMember(tenant_, "Miembro", kStaffRoleTreasurer);
  pool_->accounts[member].password = "Original1!";

  // Without a sender nothing changes.
  auto no_sender = NewResetStaffPassword(s_.staff, s_.tenants, pool_, nullptr)->Execute(ctx_, {tenant_, member});
  ASSERT_FALSE(no_sender);
  EXPECT_TRUE(base::Is(no_sender.error(), ErrResetNotPossibleWithoutEmail()));
  EXPECT_EQ(pool_->accounts[member].password, "Original1!");

  // A failed send: the reset happened, the error says the e-mail was not sent and
  // that the reset can be repeated.
  sender_->fail_with = base::Error::New("sqs: down");
  auto failed = NewResetStaffPassword(s_.staff, s_.tenants, pool_, sender_)->Execute(ctx_, {tenant_, member});
  ASSERT_FALSE(failed);
  EXPECT_TRUE(base::Is(failed.error(), ErrResetEmailNotSent()));
  EXPECT_EQ(failed.error().Text(),
            "La contraseña se restableció, pero no se pudo enviar el correo con la contraseña temporal. "
            "Restablécela nuevamente para enviar una nueva: sqs: down");
  EXPECT_NE(pool_->accounts[member].password, "Original1!");
}

TEST_F(StaffTest, ListAndVersionRecord) {
  const std::string a = AddMember(tenant_, "Ana", kStaffRoleAdmin);
  AddMember(tenant_, "Beto", kStaffRoleTreasurer, /*active=*/false);
  auto list = ListStaffByTenant(s_.staff).Execute(ctx_, {tenant_});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 2u);
  auto empty = ListStaffByTenant(s_.staff).Execute(ctx_, {AddTenant(s_, "Vacía")});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  RecordStaffVersion(s_.staff).Execute(ctx_, {a, "1.2.3", "linux/amd64"});
  auto recorded = Member(tenant_, a);
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->AppVersion(), "1.2.3");
  EXPECT_EQ(recorded->OS(), "linux/amd64");
  EXPECT_FALSE(base::IsZero(recorded->LastSeen()));
  RecordStaffVersion(s_.staff).Execute(ctx_, {UniqueEmail("nobody"), "1", "x"});  // nothing, no failure
}

// What one administrator does to another in the races below.
enum class Takeaway { kDemote, kDeactivate, kDelete };

const char* NameOf(Takeaway t) {
  switch (t) {
    case Takeaway::kDemote: return "demote";
    case Takeaway::kDeactivate: return "deactivate";
    case Takeaway::kDelete: return "delete";
  }
  return "?";
}

// The use case as the staff controller runs it (no user pool: the races are
// about the store).
base::Status TakeAway(Takeaway t, const std::shared_ptr<domain::repository::StaffRepository>& repo,
                      const std::string& tenant, const std::string& target) {
  const base::Context ctx = base::Background();
  switch (t) {
    case Takeaway::kDemote: return ChangeStaffRole(repo, nullptr).Execute(ctx, {target, tenant, "treasurer"});
    case Takeaway::kDeactivate: return DeactivateStaff(repo, nullptr).Execute(ctx, {target, tenant});
    case Takeaway::kDelete: return DeleteStaff(repo, nullptr, nullptr).Execute(ctx, {target, tenant});
  }
  return base::Fail("unknown takeaway");
}

class StaffRaceTest : public StaffTest {
 protected:
  std::set<std::string> ActiveAdmins(const std::string& tenant) {
    std::set<std::string> out;
    auto members = s_.staff->FindByTenant(ctx_, tenant);
    EXPECT_TRUE(members);
    if (!members) return out;
    for (const Staff& m : *members) {
      if (m.Role() == kStaffRoleAdmin && m.Status().String() == "active") out.insert(m.Email());
    }
    return out;
  }

  struct Outcome {
    base::Status first;   // `first_op` by administrator a on b
    base::Status second;  // `second_op` by administrator b on a
    bool partner_missing = false;
  };

  // Administrators a and b take each other away at the same moment: both calls
  // start together; with `reads_before_writes`, neither writes before both have
  // read.
  Outcome Race(const std::string& tenant, const std::string& a, const std::string& b, Takeaway first_op,
               Takeaway second_op, bool reads_before_writes) {
    auto repo = std::make_shared<fake::SeamStaffRepo>(s_.staff);
    repo->hold_first_writes = reads_before_writes;
    Outcome out;
    std::latch start(2);
    std::thread other([&] {
      start.arrive_and_wait();
      out.second = TakeAway(second_op, repo, tenant, a);
    });
    start.arrive_and_wait();
    out.first = TakeAway(first_op, repo, tenant, b);
    other.join();
    out.partner_missing = repo->partner_missing;
    return out;
  }
};

// Two administrators, each taking the other's rights away at the same moment:
// exactly one change lands, the other is refused with the last-administrator
// text, and the community keeps an active administrator.
TEST_F(StaffRaceTest, TwoAdministratorsTakingEachOtherAwayAtOnce) {
  constexpr int kRounds = 20;
  const Takeaway all[] = {Takeaway::kDemote, Takeaway::kDeactivate, Takeaway::kDelete};
  for (bool reads_before_writes : {true, false}) {
    for (Takeaway first_op : all) {
      for (Takeaway second_op : all) {
        SCOPED_TRACE(std::string(NameOf(first_op)) + " against " + NameOf(second_op) +
                     (reads_before_writes ? ", both read before either writes" : ", started together"));
        for (int round = 0; round < kRounds; ++round) {
          SCOPED_TRACE("round " + std::to_string(round));
          const std::string tenant = AddTenant(s_, "Carrera");
          const std::string a = AddMember(tenant, "Admin A", kStaffRoleAdmin);
          const std::string b = AddMember(tenant, "Admin B", kStaffRoleAdmin);
          AddMember(tenant, "Tesorero", kStaffRoleTreasurer);

          Outcome out = Race(tenant, a, b, first_op, second_op, reads_before_writes);
          ASSERT_FALSE(out.partner_missing);
          ASSERT_NE(static_cast<bool>(out.first), static_cast<bool>(out.second))
              << "exactly one change lands; first: " << (out.first ? "ok" : out.first.error().Text())
              << ", second: " << (out.second ? "ok" : out.second.error().Text());
          const base::Status& lost = out.first ? out.second : out.first;
          EXPECT_EQ(lost.error().Text(), "staff: community must retain at least one active admin");
          // The winner's target lost its rights; the loser's target kept them.
          EXPECT_EQ(ActiveAdmins(tenant), std::set<std::string>{out.first ? a : b});
        }
      }
    }
  }
}

// With a third active administrator, two administrators can both be taken
// away at once: a write cancelled by the other is decided again, not refused.
TEST_F(StaffRaceTest, WithAThirdAdministratorBothChangesLand) {
  constexpr int kRounds = 20;
  const std::pair<Takeaway, Takeaway> pairs[] = {{Takeaway::kDemote, Takeaway::kDemote},
                                                 {Takeaway::kDeactivate, Takeaway::kDelete},
                                                 {Takeaway::kDelete, Takeaway::kDemote}};
  for (const auto& [first_op, second_op] : pairs) {
    SCOPED_TRACE(std::string(NameOf(first_op)) + " against " + NameOf(second_op));
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::string tenant = AddTenant(s_, "Carrera");
      const std::string a = AddMember(tenant, "Admin A", kStaffRoleAdmin);
      const std::string b = AddMember(tenant, "Admin B", kStaffRoleAdmin);
      const std::string c = AddMember(tenant, "Admin C", kStaffRoleAdmin);

      Outcome out = Race(tenant, a, b, first_op, second_op, /*reads_before_writes=*/true);
      ASSERT_FALSE(out.partner_missing);
      EXPECT_TRUE(out.first) << out.first.error().Text();
      EXPECT_TRUE(out.second) << out.second.error().Text();
      EXPECT_EQ(ActiveAdmins(tenant), std::set<std::string>{c});
    }
  }
}

// A change decided on a read that is stale by the time it writes is decided
// again: here the target was a treasurer when read, and meanwhile became the
// community's only active administrator (promoted, and the other administrator
// stepped down relying on it).
TEST_F(StaffTest, AChangeDecidedOnAStaleReadIsDecidedAgain) {
  struct Case {
    const char* name;
    std::function<base::Status(std::shared_ptr<domain::repository::StaffRepository>, const std::string& tenant,
                               const std::string& target)>
        run;
    bool refused;  // with the last-administrator text; else it succeeds
  };
  const Case cases[] = {
      {"demote",
       [](auto repo, const std::string& t, const std::string& e) {
         return ChangeStaffRole(repo, nullptr).Execute(base::Background(), {e, t, "treasurer"});
       },
       true},
      {"deactivate",
       [](auto repo, const std::string& t, const std::string& e) {
         return DeactivateStaff(repo, nullptr).Execute(base::Background(), {e, t});
       },
       true},
      {"delete",
       [](auto repo, const std::string& t, const std::string& e) {
         return DeleteStaff(repo, nullptr, nullptr).Execute(base::Background(), {e, t});
       },
       true},
      {"password reset",
       [this](auto repo, const std::string& t, const std::string& e) {
         return NewResetStaffPassword(repo, s_.tenants, pool_, sender_)->Execute(base::Background(), {t, e});
       },
       false},
      {"version record at sign-in",
       [](auto repo, const std::string&, const std::string& e) {
         RecordStaffVersion(repo).Execute(base::Background(), {e, "2.0.0", "linux/amd64"});
         return base::Ok();
       },
       false},
      // The sign-in hands on the membership it read; stale by the write, it is
      // read afresh.
      {"version record from the membership the sign-in read",
       [](auto repo, const std::string& t, const std::string& e) -> base::Status {
         auto read = repo->FindByTenantAndEmail(base::Background(), t, e);
         if (!read || !read->has_value()) return base::Fail("member not read");
         RecordStaffVersion(repo).Execute(base::Background(), {e, "2.0.0", "linux/amd64", **read});
         return base::Ok();
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tenant = AddTenant(s_, "Lectura Vieja");
    const std::string admin = AddMember(tenant, "Admin", kStaffRoleAdmin);
    const std::string target = AddMember(tenant, "Tesorera", kStaffRoleTreasurer);
    auto repo = std::make_shared<fake::SeamStaffRepo>(s_.staff);
    repo->after_first_lookup = [&] {
      ASSERT_TRUE(ChangeStaffRole(s_.staff, nullptr).Execute(ctx_, {target, tenant, "admin"}));
      ASSERT_TRUE(ChangeStaffRole(s_.staff, nullptr).Execute(ctx_, {admin, tenant, "treasurer"}));
    };

    base::Status result = c.run(repo, tenant, target);
    if (c.refused) {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().Text(), "staff: community must retain at least one active admin");
    } else {
      EXPECT_TRUE(result) << result.error().Text();
    }
    auto stored = Member(tenant, target);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Role().String(), "admin");
    EXPECT_EQ(stored->Status().String(), "active");
    if (std::string_view(c.name).starts_with("version record")) EXPECT_EQ(stored->AppVersion(), "2.0.0");
  }
}

}  // namespace
}  // namespace tolvia::application::staff
