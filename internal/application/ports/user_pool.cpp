/*
 * Works out whether a pool account is still claimed by a membership or an invitation.
 * LeftByOwnAttempt looks at the account's own fields first, then at the memberships, and last asks
 * HeldByPendingInvitation, so a store is read only while the answer is still open. A read that
 * fails is passed on as an error, never turned into a yes or no.
 */
#include "internal/application/ports/user_pool.hpp"

#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/repository/invitation_repository.hpp"
#include "internal/domain/repository/staff_repository.hpp"

namespace tolvia::application::ports {

// Out-of-line destructors anchor each port's virtual table here.
UserCreator::~UserCreator() = default;
UserRemover::~UserRemover() = default;
UserGroupDeleter::~UserGroupDeleter() = default;
UserPasswordResetter::~UserPasswordResetter() = default;
MembershipSync::~MembershipSync() = default;

base::Result<AccountState> UserCreator::ReadAccount(const base::Context& ctx, std::string_view email) {
  TOLVIA_TRY_ASSIGN(auto held, ReadHeldAccount(ctx, email));
  return held.state;
}

base::Result<bool> HeldByPendingInvitation(const base::Context& ctx, std::string_view email,
                                           std::string_view except_tenant_id,
                                           domain::repository::InvitationRepository& invitations) {
  // Listed after the store's lazy expiry: an invitation past its time holds nothing.
  TOLVIA_TRY_ASSIGN(auto listed, invitations.ListByEmail(ctx, email));
  for (const auto& invitation : listed) {
    // The excepted tenant's own invitation does not count: with "t1" excepted, one pending in "t1"
    // gives false, and another pending in "t2" gives true.
    if (invitation.Status() == domain::entity::kInvitationStatusPending && invitation.TenantID() != except_tenant_id) {
      return true;
    }
  }
  return false;
}

base::Result<bool> LeftByOwnAttempt(const base::Context& ctx, const HeldAccount& account,
                                    std::string_view tenant_id, std::string_view email,
                                    domain::repository::StaffRepository& staff,
                                    domain::repository::InvitationRepository* invitations) {
  // The empty check comes before the comparison because an account without a tenant would
  // otherwise match an empty tenant_id.
  if (account.state != AccountState::kAwaitingFirstSignIn || account.tenant_id.empty() ||
      account.tenant_id != tenant_id) {
    return false;
  }
  TOLVIA_TRY_ASSIGN(auto memberships, staff.FindMembershipsByEmail(ctx, email));
  // One membership found is enough to refuse, whichever tenant it belongs to.
  if (!memberships.empty()) return false;
  // With no invitation store given, the account and the memberships alone decide.
  if (!invitations) return true;
  TOLVIA_TRY_ASSIGN(bool held, HeldByPendingInvitation(ctx, email, tenant_id, *invitations));
  return !held;
}

}  // namespace tolvia::application::ports
