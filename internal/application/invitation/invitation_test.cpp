// Invitation use cases on the local services' table, with the user pool and the
// e-mail sender as test doubles (their failures cannot be caused on a real peer).

#include <gtest/gtest.h>

#include <regex>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "internal/application/invitation/errors.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/invitation/password.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/user_pool.hpp"
#include "internal/testsupport/account_store.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::invitation {
namespace {

// Lower and upper case, a digit and a symbol: what a pool with the standard
// password policy demands of a temporary password.
bool MeetsStandardPolicy(const std::string& password) {
  // Each character class is searched for on its own, so the order in the password does not matter.
  // find_first_of takes its argument as a plain set of characters, so brackets and the hyphen need
  // no escaping there as they would in a regex. Length is not checked here; tests that care
  // compare it with 16 themselves.
  return std::regex_search(password, std::regex("[a-z]")) && std::regex_search(password, std::regex("[A-Z]")) &&
         std::regex_search(password, std::regex("[0-9]")) &&
         password.find_first_of("^$*.[]{}()?\"!@#%&/\\,><':;|_~`=+-") != std::string::npos;
}

using domain::entity::kStaffRoleAdmin;
using domain::entity::kStaffRoleTreasurer;
using testsupport::AddTenant;
namespace fake = testsupport::fake;
using testsupport::UniqueEmail;

// 7 days * 24 h * 3600 s = 604800 s, the lifetime the tests expect between creation and
// ExpiresAt().
constexpr auto kSevenDays = std::chrono::seconds(604800);

// GoogleTest builds a new fixture for each TEST_F, so the pool and sender doubles start empty and
// a failure switched on in one test cannot reach the next. Tests with several cases in a loop
// share one fixture and must reset the doubles between passes.
class InvitationTest : public ::testing::Test {
 protected:
  // A fatal assertion in here keeps the test body from running, so the bodies may use s_, pool_
  // and sender_ without checking them again.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto store = testsupport::OpenTestStore();
    ASSERT_TRUE(store);
    s_ = *store;
    pool_ = std::make_shared<fake::UserPool>();
    sender_ = std::make_shared<fake::EmailSender>();
    tenant_ = AddTenant(s_, "Jardines del Norte");
  }

  std::shared_ptr<CreateInvitation> Create(bool with_sender = true) {
    // The one pool double fills two ports, so an account made through one and taken back through
    // the other shows in the same accounts map. Without a sender the use case gets a null pointer,
    // which stands for "not configured" and is a different case from a sender that fails.
    return NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, pool_, pool_,
                               with_sender ? sender_ : nullptr, s_.clock);
  }

  // Writes the membership straight to the store, past the invitation flow: no pool account, no
  // e-mail, and no check for a pending invitation.
  void AddMember(const std::string& tenant, const std::string& email, const std::string& name,
                 const domain::entity::StaffRole& role, bool active = true) {
    auto m = domain::entity::NewStaff(tenant, name, email, role);
    // ASSERT needs a function returning void, and it leaves this helper alone; the calling test
    // runs on after a failure here.
    ASSERT_TRUE(m);
    if (!active) m->Deactivate();
    ASSERT_TRUE(s_.staff->Create(ctx_, *m));
  }

  // Folds "lookup failed" and "no such invitation" into nullopt, but a failed lookup is also
  // recorded as a test failure, so an EXPECT_FALSE on the result cannot pass unnoticed because of
  // a broken store. EXPECT is used because ASSERT cannot return from a function with a value.
  std::optional<domain::entity::Invitation> Stored(const std::string& tenant, const std::string& email) {
    auto found = s_.invitations->FindByTenantAndEmail(ctx_, tenant, email);
    EXPECT_TRUE(found);
    return found ? *found : std::nullopt;
  }

  base::Context ctx_;
  testsupport::TestStore s_;
  std::shared_ptr<fake::UserPool> pool_;
  std::shared_ptr<fake::EmailSender> sender_;
  std::string tenant_;
};

