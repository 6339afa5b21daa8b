/*
 * Assembles the invitation use cases for two entry points, the controller and the acceptor of a
 * first sign-in. Both need the same three collaborators but answer a missing one differently: the
 * controller is still built, while the acceptor comes back null. Each builder makes its own
 * invitation store and takes its membership sync from one shared helper.
 */
#include "main/invitation_wiring.hpp"

#include "internal/application/invitation/invitation.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/membership_sync.hpp"
#include "internal/infrastructure/cognito/user_pool_accounts.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"

namespace tolvia::main {

namespace inv = application::invitation;
namespace cognito = infrastructure::cognito;

std::shared_ptr<application::ports::MembershipSync> NewPoolMembershipSync(std::shared_ptr<cognito::Client> client) {
  // Both builders below test the client before calling, so this branch only serves other callers.
  if (!client) return nullptr;
  return cognito::NewMembershipSync(std::move(client));
}

std::shared_ptr<adapters::controller::InvitationController> InitInvitationController(const InvitationWiring& w) {
  adapters::controller::InvitationUseCases use_cases;
  // All three are needed before any use case is set. The tenant repository, clock and email sender
  // are not tested, so they can reach the use cases as null.
  if (w.store_client && w.staff_repo && w.user_pool) {
    auto store = infrastructure::dynamodb::NewInvitationRepo(w.store_client, w.table_name, w.clock);
    auto sync = NewPoolMembershipSync(w.user_pool);
    auto accounts = std::make_shared<cognito::UserPoolAccounts>(w.user_pool);
    use_cases.list_my_invitations = std::make_shared<inv::ListMyInvitations>(store);
    use_cases.revoke_invitation = std::make_shared<inv::RevokeInvitation>(store);
    use_cases.list_tenant_invitations = std::make_shared<inv::ListInvitationsByTenant>(store);
    use_cases.accept_invitation = std::make_shared<inv::AcceptInvitation>(store, w.staff_repo, sync);
    // One accounts object fills two separate parameters, hence the repeated argument.
    use_cases.create_invitation = inv::NewCreateInvitation(store, w.staff_repo, w.tenant_repo, accounts, accounts,
                                                           w.email_sender, w.clock);
  }
  // A null clock gives a null zone rather than stopping the wiring.
  const base::Zone zone = w.clock ? w.clock->Location() : nullptr;
  return std::make_shared<adapters::controller::InvitationController>(std::move(use_cases), w.tenant_repo, w.auth,
                                                                      w.admin_auth, w.logger, zone);
}

std::shared_ptr<inv::AcceptInvitationOnFirstLogin> InitAcceptInvitationOnFirstLogin(
    std::shared_ptr<infrastructure::dynamodb::TableClient> store_client, std::string table_name,
    std::shared_ptr<domain::repository::StaffRepository> staff_repo, std::shared_ptr<cognito::Client> user_pool,
    std::shared_ptr<const domain::clock::Clock> clock) {
  // This test has to come before the moves below, which empty the arguments.
  if (!store_client || !staff_repo || !user_pool) return nullptr;
  auto store = infrastructure::dynamodb::NewInvitationRepo(std::move(store_client), std::move(table_name),
                                                           std::move(clock));
  return inv::NewAcceptInvitationOnFirstLogin(std::move(store), std::move(staff_repo),
                                              NewPoolMembershipSync(std::move(user_pool)));
}

}  // namespace tolvia::main
