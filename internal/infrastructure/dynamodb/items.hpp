#pragma once
// The item layout of every record kind: builders (entity -> item) and readers
// (item -> entity). Builders never fail (their Result is always a value);
// readers stop at the first failure in the layout's reading order.
//
// Every time is stored as its stored-time text in UTC (our times carry no zone
// of their own); readers accept any RFC 3339 offset and fractions.

#include <string_view>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/resident.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

base::Result<Json> TenantToItem(const domain::entity::Tenant& tenant);
base::Result<Json> ResidenceToItem(const domain::entity::Residence& residence);
base::Result<Json> ResidentToItem(const domain::entity::Resident& resident);
base::Result<Json> PaymentToItem(const domain::entity::Payment& payment);
base::Result<Json> ChargeToItem(const domain::entity::Charge& charge);
base::Result<Json> StaffToItem(const domain::entity::Staff& staff);
base::Result<Json> InvitationToItem(const domain::entity::Invitation& invitation);
base::Result<Json> TemplateToItem(const domain::entity::CommunicationTemplate& tmpl);
base::Result<Json> TransactionToItem(const domain::entity::Transaction& transaction);

base::Result<domain::entity::Tenant> ItemToTenant(const Json& item);
base::Result<domain::entity::Residence> ItemToResidence(const Json& item);
base::Result<domain::entity::Payment> ItemToPayment(const Json& item);
base::Result<domain::entity::Charge> ItemToCharge(const Json& item);
base::Result<domain::entity::Staff> ItemToStaff(const Json& item);
base::Result<domain::entity::Invitation> ItemToInvitation(const Json& item);
base::Result<domain::entity::CommunicationTemplate> ItemToTemplate(const Json& item);
base::Result<domain::entity::Transaction> ItemToTransaction(const Json& item);
base::Result<domain::entity::Notification> ItemToNotification(const Json& item);

// The readers of the long lists, of an item wherever it lies (ItemToResidence
// and the others read through these).
base::Result<domain::entity::Residence> ReadResidence(const cloud::attr::ItemFields& item);
base::Result<domain::entity::Staff> ReadStaff(const cloud::attr::ItemFields& item);
base::Result<domain::entity::Transaction> ReadTransaction(const cloud::attr::ItemFields& item);

// The attributes ItemToResidence, ItemToPayment, ItemToStaff and
// ItemToTransaction look at, for queries that ask the table only for what they
// decode.
const std::vector<std::string_view>& ResidenceReadAttributes();
const std::vector<std::string_view>& PaymentReadAttributes();
const std::vector<std::string_view>& StaffReadAttributes();
const std::vector<std::string_view>& TransactionReadAttributes();

}  // namespace tolvia::infrastructure::dynamodb