TEST_F(InvitationTest, NewPersonGetsAnAccountAndTheTemporaryPasswordByEmail) {
  const std::string email = UniqueEmail("new");
  // The input is filled by position: community, address, name, role, inviter, and in some tests a
  // submission key as the sixth value.
  auto created = Create()->Execute(ctx_, {tenant_, email, "Nuevo Tesorero", "treasurer", "admin@example.com"});
  ASSERT_TRUE(created) << created.error().Text();
  EXPECT_FALSE(created->email_error);
  EXPECT_EQ(created->invitation.Status().String(), "pending");
  // Exact equality works because the test clock stands still until a test calls Set; with a
  // running clock this second Now() would already be later.
  EXPECT_EQ(created->invitation.ExpiresAt(), s_.clock->Now() + kSevenDays);

  // Must come before the lookup below: operator[] would insert an empty account for a missing
  // address and hide that none was made.
  ASSERT_TRUE(pool_->Has(email));
  const auto& account = pool_->accounts[email];
  EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
  EXPECT_EQ(account.tenant_attribute, tenant_);
  ASSERT_EQ(account.password.size(), 16u);
  EXPECT_TRUE(MeetsStandardPolicy(account.password)) << account.password;

  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation");
  // Ties the two doubles together: the password mailed must be the one the pool holds, or the
  // person could not sign in.
  EXPECT_EQ(sender_->sent[0].password, account.password);
  EXPECT_EQ(sender_->sent[0].tenant_name, "Jardines del Norte");
  EXPECT_EQ(sender_->sent[0].invited_by, "admin@example.com");

  auto stored = Stored(tenant_, email);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Status().String(), "pending");
}

// A new person's temporary password exists only in the e-mail: when it cannot be
// handed over nothing is kept, and a later try is not blocked by leftovers.
TEST_F(InvitationTest, NewPersonWhoseEmailCannotBeSentLeavesNothingBehind) {
  struct Case {
    const char* name;
    bool with_sender;
  };
  for (const Case& c : {Case{"no sender configured", false}, Case{"the send fails", true}}) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("lost");
    // An empty Error means the send succeeds. In the first case the double is not handed to the
    // use case at all, so its setting plays no part there.
    sender_->fail_with = c.with_sender ? base::Error::New("sqs: queue unreachable") : base::Error{};
    auto created = Create(c.with_sender)->Execute(ctx_, {tenant_, email, "Sin Correo", "treasurer", "a@example.com"});
    ASSERT_FALSE(created);
    EXPECT_TRUE(base::Is(created.error(), ErrTemporaryPasswordNotSent())) << created.error().Text();
    // The two errors must stay apart: this one means nothing was kept, while
    // ErrInvitationEmailNotSent goes with an invitation that stands and merely lacks its e-mail.
    EXPECT_FALSE(base::Is(created.error(), ErrInvitationEmailNotSent()));
    EXPECT_FALSE(pool_->Has(email)) << "the account must be taken back";
    auto stored = Stored(tenant_, email);
    // Either outcome of taking back is accepted, a removed row or one kept as revoked; what may
    // not remain is a pending one.
    EXPECT_TRUE(!stored || stored->Status().String() == "revoked");
    // Looks a second time by address alone, across communities, since this is the list the invitee
    // would see.
    auto mine = s_.invitations->ListByEmail(ctx_, email);
    ASSERT_TRUE(mine);
    for (const auto& inv : *mine) EXPECT_NE(inv.Status().String(), "pending");

    // A second try with a working sender goes through.
    sender_->fail_with = {};
    // Same community and address as the failed try. Had that one left a pending invitation, the
    // store would refuse this call with a conflict.
    auto again = Create()->Execute(ctx_, {tenant_, email, "Sin Correo", "treasurer", "a@example.com"});
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_FALSE(again->email_error);
    EXPECT_TRUE(pool_->Has(email));
  }
}

