#pragma once
// The key texts of the single table. An e-mail address in a key is always
// lower-cased first; every other part is used unchanged.

#include <string>
#include <string_view>

#include "internal/base/time.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The sort key of community and residence items.
inline constexpr std::string_view kMetadataSK = "METADATA";

std::string TenantPK(std::string_view tenant_id);                                // TENANT#t
std::string GSI1PK(std::string_view tenant_id);                                  // TENANT#t
std::string ResidencePK(std::string_view tenant_id, std::string_view house_id);  // TENANT#t#HOUSE#h
std::string GSI1ResidenceSK(std::string_view house_id);                          // HOUSE#h#METADATA
std::string ResidentSK(std::string_view email);                                  // RESIDENT#e
std::string PaymentSK(std::string_view month);                                   // PAYMENT#m
std::string GSI1PaymentSK(std::string_view house_id, std::string_view month);  // HOUSE#h#PAYMENT#m
std::string ChargeSK(std::string_view charge_id);                              // CHARGE#id
std::string GSI5PK(std::string_view tenant_id);                                // TENANT#t#CHARGE
// The month (YYYY-MM) of the logged time, "#", the charge ID. Times carry no
// zone of their own here: the month is read in UTC, the zone they are stored in.
std::string GSI5SK(base::Time logged, std::string_view charge_id);
std::string StaffUserSK(std::string_view email);                               // USER#e
std::string StaffEmailPK(std::string_view email);                              // EMAIL#e
std::string InviteSK(std::string_view email);                                  // INVITE#e
std::string InviteEmailPK(std::string_view email);                             // INVITE#EMAIL#e
std::string TemplateSK(std::string_view template_id);                          // TEMPLATE#id
std::string TemplateGSI1SK(std::string_view category, std::string_view name);  // TEMPLATE#c#n
std::string TransactionSK(std::string_view transaction_id);                    // TRANSACTION#id
std::string TransactionGSI1SK(base::Time logged);                 // TRANSACTION#<stored time>
std::string NotificationGSI1SKPrefix(std::string_view house_id);  // NOTIFICATION#h#

// The key of an item: {"PK": {"S": pk}, "SK": {"S": sk}}.
Json TableKey(std::string_view pk, std::string_view sk);

// The stored-time text: RFC 3339, whole seconds (fractions truncated), "Z".
std::string StoredTime(base::Time t);

// PK "#" SK of an item; a missing or non-text attribute counts as "".
std::string ItemKey(const Json& item);

}  // namespace tolvia::infrastructure::dynamodb
