/*
 * Forwards the account and membership calls of the invitation and staff use cases to the user-pool
 * client, and builds the invitation controller and the first-login acceptor on those adapters. An
 * account call without a client answers one shared error. Both builders test the store client, the
 * staff repository and the user pool before wiring a use case, and then share the membership sync
 * builder. When one of the three is absent, the controller is still built but with empty use
 * cases, while the acceptor comes back null, so a caller has to check it.
 */
#include "internal/adapters/controller/invitation_controller_wiring.hpp"

#include "internal/application/invitation/invitation.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"

namespace tolvia::adapters::controller {

namespace inv = application::invitation;
namespace cognito = infrastructure::cognito;

namespace {
// The function-local static is built on the first call, with thread-safe initialization, and later
// calls return a reference to the same error.
const base::Error& ErrNoUserPool() {
  static const base::Error err = base::Error::New("user pool client not configured");
  return err;
}
}  // namespace

base::Status UserPoolAccounts::CreateUser(const base::Context& ctx, std::string_view email,
                                          std::string_view temporary_password, std::string_view role,
                                          std::string_view tenant_id) {
  // A null client is a supported state: the call answers an error here, where going on would
  // dereference a null pointer.
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->CreateUser(ctx, email, temporary_password, role, tenant_id);
}

bool UserPoolAccounts::IsUserExists(const base::Error& err) const {
  // Compares the service's error code, not the message text, so an error with another code answers
  // false.
  return cognito::ServiceErrorCode(err) == "UsernameExistsException";
}

base::Result<bool> UserPoolAccounts::AwaitsFirstSignIn(const base::Context& ctx, std::string_view email) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->AwaitsFirstSignIn(ctx, email);
}

base::Status UserPoolAccounts::SetTemporaryPassword(const base::Context& ctx, std::string_view email,
                                                    std::string_view temporary_password) {
  if (!client_) return base::Fail(ErrNoUserPool());
  // Passing false keeps the password temporary; SetUserPassword below leaves that choice to its
  // caller.
  return client_->SetUserPassword(ctx, email, temporary_password, /*permanent=*/false);
}

base::Status UserPoolAccounts::DeleteUser(const base::Context& ctx, std::string_view user_name) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->DeleteUser(ctx, user_name);
}

base::Status UserPoolAccounts::RemoveUserFromGroup(const base::Context& ctx, std::string_view user_name,
                                                   std::string_view group) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->RemoveUserFromGroup(ctx, user_name, group);
}

base::Status UserPoolAccounts::SetUserPassword(const base::Context& ctx, std::string_view user_name,
                                               std::string_view password, bool permanent) {
  if (!client_) return base::Fail(ErrNoUserPool());
  return client_->SetUserPassword(ctx, user_name, password, permanent);
}

base::Status PoolMembershipSync::SyncPrimaryTenant(const base::Context& ctx, std::string_view email,
                                                   const std::vector<domain::entity::Staff>& memberships) {
  // sync_ is dereferenced unchecked, here and in SyncPrimaryGroup; NewPoolMembershipSync therefore
  // makes no adapter when there is no client.
  return sync_->SyncPrimaryTenant(ctx, email, memberships);
}

base::Status PoolMembershipSync::SyncPrimaryGroup(const base::Context& ctx, std::string_view email,
                                                  const std::vector<domain::entity::Staff>& memberships) {
  return sync_->SyncPrimaryGroup(ctx, email, memberships);
}

std::shared_ptr<PoolMembershipSync> NewPoolMembershipSync(std::shared_ptr<cognito::Client> client) {
  // Null in, null out: an adapter wrapped around nothing would look usable to a caller that tests
  // the pointer.
  if (!client) return nullptr;
  return std::make_shared<PoolMembershipSync>(cognito::NewMembershipSync(std::move(client)));
}

std::shared_ptr<InvitationController> InitInvitationController(const InvitationWiring& w) {
  InvitationUseCases use_cases;
  // The tenant repository, clock and e-mail sender are not part of this condition; they are handed
  // on as they are, null included.
  if (w.store_client && w.staff_repo && w.user_pool) {
    auto store = infrastructure::dynamodb::NewInvitationRepo(w.store_client, w.table_name, w.clock);
    auto sync = NewPoolMembershipSync(w.user_pool);
    auto accounts = std::make_shared<UserPoolAccounts>(w.user_pool);
    use_cases.list_my_invitations = std::make_shared<inv::ListMyInvitations>(store);
    use_cases.revoke_invitation = std::make_shared<inv::RevokeInvitation>(store);
    use_cases.list_tenant_invitations = std::make_shared<inv::ListInvitationsByTenant>(store);
    use_cases.accept_invitation = std::make_shared<inv::AcceptInvitation>(store, w.staff_repo, sync);
    // The same accounts object fills two parameters, since it implements both the creator and the
    // remover port of the invitation package.
    use_cases.create_invitation = inv::NewCreateInvitation(store, w.staff_repo, w.tenant_repo, accounts, accounts,
                                                           w.email_sender, w.clock);
  }
  // Without a clock the controller receives a null zone.
  const base::Zone zone = w.clock ? w.clock->Location() : nullptr;
  return std::make_shared<InvitationController>(std::move(use_cases), w.tenant_repo, w.auth, w.admin_auth,
                                                w.logger, zone);
}

std::shared_ptr<inv::AcceptInvitationOnFirstLogin> InitAcceptInvitationOnFirstLogin(
    std::shared_ptr<infrastructure::dynamodb::DynamoDBClient> store_client, std::string table_name,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo, std::shared_ptr<cognito::Client> user_pool,
    std::shared_ptr<const domain::clock::Clock> clock) {
  // The test has to come before the moves below, which empty these pointers.
  if (!store_client || !staff_repo || !user_pool) return nullptr;
  auto store = infrastructure::dynamodb::NewInvitationRepo(std::move(store_client), std::move(table_name),
                                                           std::move(clock));
  return inv::NewAcceptInvitationOnFirstLogin(std::move(store), std::move(staff_repo),
                                              NewPoolMembershipSync(std::move(user_pool)));
}

}  // namespace tolvia::adapters::controller