// The store decides first: a call whose invitation cannot be stored never
// reaches the pool, so it can neither make an account nor take one back.
TEST_F(InvitationTest, AnInvitationThatCannotBeStoredLeavesThePoolAlone) {
  const std::string email = UniqueEmail("conflict");
  auto first = Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"});
  ASSERT_TRUE(first);
  // A copy, not a reference: it is compared with the pool's entry after the second call, and a
  // reference would only compare the entry with itself.
  const auto account = pool_->accounts[email];
  // Drops the calls of the first invitation so that the emptiness check below speaks of the second
  // call alone.
  pool_->calls.clear();

  // Another role and inviter do not make it a different invitation: community and address decide.
  // The clock has not moved and no submission key is given, so neither way of completing an
  // earlier invitation applies.
  auto second = Create()->Execute(ctx_, {tenant_, email, "", "admin", "b@example.com"});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Text(), "dynamodb: conflict: invitation is already pending or accepted");
  EXPECT_TRUE(pool_->calls.empty());
  ASSERT_TRUE(pool_->Has(email));
  EXPECT_EQ(pool_->accounts[email].password, account.password);
  EXPECT_EQ(sender_->sent.size(), 1u);
}

// The invitation is written before the account is made, so a pool failure has to undo the stored
// row. No e-mail may go out, as there is no account its password would open.
TEST_F(InvitationTest, AnAccountThatCannotBeMadeTakesTheInvitationBack) {
  const std::string email = UniqueEmail("nopool");
  pool_->fail_create = base::Error::New("create cognito user: InternalErrorException");
  auto created = Create()->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"});
  ASSERT_FALSE(created);
  EXPECT_TRUE(base::Is(created.error(), ErrInvitationAccountNotMade())) << created.error().Text();
  // base::Is also matches an error with a cause appended, so the full text is compared to show
  // that the pool's message is not carried along.
  EXPECT_EQ(created.error().Text(), ErrInvitationAccountNotMade().Text()) << "in Spanish, no pool text";
  auto stored = Stored(tenant_, email);
  EXPECT_TRUE(!stored || stored->Status().String() == "revoked");
  EXPECT_TRUE(sender_->sent.empty());
}

// A pool account without any membership: an earlier invitation was revoked or
// expired, or another community invited the person. Only an account this
// community's own earlier attempt left, never signed in, gets a new temporary
// password; any other is its person's: the existing-user e-mail, the account
// as it was.
TEST_F(InvitationTest, PoolAccountWithoutAnyMembership) {
  const std::string other = AddTenant(s_, "Otra");
  // signed_in becomes the account's permanent flag and attribute the community the account was
  // made for; invited_elsewhere adds a pending invitation from the other community.
  struct Case {
    const char* name;
    bool signed_in;
    std::string attribute;
    bool invited_elsewhere = false;
  };
  // The first and last cases have the same account and differ only in the other community's
  // invitation, which alone turns the outcome from a new password to an untouched account.
  for (const Case& c : {Case{"this community's, never signed in: new temporary password", false, tenant_},
                        Case{"signed in once: their own password stays", true, tenant_},
                        Case{"made for another community", false, other},
                        Case{"another community's invitation holds it", false, tenant_, true}}) {
    SCOPED_TRACE(c.name);
    sender_->sent.clear();
    const std::string email = base::ToLower(UniqueEmail("orphan"));
    // Seeds the pool directly with a known password, so that "Old-Pass1" still being there
    // afterwards proves the account was not reset.
    pool_->accounts[email] = fake::UserPool::Account{"Old-Pass1", c.signed_in, {"treasurer"}, c.attribute};
    if (c.invited_elsewhere) {
      // Stored through the repository rather than the use case, which would also have touched the
      // seeded account or sent an e-mail.
      auto inv = domain::entity::NewInvitation(testsupport::UniqueName("inv"), other, email, "", kStaffRoleTreasurer,
                                               "b@example.com", s_.clock->Now() + kSevenDays);
      ASSERT_TRUE(inv);
      ASSERT_TRUE(s_.invitations->Create(ctx_, *inv));
    }

    auto created = Create()->Execute(ctx_, {tenant_, email, "Huérfano", "admin", "a@example.com"});
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_FALSE(created->email_error);
    ASSERT_EQ(sender_->sent.size(), 1u);
    const auto& account = pool_->accounts[email];
    // One of the three reasons is enough to leave the account alone; the first case has none of
    // them and lands in the else branch.
    if (c.signed_in || c.attribute != tenant_ || c.invited_elsewhere) {
      EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
      EXPECT_EQ(account.password, "Old-Pass1");
      EXPECT_EQ(account.permanent, c.signed_in);
      EXPECT_EQ(account.tenant_attribute, c.attribute);
      // The invitation is for "admin", yet the group stays "treasurer": the new role must not
      // reach the account before the invitation is accepted.
      EXPECT_EQ(account.groups, std::set<std::string>{"treasurer"});
    } else {
      EXPECT_EQ(sender_->sent[0].kind, "invitation");
      EXPECT_NE(account.password, "Old-Pass1");
      EXPECT_EQ(sender_->sent[0].password, account.password);
      EXPECT_TRUE(MeetsStandardPolicy(account.password)) << account.password;
      EXPECT_FALSE(account.permanent) << "still a temporary password";
    }
    auto stored = Stored(tenant_, email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Status().String(), "pending");
  }
}

