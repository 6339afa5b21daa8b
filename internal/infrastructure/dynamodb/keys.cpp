/*
 * Builds the key texts of the single table and its indexes by joining fixed labels and the
 * caller's parts with "#". Larger keys are made from smaller ones: ResidencePK starts with the
 * text of TenantPK, and GSI1PaymentSK ends with that of PaymentSK, so a changed label reaches
 * both. Items are found by these exact texts, so a change here would hide items stored before it.
 */
#include "internal/infrastructure/dynamodb/keys.hpp"

#include <nlohmann/json.hpp>

#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {
// Reserves the joined size first, so the appends do not grow the text again. Nested calls may pass
// temporaries as views, because those live until the whole expression ends.
std::string Cat(std::string_view a, std::string_view b) {
  std::string out;
  out.reserve(a.size() + b.size());
  out.append(a).append(b);
  return out;
}
}  // namespace

std::string TenantPK(std::string_view tenant_id) { return Cat("TENANT#", tenant_id); }
std::string GSI1PK(std::string_view tenant_id) { return Cat("TENANT#", tenant_id); }
std::string ResidencePK(std::string_view tenant_id, std::string_view house_id) {
  return Cat(Cat(TenantPK(tenant_id), "#HOUSE#"), house_id);
}
std::string GSI1ResidenceSK(std::string_view house_id) {
  return Cat(Cat("HOUSE#", house_id), "#METADATA");
}
std::string ResidentSK(std::string_view email) { return Cat("RESIDENT#", base::ToLower(email)); }
std::string PaymentSK(std::string_view month) { return Cat("PAYMENT#", month); }
std::string GSI1PaymentSK(std::string_view house_id, std::string_view month) {
  return Cat(Cat(Cat("HOUSE#", house_id), "#"), PaymentSK(month));
}
std::string ChargeSK(std::string_view charge_id) { return Cat("CHARGE#", charge_id); }
std::string GSI5PK(std::string_view tenant_id) { return Cat(TenantPK(tenant_id), "#CHARGE"); }
// The month in front lets a range of sort keys select one month of a tenant's charges.
std::string GSI5SK(base::Time logged, std::string_view charge_id) {
  return Cat(Cat(base::MonthKeyOf(logged), "#"), charge_id);
}
std::string StaffUserSK(std::string_view email) { return Cat("USER#", base::ToLower(email)); }
std::string StaffEmailPK(std::string_view email) { return Cat("EMAIL#", base::ToLower(email)); }
std::string InviteSK(std::string_view email) { return Cat("INVITE#", base::ToLower(email)); }
std::string InviteEmailPK(std::string_view email) {
  return Cat("INVITE#EMAIL#", base::ToLower(email));
}
std::string TemplateSK(std::string_view template_id) { return Cat("TEMPLATE#", template_id); }
std::string TemplateGSI1SK(std::string_view category, std::string_view name) {
  return Cat(Cat(Cat("TEMPLATE#", category), "#"), name);
}
std::string TransactionSK(std::string_view transaction_id) {
  return Cat("TRANSACTION#", transaction_id);
}
std::string TransactionGSI1SK(base::Time logged) { return Cat("TRANSACTION#", StoredTime(logged)); }
// The closing "#" keeps houses apart: "NOTIFICATION#A1#" does not begin the keys of house A12.
std::string NotificationGSI1SKPrefix(std::string_view house_id) {
  return Cat(Cat("NOTIFICATION#", house_id), "#");
}

Json TableKey(std::string_view pk, std::string_view sk) { return cloud::attr::Key(pk, sk); }

// Whole seconds in UTC give texts of equal length, so their order as text is their order in time.
std::string StoredTime(base::Time t) { return base::FormatRFC3339(base::TruncateToSeconds(t)); }

std::string ItemKey(const Json& item) {
  std::string pk = cloud::attr::GetS(item, "PK").value_or("");
  std::string sk = cloud::attr::GetS(item, "SK").value_or("");
  return pk + "#" + sk;
}

}  // namespace tolvia::infrastructure::dynamodb
