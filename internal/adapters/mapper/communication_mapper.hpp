/*
 * Turns stored communication templates into response records, and the recipients of a send request
 * into the use case's input. Both lists keep their order and length, and a single template may be
 * missing, which gives an empty record instead of an error.
 */
#pragma once
// Communication templates and batches between the interface's records and the use cases.

#include <optional>
#include <string>
#include <vector>

#include "internal/adapters/dto/communication_dto.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/communication_template.hpp"

namespace tolvia::adapters::mapper {

// Field by field; times as RFC 3339 in UTC. No template: every text empty.
inline dto::TemplateResponse ToTemplateResponse(const std::optional<domain::entity::CommunicationTemplate>& t) {
  if (!t) return {};
  return dto::TemplateResponse{t->ID(),
                               t->Name(),
                               t->Category().String(),
                               t->SubjectRaw(),
                               t->BodyRaw(),
                               t->IsBuiltIn(),
                               base::FormatRFC3339(t->CreatedAt()),
                               base::FormatRFC3339(t->UpdatedAt())};
}

inline std::vector<dto::TemplateResponse> ToListTemplatesResponse(
    const std::vector<domain::entity::CommunicationTemplate>& list) {
  std::vector<dto::TemplateResponse> out;
  out.reserve(list.size());
  // Each template is copied into a temporary optional to fit the parameter, so it is always
  // present here and the empty record cannot come out of this loop.
  for (const auto& t : list) out.push_back(ToTemplateResponse(t));
  return out;
}

inline std::vector<application::communication::SendRecipient> ToSendRecipients(
    const std::vector<dto::SendRecipientDTO>& list) {
  std::vector<application::communication::SendRecipient> out;
  out.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The position in the request becomes the recipient's index, so three recipients get 0, 1 and
    // 2, and two entries with the same email stay distinct. The cast is written out because braces
    // refuse an implicit narrowing from size_t.
    out.push_back({static_cast<int>(i), list[i].house_id, list[i].email, list[i].owner_name});
  }
  return out;
}

}  // namespace tolvia::adapters::mapper