// A membership in another community is what makes the person an existing user here, even though
// the pool double holds no account for them. They have no temporary password to lose, so a failed
// e-mail is reported in email_error beside a successful result instead of undoing the invitation.
TEST_F(InvitationTest, ExistingUserIsInvitedWithoutAccountAndAMissingEmailIsOnlyAWarning) {
  const std::string other = AddTenant(s_, "Otra");
  struct Case {
    const char* name;
    bool with_sender;
    bool send_fails;
    const char* error_text;  // "" = no e-mail error
  };
  // The expected texts share a fixed beginning and end in the cause, so a caller can tell a sender
  // that is not configured from one that failed.
  const Case cases[] = {
      {"sent", true, false, ""},
      {"no sender", false, false,
       "invitation created but notification email was not sent: invitation: email sender not configured"},
      {"send fails", true, true, "invitation created but notification email was not sent: sqs: down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string email = UniqueEmail("existing");
    AddMember(other, email, "Miembro", kStaffRoleAdmin);
    sender_->sent.clear();
    sender_->fail_with = c.send_fails ? base::Error::New("sqs: down") : base::Error{};
    auto created = Create(c.with_sender)->Execute(ctx_, {tenant_, email, "Miembro", "treasurer", "a@example.com"});
    ASSERT_TRUE(created) << created.error().Text();
    EXPECT_EQ(created->email_error.Text(), c.error_text);
    // Tests the first character: for "" that is the terminating zero, so the block is skipped when
    // no error is expected.
    if (*c.error_text) {
      EXPECT_TRUE(base::Is(created->email_error, ErrInvitationEmailNotSent()));
    }
    EXPECT_FALSE(pool_->Has(email)) << "no account is made for an existing user";
    auto stored = Stored(tenant_, email);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Status().String(), "pending");
    if (!*c.error_text) {
      ASSERT_EQ(sender_->sent.size(), 1u);
      EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
    }
  }
}

// An active member is refused, while a deactivated one is invited again as an existing user,
// without a new account or temporary password.
TEST_F(InvitationTest, MembershipInTheCommunityDecidesTheRoad) {
  const std::string active = UniqueEmail("active");
  const std::string inactive = UniqueEmail("inactive");
  AddMember(tenant_, active, "Activa", kStaffRoleTreasurer);
  AddMember(tenant_, inactive, "Inactiva", kStaffRoleTreasurer, /*active=*/false);

  // The member was stored with the address as generated; asking in upper case shows that the match
  // ignores case.
  auto refused = Create()->Execute(ctx_, {tenant_, base::ToUpper(active), "", "admin", "a@example.com"});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), ErrAlreadyActiveMember()));

  auto invited = Create()->Execute(ctx_, {tenant_, inactive, "", "admin", "a@example.com"});
  ASSERT_TRUE(invited) << invited.error().Text();
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation-existing");
  // Covers both calls above: neither the refusal nor the invitation of the inactive member may
  // reach the pool.
  EXPECT_TRUE(pool_->calls.empty());

  // Role names are matched by exact case, so "Admin" is invalid where "admin" is accepted.
  auto bad_role = Create()->Execute(ctx_, {tenant_, UniqueEmail("x"), "", "Admin", "a@example.com"});
  ASSERT_FALSE(bad_role);
  EXPECT_EQ(bad_role.error().Text(), "invitation: invalid staff role");
}

