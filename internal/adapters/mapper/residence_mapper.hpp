/*
 * Copies residence requests into the use cases' inputs and residence entities into response
 * records. The community's id is always a separate argument, not a field read from the request.
 * Values pass through unchecked, and the fee leaves the entity as a number of cents.
 */
#pragma once
// Residences between the interface's records and the use cases.

#include <string>
#include <vector>

#include "internal/adapters/dto/residence_dto.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::adapters::mapper {

inline application::residence::CreateResidenceInput ToCreateResidenceInput(
    const dto::CreateResidenceRequest& r, const std::string& tenant_id, const std::string& created_by) {
  // The fields are filled by position and several neighbours are texts, so two of them swapped
  // would still compile; keep this order in step with the input struct.
  return application::residence::CreateResidenceInput{tenant_id, r.house_id, r.owner_name, r.contact_email,
                                                      r.phone,   r.monthly_fee, created_by};
}

// Takes no creator, unlike the input for creating: an update does not pass on who made it.
inline application::residence::UpdateResidenceInput ToUpdateResidenceInput(const dto::UpdateResidenceRequest& r,
                                                                           const std::string& tenant_id) {
  return application::residence::UpdateResidenceInput{tenant_id, r.house_id, r.owner_name, r.contact_email,
                                                      r.phone,   r.monthly_fee};
}

inline dto::ResidenceResponse ToResidenceResponse(const domain::entity::Residence& r) {
  return dto::ResidenceResponse{r.ResidenceID(),          r.OwnerName(),       r.ContactEmail(), r.Phone(),
                                r.MonthlyFee().Cents(),   r.Status().String(), r.CreatedBy()};
}

inline dto::CreateResidenceResponse ToCreateResidenceResponse(const domain::entity::Residence& r) {
  // Works only while the create response is the same type as ResidenceResponse or can be made from
  // it; a field added to one alone needs its own mapping here.
  return ToResidenceResponse(r);
}

inline dto::UpdateResidenceResponse ToUpdateResidenceResponse(const domain::entity::Residence& r) {
  // Built separately because this record ends at the status and leaves out the creator that
  // ToResidenceResponse includes.
  return dto::UpdateResidenceResponse{r.ResidenceID(), r.OwnerName(),        r.ContactEmail(),
                                      r.Phone(),       r.MonthlyFee().Cents(), r.Status().String()};
}

// The same order as given.
inline dto::ListResidencesResponse ToListResidencesResponse(const std::vector<domain::entity::Residence>& list) {
  dto::ListResidencesResponse out;
  out.residences.reserve(list.size());
  // Each entry has the full single-residence form, creator included, and no residence is filtered
  // out by its status.
  for (const auto& r : list) out.residences.push_back(ToResidenceResponse(r));
  return out;
}

}  // namespace tolvia::adapters::mapper
