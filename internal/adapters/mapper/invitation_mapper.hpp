#pragma once
// Invitations as the interface receives them.

#include <functional>
#include <string>
#include <vector>

#include "internal/adapters/dto/invitation_dto.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/invitation.hpp"

namespace tolvia::adapters::mapper {

// Community id -> community name ("" when unknown).
using TenantNameResolver = std::function<std::string(const std::string& tenant_id)>;

// The expiry as RFC 3339 with whole seconds, in `zone` ("Z" for UTC, else the
// zone's offset at that instant).
inline std::string FormatExpiry(const domain::entity::Invitation& inv, base::Zone zone) {
  return base::FormatRFC3339(base::TruncateToSeconds(inv.ExpiresAt()), zone);
}

inline dto::TenantInvitationResponse ToTenantInvitationResponse(const domain::entity::Invitation& inv,
                                                                 base::Zone zone = nullptr) {
  return dto::TenantInvitationResponse{inv.Email(),         inv.Name(),      inv.Role().String(),
                                       inv.Status().String(), inv.InvitedBy(), FormatExpiry(inv, zone)};
}

inline dto::ListTenantInvitationsResponse ToListTenantInvitationsResponse(
    const std::vector<domain::entity::Invitation>& list, base::Zone zone = nullptr) {
  dto::ListTenantInvitationsResponse out;
  out.invitations.reserve(list.size());
  for (const auto& inv : list) out.invitations.push_back(ToTenantInvitationResponse(inv, zone));
  return out;
}

// Only the invitations whose status is exactly "pending", in order; the resolver
// is asked once per pending invitation.
inline std::vector<dto::MyInvitationResponse> ToMyInvitationList(
    const std::vector<domain::entity::Invitation>& list, const TenantNameResolver& resolver,
    base::Zone zone = nullptr) {
  std::vector<dto::MyInvitationResponse> out;
  for (const auto& inv : list) {
    if (inv.Status() != domain::entity::kInvitationStatusPending) continue;
    out.push_back(dto::MyInvitationResponse{inv.TenantID(),
                                            resolver ? resolver(inv.TenantID()) : std::string(),
                                            inv.Role().String(), inv.Status().String(),
                                            inv.InvitedBy(), FormatExpiry(inv, zone)});
  }
  return out;
}

}  // namespace tolvia::adapters::mapper