TEST_F(InvitationTest, NoUserCreatorRefusesANewPersonAndStoresNothing) {
  const std::string email = UniqueEmail("nocreator");
  // Both pool ports are null but the sender is present, so the refusal can be put down to the
  // missing user creator.
  auto uc = NewCreateInvitation(s_.invitations, s_.staff, s_.tenants, nullptr, nullptr, sender_, s_.clock);
  auto created = uc->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().Text(), "invitation: user creator not configured");
  // Stricter than the checks after a failed account or e-mail: not even a revoked row may exist,
  // so the refusal has to come before the write.
  EXPECT_FALSE(Stored(tenant_, email));
}

TEST_F(InvitationTest, AcceptTurnsTheInvitationIntoAMembership) {
  const std::string other = AddTenant(s_, "Primera");
  const std::string email = UniqueEmail("accept");
  // Gives the person a stored name that differs from the one in the invitation, so the test can
  // tell which of the two the new membership takes.
  AddMember(other, email, "Nombre Guardado", kStaffRoleAdmin);
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "Otro Nombre", "treasurer", "a@example.com"}));

  AcceptInvitation accept(s_.invitations, s_.staff, pool_);
  auto accepted = accept.Execute(ctx_, {tenant_, base::ToUpper(email)});
  ASSERT_TRUE(accepted) << accepted.error().Text();
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(member && member->has_value());
  // The name comes from the existing membership, not from "Otro Nombre" in the invitation; the
  // role comes from the invitation, not from the admin role held elsewhere.
  EXPECT_EQ((*member)->Name(), "Nombre Guardado");
  EXPECT_EQ((*member)->Role().String(), "treasurer");
  EXPECT_EQ((*member)->Status().String(), "active");
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "accepted");
  // The group sync gets the address as the caller typed it, in upper case, although the store
  // lookups above match it in either case.
  EXPECT_NE(std::find(pool_->calls.begin(), pool_->calls.end(), "sync-group:" + base::ToUpper(email)),
            pool_->calls.end());

  auto again = accept.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: invitation is not pending");

  // A community that never invited the address gives "not found", which callers can tell from the
  // conflict for an invitation already used.
  auto missing = accept.Execute(ctx_, {AddTenant(s_, "Sin"), email});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrInvitationNotFound()));
}

TEST_F(InvitationTest, AnExpiredInvitationCannotBeAccepted) {
  const std::string other = AddTenant(s_, "Primera");
  const std::string email = UniqueEmail("late");
  AddMember(other, email, "Tarde", kStaffRoleAdmin);
  // The person is a member elsewhere, so this makes no account and the test is about time alone.
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"}));

  s_.clock->Set(s_.clock->Now() + kSevenDays);  // exactly at the expiry: still pending
  auto mine = ListMyInvitations(s_.invitations).Execute(ctx_, email);
  ASSERT_TRUE(mine);
  ASSERT_EQ(mine->size(), 1u);
  EXPECT_EQ((*mine)[0].Status().String(), "pending");

  // With creation at T, the invitation is pending at T + 604800 s and expired at T + 604801 s: the
  // expiry moment itself still counts as valid.
  s_.clock->Set(s_.clock->Now() + std::chrono::seconds(1));
  AcceptInvitation accept(s_.invitations, s_.staff, pool_);
  auto accepted = accept.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(accepted);
  EXPECT_EQ(accepted.error().Text(), "dynamodb: conflict: invitation is not pending");
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "expired");
}

TEST_F(InvitationTest, FirstSignInAcceptsTheAccountsCommunitysPendingInvitation) {
  const std::string email = UniqueEmail("first.login");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "admin", "a@example.com"}));
  const std::string other = AddTenant(s_, "Otra");
  // The account was made by the first invitation and names tenant_, so this one takes the
  // existing-user road and leaves that attribute as it is.
  ASSERT_TRUE(Create()->Execute(ctx_, {other, email, "", "treasurer", "b@example.com"}));

  AcceptInvitationOnFirstLogin first_login(s_.invitations, s_.staff, pool_);
  // Signed in with a password that names no community, or another: nothing.
  EXPECT_TRUE(first_login.Execute(ctx_, {email, ""}));
  // A real community without an invitation for this address: the call succeeds but must not fall
  // back on one of the two pending invitations.
  EXPECT_TRUE(first_login.Execute(ctx_, {email, AddTenant(s_, "Ajena")}));
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "pending");
  auto accepted = first_login.Execute(ctx_, {email, tenant_});
  ASSERT_TRUE(accepted) << accepted.error().Text();
  auto member = s_.staff->FindByTenantAndEmail(ctx_, tenant_, email);
  ASSERT_TRUE(member && member->has_value());
  EXPECT_EQ((*member)->Name(), email.substr(0, email.find('@')));
  EXPECT_EQ((*member)->Role().String(), "admin");

  // The other community's invitation stays for "Mis Invitaciones".
  EXPECT_EQ(Stored(other, email)->Status().String(), "pending");
  auto elsewhere = s_.staff->FindByTenantAndEmail(ctx_, other, email);
  // Two layers: the lookup itself must succeed, and the optional inside it must be empty.
  ASSERT_TRUE(elsewhere);
  EXPECT_FALSE(elsewhere->has_value());

  // Nothing pending any more: success, nothing changes.
  EXPECT_TRUE(first_login.Execute(ctx_, {email, tenant_}));
  EXPECT_TRUE(first_login.Execute(ctx_, {UniqueEmail("nobody"), tenant_}));
}

// Sets up a pending invitation beside a membership for the same community and address. The
// acceptance is refused, but the sign-in must not fail for it, since the person already has what
// the invitation would give.
TEST_F(InvitationTest, FirstSignInSucceedsWhenTheMembershipAlreadyExists) {
  const std::string email = UniqueEmail("both");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "Ya", "treasurer", "a@example.com"}));
  AddMember(tenant_, email, "Ya", kStaffRoleTreasurer);
  pool_->calls.clear();

  AcceptInvitationOnFirstLogin first_login(s_.invitations, s_.staff, pool_);
  EXPECT_TRUE(first_login.Execute(ctx_, {email, tenant_}));
  // The refused acceptance changes nothing: the invitation is not marked accepted, and the group
  // is not synced.
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "pending");
  EXPECT_TRUE(pool_->calls.empty()) << "no sync after a refused acceptance";
}

// One form pressed twice (one after the other, or at the same moment): one
// invitation, one account, one e-mail whose password is the account's.
TEST_F(InvitationTest, OneSubmissionPressedTwiceSendsOneEmail) {
  for (bool at_once : {false, true}) {
    SCOPED_TRACE(at_once ? "at the same moment" : "after the first succeeded");
    sender_->sent.clear();
    const std::string email = base::ToLower(UniqueEmail("twice"));
    // 16 random bytes give 32 hex digits. Parse returns a result around an optional, hence the two
    // checks and the double dereference below.
    auto key = domain::entity::SubmissionKey::Parse(base::HexEncode(*base::RandomBytes(16)));
    ASSERT_TRUE(key && key->has_value());
    // Both presses send this same input, key included. The key is what marks them as one
    // submission; without it a second call for the address is refused as a conflict.
    const CreateInvitationInput in{tenant_, email, "Dos Veces", "treasurer", "a@example.com", **key};
    auto uc = Create();
    // Starts both slots as failures, so a press that never ran fails the checks instead of passing
    // for a success.
    std::vector<base::Result<CreatedInvitation>> presses(2, base::Fail("not run"));
    if (at_once) {
      // The jthreads join when the vector leaves this block, so both results are complete before
      // they are read. Each thread writes its own element, and i is captured by value because the
      // loop goes on changing it.
      std::vector<std::jthread> both;
      for (int i = 0; i < 2; ++i) both.emplace_back([&, i] { presses[i] = uc->Execute(ctx_, in); });
    } else {
      for (auto& p : presses) p = uc->Execute(ctx_, in);
    }
    for (const auto& p : presses) {
      ASSERT_TRUE(p) << p.error().Text();
      EXPECT_FALSE(p->email_error);
      // Both presses must report the same invitation, not merely two successes.
      EXPECT_EQ(p->invitation.ID(), presses[0]->invitation.ID());
    }
    ASSERT_EQ(sender_->sent.size(), 1u);
    EXPECT_EQ(sender_->sent[0].password, pool_->accounts[email].password);

    // Pressed again while the pool does not answer: the invitation the earlier
    // press completed stays as it is.
    pool_->fail_create = base::Error::New("create cognito user: connection refused");
    pool_->fail_read = base::Error::New("cognito get user status: connection refused");
    auto unread = uc->Execute(ctx_, in);
    // Switched back on before the assertions because the second pass of the loop uses the same
    // pool double and needs it to answer.
    pool_->fail_create = {};
    pool_->fail_read = {};
    ASSERT_FALSE(unread);
    // With the pool silent the use case cannot tell whether the account is there, so it reports
    // the press as not completed rather than as a success, and does not revoke the invitation.
    EXPECT_EQ(unread.error().Text(), ErrInvitationNotCompleted().Text());
    EXPECT_EQ(Stored(tenant_, email)->Status().String(), "pending");
    EXPECT_EQ(sender_->sent.size(), 1u);
  }
}

// A pending invitation left without its account and e-mail (its write landed
// after its call had given up): inviting the address again, once that call has
// surely ended, completes it and says so; while it may still be under way the
// store's refusal stands.
TEST_F(InvitationTest, InvitingAgainCompletesAnUnfinishedInvitation) {
  const std::string email = base::ToLower(UniqueEmail("unfinished"));
  // Built and stored by hand to get the state a broken-off call leaves: a pending row with no
  // account and no e-mail.
  auto left = domain::entity::NewInvitation(testsupport::UniqueName("inv"), tenant_, email, "Pendiente",
                                            kStaffRoleTreasurer, "a@example.com", s_.clock->Now() + kSevenDays);
  ASSERT_TRUE(left);
  ASSERT_TRUE(s_.invitations->Create(ctx_, *left));
  // The clock has not moved since the row was written, so the first call might still be running;
  // stepping in now could produce two accounts or two passwords.
  auto soon = Create()->Execute(ctx_, {tenant_, email, "Pendiente", "treasurer", "b@example.com"});
  ASSERT_FALSE(soon);
  EXPECT_TRUE(pool_->calls.empty());

  // Five minutes is past the waiting time; the test does not pin down where exactly the limit
  // lies.
  s_.clock->Set(s_.clock->Now() + std::chrono::minutes(5));
  auto again = Create()->Execute(ctx_, {tenant_, email, "Pendiente", "treasurer", "b@example.com"});
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_TRUE(again->resent);
  // The row left behind is completed in place, so its identifier stays and no second invitation
  // appears.
  EXPECT_EQ(again->invitation.ID(), left->ID());
  ASSERT_TRUE(pool_->Has(email));
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].kind, "invitation");
  EXPECT_EQ(sender_->sent[0].password, pool_->accounts[email].password);
  EXPECT_EQ(Stored(tenant_, email)->Status().String(), "pending");
}

TEST_F(InvitationTest, RevokeServesTheAdministratorAndTheInvitee) {
  const std::string email = UniqueEmail("revoke");
  ASSERT_TRUE(Create()->Execute(ctx_, {tenant_, email, "", "treasurer", "a@example.com"}));
  RevokeInvitation revoke(s_.invitations);
  // Revoking takes just the community and the address, with no word of who asks, so one use case
  // serves both sides.
  ASSERT_TRUE(revoke.Execute(ctx_, {tenant_, email}));
  auto listed = ListInvitationsByTenant(s_.invitations).Execute(ctx_, tenant_);
  ASSERT_TRUE(listed);
  // The fixture's community is new and has this one invitation; revoking keeps the row, so it is
  // still listed.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Status().String(), "revoked");
  auto again = revoke.Execute(ctx_, {tenant_, email});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: invitation is not pending");
}

// Needs neither store nor doubles, so it is a plain TEST and runs without the local services.
TEST(GeneratePasswordTest, PoolPolicyPasswordsAndAFailingSourceIsAnError) {
  auto password = GeneratePassword();
  ASSERT_TRUE(password);
  EXPECT_EQ(password->size(), 16u);
  EXPECT_TRUE(MeetsStandardPolicy(*password)) << *password;

  base::SetRandomSourceForTesting([](unsigned char*, std::size_t) { return base::Status(base::Fail("no entropy")); });
  auto failed = GeneratePassword();
  // The random source is shared by the whole process, so it is put back before the assertions: a
  // fatal one returns at once and would leave later tests with a failing source.
  base::SetRandomSourceForTesting(nullptr);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Text().find("no entropy"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::application::invitation
