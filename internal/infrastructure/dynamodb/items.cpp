/*
 * Translates domain entities into DynamoDB items and back; notifications are only read here. A
 * builder derives the table and index keys from the entity's fields and then writes the data
 * attributes, while a reader ignores the keys and rebuilds the entity from the data alone. A
 * required attribute that is missing or malformed ends the read with an error, whereas optional
 * ones fall back to an empty value or a default. Some readers work on ItemFields with a Json
 * version that merely wraps the item, so both sources share one set of rules. The attribute lists
 * at the end have to stay in step with what their readers look up.
 */
#include "internal/infrastructure/dynamodb/items.hpp"

#include <charconv>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using namespace domain;

// Binds the value of a Result expression to `var`, or returns its error.
#define STORE_ASSIGN(var, expr)                               \
  auto var##_result = (expr);                                 \
  if (!var##_result) return base::Fail(var##_result.error()); \
  auto var = std::move(*var##_result)

namespace {

// Leaves an empty optional text out of the item altogether. The readers fetch these attributes
// with OptString and treat an empty text as not given, so absent and empty mean the same after a
// round trip.
void PutIfNotEmpty(Json& item, const char* name, const std::string& value) {
  if (!value.empty()) item[name] = attr::S(value);
}

// A required money attribute: absent gives "missing attribute %q"; a bad value
// the codec's error wrapped in `wrap_text`.
base::Result<vo::Money> RequiredMoney(const attr::ItemFields& item, const char* name,
                                      std::string_view wrap_text) {
  // Only absence is decided here. An attribute that is present but not a Number still goes to the
  // codec through `n`, so it is reported under `wrap_text` and not as missing.
  const attr::ValueText value = item.Find(name);
  if (!value.present) return base::Fail("missing attribute " + base::Quote(name));
  auto money = UnmarshalMoneyText(value.n);
  if (!money) return base::Fail(base::Wrap(money.error(), wrap_text));
  return *money;
}
// Wraps the item for the duration of the call; the result is a value, so nothing refers to the
// wrapper afterwards.
base::Result<vo::Money> RequiredMoney(const Json& item, const char* name, std::string_view wrap_text) {
  return RequiredMoney(attr::JsonItem(item), name, wrap_text);
}

// A required time attribute: the text as AttrString, then parsed.
base::Result<base::Time> RequiredTime(const attr::ItemFields& item, const char* name,
                                      std::string_view wrap_text) {
  // The order of the checks gives three separate errors: absent, present but not a string, and a
  // string that is not an RFC 3339 time. Only the last carries `wrap_text`.
  const attr::ValueText value = item.Find(name);
  if (!value.present) return base::Fail("missing attribute " + base::Quote(name));
  if (!value.s) return base::Fail("attribute " + base::Quote(name) + " is not a string");
  auto parsed = base::ParseRFC3339(*value.s);
  if (!parsed) return base::Fail(base::Wrap(parsed.error(), wrap_text));
  return *parsed;
}
base::Result<base::Time> RequiredTime(const Json& item, const char* name, std::string_view wrap_text) {
  return RequiredTime(attr::JsonItem(item), name, wrap_text);
}

// The decimal integer at the start of a Number's text; `fallback` when the
// attribute is missing, is not a Number or does not begin with an integer.
int LeadingInt(const Json& item, const char* name, int fallback) {
  // DynamoDB delivers numbers as text, so a stored value need not look like an integer. Here
  // "15.9" gives 15, "-3" gives -3, "1e2" gives 1, and "x5" gives the fallback.
  auto text = attr::GetNText(item, name);
  if (!text) return fallback;
  std::string_view s = *text;
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) ++pos;
  std::size_t digits_start = pos;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
  // No digit follows: the text is empty, a lone sign or starts with something else. Past this
  // point `s` has at least one character, so reading s[0] is within bounds.
  if (pos == digits_start) return fallback;
  // std::from_chars accepts a leading minus but not a plus, so the plus is cut off. For "+12.5",
  // pos is 3 and the piece starts at 1 with length 2, giving "12".
  std::string_view number = s.substr(s[0] == '+' ? 1 : 0, pos - (s[0] == '+' ? 1 : 0));
  long long value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Parsing into a long long lets a value such as 3000000000 be seen as too large for int instead
  // of being cut short; beyond long long, from_chars itself reports the overflow. Both end in the
  // fallback.
  if (ec != std::errc() || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    return fallback;
  }
  return static_cast<int>(value);
}

}  // namespace

// ---- builders ---------------------------------------------------------------

base::Result<Json> TenantToItem(const entity::Tenant& tenant) {
  Json item = Json::object();
  item["PK"] = attr::S(TenantPK(tenant.TenantID()));
  // The community's own item sits in the same partition as its staff, invitations, templates and
  // transactions, so the sort key alone tells them apart. A query on TenantPK without a sort key
  // condition returns all of these kinds.
  item["SK"] = attr::S(kMetadataSK);
  item["tenantID"] = attr::S(tenant.TenantID());
  item["name"] = attr::S(tenant.Name());
  item["dueDay"] = attr::N(tenant.DueDay());
  item["delinquencyMonths"] = attr::N(tenant.DelinquencyMonths());
  // The two templates are written even when empty, unlike the optional texts of other entities;
  // the reader accepts them either way.
  item["reminderTemplate"] = attr::S(tenant.ReminderTemplate());
  item["delinquencyTemplate"] = attr::S(tenant.DelinquencyTemplate());
  return item;
}

base::Result<Json> ResidenceToItem(const entity::Residence& residence) {
  Json item = Json::object();
  // Residents, payments and charges of a house use this same partition key, so one query on it can
  // fetch the house together with everything recorded under it.
  item["PK"] = attr::S(ResidencePK(residence.TenantID(), residence.ResidenceID()));
  item["SK"] = attr::S(kMetadataSK);
  // GSI1 gathers residences, payments, templates and transactions of a community under one key.
  // Their sort keys have to keep the kinds distinguishable for a query that wants just one of
  // them.
  item["GSI1PK"] = attr::S(GSI1PK(residence.TenantID()));
  item["GSI1SK"] = attr::S(GSI1ResidenceSK(residence.ResidenceID()));
  item["tenantID"] = attr::S(residence.TenantID());
  item["houseID"] = attr::S(residence.ResidenceID());
  item["ownerName"] = attr::S(residence.OwnerName());
  // Written even when empty, because the reader requires the attribute to be present but takes an
  // empty text as no address. Leaving it out would make the residence unreadable.
  item["contactEmail"] = attr::S(residence.ContactEmail());
  PutIfNotEmpty(item, "phone", residence.Phone());
  item["monthlyFee"] = MarshalMoney(residence.MonthlyFee());
  item["status"] = attr::S(residence.Status().String());
  PutIfNotEmpty(item, "createdBy", residence.CreatedBy());
  return item;
}

base::Result<Json> ResidentToItem(const entity::Resident& resident) {
  Json item = Json::object();
  item["PK"] = attr::S(ResidencePK(resident.TenantID(), resident.HouseID()));
  // The address identifies a resident within a house, so two residents of one house with the same
  // address share an item. It goes into the key as the entity gives it, without the lower-casing
  // that staff and invitations get here.
  item["SK"] = attr::S(ResidentSK(resident.Email()));
  item["tenantID"] = attr::S(resident.TenantID());
  item["houseID"] = attr::S(resident.HouseID());
  item["fullName"] = attr::S(resident.FullName());
  item["email"] = attr::S(resident.Email());
  item["moveInDate"] = attr::S(StoredTime(resident.MoveInDate()));
  PutIfNotEmpty(item, "phone", resident.Phone());
  PutIfNotEmpty(item, "createdBy", resident.CreatedBy());
  return item;
}

base::Result<Json> PaymentToItem(const entity::Payment& payment) {
  Json item = Json::object();
  std::string pk = ResidencePK(payment.TenantID(), payment.HouseID());
  // The month, not the payment ID, forms the sort key. Two payments of one house for the same
  // month land on the same item, and an unconditional put of the second would replace the first.
  std::string sk = PaymentSK(payment.MonthPaid());
  item["PK"] = attr::S(pk);
  item["SK"] = attr::S(sk);
  item["GSI1PK"] = attr::S(GSI1PK(payment.TenantID()));
  item["GSI1SK"] = attr::S(GSI1PaymentSK(payment.HouseID(), payment.MonthPaid()));
  // GSI4 finds a payment by its ID alone, which the main key does not contain. Its sort key holds
  // the main key, partition and sort part joined by "#", and therefore has to be built from the
  // same `pk` and `sk`.
  item["GSI4PK"] = attr::S("PAYMENT#" + payment.PaymentID());
  item["GSI4SK"] = attr::S(pk + "#" + sk);
  item["paymentID"] = attr::S(payment.PaymentID());
  item["tenantID"] = attr::S(payment.TenantID());
  item["houseID"] = attr::S(payment.HouseID());
  item["amount"] = MarshalMoney(payment.Amount());
  item["monthPaid"] = attr::S(payment.MonthPaid());
  item["dateLogged"] = attr::S(StoredTime(payment.DateLogged()));
  item["status"] = attr::S(payment.Status().String());
  PutIfNotEmpty(item, "batchID", payment.BatchID());
  PutIfNotEmpty(item, "createdBy", payment.CreatedBy());
  PutIfNotEmpty(item, "description", payment.Description());
  return item;
}

base::Result<Json> ChargeToItem(const entity::Charge& charge) {
  Json item = Json::object();
  std::string pk = ResidencePK(charge.TenantID(), charge.HouseID());
  // Keyed by its own ID, so a house can have several charges in one month, which the month-based
  // key of payments rules out.
  std::string sk = ChargeSK(charge.ChargeID());
  item["PK"] = attr::S(pk);
  item["SK"] = attr::S(sk);
  // Shares GSI4 with payments; the prefix keeps a charge and a payment apart even if their IDs
  // were equal.
  item["GSI4PK"] = attr::S("CHARGE#" + charge.ChargeID());
  item["GSI4SK"] = attr::S(pk + "#" + sk);
  // GSI5 holds the charges of a whole community, across houses, with the date logged and the ID in
  // the sort key. Changing the date of a charge moves its index entry but leaves the main key
  // alone.
  item["GSI5PK"] = attr::S(GSI5PK(charge.TenantID()));
  item["GSI5SK"] = attr::S(GSI5SK(charge.DateLogged(), charge.ChargeID()));
  item["chargeID"] = attr::S(charge.ChargeID());
  item["tenantID"] = attr::S(charge.TenantID());
  item["houseID"] = attr::S(charge.HouseID());
  item["amount"] = MarshalMoney(charge.Amount());
  item["concept"] = attr::S(charge.Concept());
  item["dateLogged"] = attr::S(StoredTime(charge.DateLogged()));
  item["status"] = attr::S(charge.Status().String());
  PutIfNotEmpty(item, "createdBy", charge.CreatedBy());
  return item;
}

base::Result<Json> StaffToItem(const entity::Staff& staff) {
  Json item = Json::object();
  std::string email = base::ToLower(staff.Email());
  item["PK"] = attr::S(TenantPK(staff.TenantID()));
  item["SK"] = attr::S(StaffUserSK(email));
  // Takes TenantPK where the other builders call GSI1PK, so a query for staff on GSI1 has to build
  // its key with TenantPK too.
  item["GSI1PK"] = attr::S(TenantPK(staff.TenantID()));
  item["GSI1SK"] = attr::S(StaffUserSK(email));
  // GSI3 turns the main key around: the address is the partition and the community the sort key,
  // which answers in which communities an address is staff.
  item["GSI3PK"] = attr::S(StaffEmailPK(email));
  item["GSI3SK"] = attr::S(TenantPK(staff.TenantID()));
  item["tenantID"] = attr::S(staff.TenantID());
  item["name"] = attr::S(staff.Name());
  item["email"] = attr::S(staff.Email());
  item["role"] = attr::S(staff.Role().String());
  item["status"] = attr::S(staff.Status().String());
  PutIfNotEmpty(item, "appVersion", staff.AppVersion());
  PutIfNotEmpty(item, "os", staff.OS());
  // A zero time means never seen and is left out; the reader likewise takes an absent "lastSeen"
  // as no visit.
  if (!base::IsZero(staff.LastSeen())) item["lastSeen"] = attr::S(StoredTime(staff.LastSeen()));
  return item;
}

base::Result<Json> InvitationToItem(const entity::Invitation& invitation) {
  Json item = Json::object();
  std::string email = base::ToLower(invitation.Email());
  item["PK"] = attr::S(TenantPK(invitation.TenantID()));
  // The invitation ID plays no part in the keys, so a later invitation for the same address lands
  // on this very item. Keeping a pending one from being overwritten is up to the condition of the
  // write.
  item["SK"] = attr::S(InviteSK(email));
  // The same index as staff memberships but with a partition key of its own, so listing the
  // invitations of an address does not go through InviteEmailPK and StaffEmailPK at once.
  item["GSI3PK"] = attr::S(InviteEmailPK(email));
  item["GSI3SK"] = attr::S(TenantPK(invitation.TenantID()));
  item["invitationID"] = attr::S(invitation.ID());
  item["tenantID"] = attr::S(invitation.TenantID());
  item["email"] = attr::S(invitation.Email());
  item["name"] = attr::S(invitation.Name());
  item["role"] = attr::S(invitation.Role().String());
  item["status"] = attr::S(invitation.Status().String());
  item["invitedBy"] = attr::S(invitation.InvitedBy());
  item["expiresAt"] = attr::S(StoredTime(invitation.ExpiresAt()));
  item["createdAt"] = attr::S(StoredTime(invitation.CreatedAt()));
  return item;
}

base::Result<Json> TemplateToItem(const entity::CommunicationTemplate& tmpl) {
  Json item = Json::object();
  item["PK"] = attr::S(TenantPK(tmpl.TenantID()));
  item["SK"] = attr::S(TemplateSK(tmpl.ID()));
  item["GSI1PK"] = attr::S(GSI1PK(tmpl.TenantID()));
  // Category and name form the index key, so renaming a template or changing its category moves it
  // within GSI1. The main key depends on the ID and stays, which lets such an edit be written over
  // the same item.
  item["GSI1SK"] = attr::S(TemplateGSI1SK(tmpl.Category().String(), tmpl.Name()));
  item["templateID"] = attr::S(tmpl.ID());
  item["tenantID"] = attr::S(tmpl.TenantID());
  item["name"] = attr::S(tmpl.Name());
  item["category"] = attr::S(tmpl.Category().String());
  item["subjectRaw"] = attr::S(tmpl.SubjectRaw());
  item["bodyRaw"] = attr::S(tmpl.BodyRaw());
  item["isBuiltIn"] = attr::Bool(tmpl.IsBuiltIn());
  item["createdBy"] = attr::S(tmpl.CreatedBy());
  item["createdAt"] = attr::S(StoredTime(tmpl.CreatedAt()));
  item["updatedAt"] = attr::S(StoredTime(tmpl.UpdatedAt()));
  return item;
}

base::Result<Json> TransactionToItem(const entity::Transaction& transaction) {
  Json item = Json::object();
  item["PK"] = attr::S(TenantPK(transaction.TenantID()));
  item["SK"] = attr::S(TransactionSK(transaction.TransactionID()));
  item["GSI1PK"] = attr::S(GSI1PK(transaction.TenantID()));
  // Built from the date alone, so transactions logged at the same time have equal index keys.
  // DynamoDB allows that in a secondary index; the transaction ID in the main key keeps the items
  // separate.
  item["GSI1SK"] = attr::S(TransactionGSI1SK(transaction.DateLogged()));
  item["transactionID"] = attr::S(transaction.TransactionID());
  item["tenantID"] = attr::S(transaction.TenantID());
  item["transactionType"] = attr::S(transaction.TransactionType().String());
  item["amount"] = MarshalMoney(transaction.Amount());
  item["description"] = attr::S(transaction.Description());
  item["category"] = attr::S(transaction.Category());
  item["createdBy"] = attr::S(transaction.CreatedBy());
  item["dateLogged"] = attr::S(StoredTime(transaction.DateLogged()));
  return item;
}

// ---- readers ----------------------------------------------------------------

base::Result<entity::Tenant> ItemToTenant(const Json& item) {
  // STORE_ASSIGN declares both `tenant_id` and `tenant_id_result` and may return from the
  // function. The readers therefore stop at the first bad attribute, and the order of these lines
  // decides which error is reported when several are bad.
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(name, AttrString(item, "name"));
  // The two numbers cannot make the read fail: a missing or unusable one takes the domain default,
  // so a community stored without them still loads.
  int due_day = LeadingInt(item, "dueDay", entity::kDefaultDueDay);
  int months = LeadingInt(item, "delinquencyMonths", entity::kDefaultDelinquencyMonths);
  return entity::ReconstructTenant(std::move(tenant_id), std::move(name), due_day, months,
                                   OptString(item, "reminderTemplate"),
                                   OptString(item, "delinquencyTemplate"));
}

base::Result<entity::Residence> ItemToResidence(const Json& item) { return ReadResidence(attr::JsonItem(item)); }

base::Result<entity::Residence> ReadResidence(const attr::ItemFields& item) {
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(house_id, AttrString(item, "houseID"));
  STORE_ASSIGN(owner_name, AttrString(item, "ownerName"));
  STORE_ASSIGN(contact, AttrString(item, "contactEmail"));
  vo::Email email;
  // Empty means no contact address and leaves `email` in its default state. Any other text must
  // parse, or the whole residence is refused.
  if (!contact.empty()) {
    auto parsed = vo::NewEmail(contact);
    if (!parsed) return base::Fail(base::Wrap(parsed.error(), "invalid residence email"));
    email = *parsed;
  }
  vo::PhoneNumber phone;
  // Absent and empty are alike here, matching the builder, which omits an empty phone; a phone
  // that is there has to be valid.
  if (std::string raw = OptString(item, "phone"); !raw.empty()) {
    auto parsed = vo::NewPhoneNumber(raw);
    if (!parsed) return base::Fail(base::Wrap(parsed.error(), "invalid residence phone"));
    phone = *parsed;
  }
  STORE_ASSIGN(fee, RequiredMoney(item, "monthlyFee", "unmarshal residence monthly fee"));
  STORE_ASSIGN(status, AttrString(item, "status"));
  return entity::ReconstructResidence(
      std::move(tenant_id), std::move(house_id), std::move(owner_name), email, phone, fee,
      entity::ResidenceStatus(status), OptString(item, "createdBy"));
}

base::Result<entity::Payment> ItemToPayment(const Json& item) {
  STORE_ASSIGN(payment_id, AttrString(item, "paymentID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(house_id, AttrString(item, "houseID"));
  STORE_ASSIGN(amount, RequiredMoney(item, "amount", "unmarshal payment amount"));
  STORE_ASSIGN(month, AttrString(item, "monthPaid"));
  STORE_ASSIGN(logged, RequiredTime(item, "dateLogged", "invalid payment dateLogged"));
  STORE_ASSIGN(status, AttrString(item, "status"));
  std::string batch_id = OptString(item, "batchID");
  std::string created_by = OptString(item, "createdBy");
  std::string description = OptString(item, "description");
  // An empty description goes to the plain constructor function below, so a stored empty text and
  // a missing attribute give the same payment. The strings are moved in just one of the two
  // branches, as the first one returns.
  if (!description.empty()) {
    return entity::ReconstructPaymentWithDescription(
        std::move(payment_id), std::move(tenant_id), std::move(house_id), amount, std::move(month),
        logged, entity::PaymentStatus(status), std::move(batch_id), std::move(created_by),
        std::move(description));
  }
  return entity::ReconstructPayment(
      std::move(payment_id), std::move(tenant_id), std::move(house_id), amount, std::move(month),
      logged, entity::PaymentStatus(status), std::move(batch_id), std::move(created_by));
}

base::Result<entity::Charge> ItemToCharge(const Json& item) {
  STORE_ASSIGN(charge_id, AttrString(item, "chargeID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(house_id, AttrString(item, "houseID"));
  STORE_ASSIGN(amount, RequiredMoney(item, "amount", "unmarshal charge amount"));
  STORE_ASSIGN(concept_text, AttrString(item, "concept"));
  STORE_ASSIGN(logged, RequiredTime(item, "dateLogged", "invalid charge dateLogged"));
  STORE_ASSIGN(status, AttrString(item, "status"));
  return entity::ReconstructCharge(std::move(charge_id), std::move(tenant_id), std::move(house_id),
                                   amount, std::move(concept_text), logged,
                                   vo::ChargeStatus(status), OptString(item, "createdBy"));
}

base::Result<entity::Staff> ItemToStaff(const Json& item) { return ReadStaff(attr::JsonItem(item)); }

base::Result<entity::Staff> ReadStaff(const attr::ItemFields& item) {
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(name, AttrString(item, "name"));
  STORE_ASSIGN(email_text, AttrString(item, "email"));
  // Unlike the contact of a residence, the address is not optional here: an empty text goes
  // through NewEmail as well, with no branch that skips it.
  auto email = vo::NewEmail(email_text);
  if (!email) return base::Fail(base::Wrap(email.error(), "invalid staff email"));
  STORE_ASSIGN(role, AttrString(item, "role"));
  STORE_ASSIGN(status, AttrString(item, "status"));
  std::string app_version = OptString(item, "appVersion");
  std::string os = OptString(item, "os");
  base::Time last_seen{};
  bool has_last_seen = false;
  // Deliberately lenient compared with RequiredTime: a "lastSeen" that is missing, not a string,
  // unparsable or zero counts as never seen and does not keep the member from loading.
  if (auto text = item.Find("lastSeen").s) {
    if (auto parsed = base::ParseRFC3339(*text); parsed && !base::IsZero(*parsed)) {
      last_seen = *parsed;
      has_last_seen = true;
    }
  }
  // One of the three is enough. With only "os" stored, the member is rebuilt with an empty app
  // version and a zero last visit, and nothing that was stored is lost.
  if (!app_version.empty() || !os.empty() || has_last_seen) {
    return entity::ReconstructStaffWithVersion(std::move(tenant_id), std::move(name), *email,
                                               entity::StaffRole(role), entity::StaffStatus(status),
                                               std::move(app_version), std::move(os), last_seen);
  }
  return entity::ReconstructStaff(std::move(tenant_id), std::move(name), *email,
                                  entity::StaffRole(role), entity::StaffStatus(status));
}

base::Result<entity::Invitation> ItemToInvitation(const Json& item) {
  STORE_ASSIGN(id, AttrString(item, "invitationID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(email_text, AttrString(item, "email"));
  auto email = vo::NewEmail(email_text);
  if (!email) return base::Fail(base::Wrap(email.error(), "invalid invitation email"));
  std::string name = OptString(item, "name");
  STORE_ASSIGN(role, AttrString(item, "role"));
  // The status is taken as stored and is not compared with `expires_at`. An invitation past its
  // expiry comes out as pending, and it is for the repository to apply the lazy expiry.
  STORE_ASSIGN(status, AttrString(item, "status"));
  STORE_ASSIGN(invited_by, AttrString(item, "invitedBy"));
  STORE_ASSIGN(expires_at, RequiredTime(item, "expiresAt", "invalid invitation expiresAt"));
  STORE_ASSIGN(created_at, RequiredTime(item, "createdAt", "invalid invitation createdAt"));
  return entity::ReconstructInvitation(std::move(id), std::move(tenant_id), *email, std::move(name),
                                       entity::StaffRole(role), entity::InvitationStatus(status),
                                       std::move(invited_by), expires_at, created_at);
}

base::Result<entity::CommunicationTemplate> ItemToTemplate(const Json& item) {
  STORE_ASSIGN(id, AttrString(item, "templateID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(name, AttrString(item, "name"));
  STORE_ASSIGN(category, AttrString(item, "category"));
  STORE_ASSIGN(subject, AttrString(item, "subjectRaw"));
  STORE_ASSIGN(body, AttrString(item, "bodyRaw"));
  // A template without the flag, or with one that is not a Bool, counts as not built in.
  bool built_in = attr::GetBool(item, "isBuiltIn").value_or(false);
  STORE_ASSIGN(created_by, AttrString(item, "createdBy"));
  STORE_ASSIGN(created_at, RequiredTime(item, "createdAt", "invalid template createdAt"));
  STORE_ASSIGN(updated_at, RequiredTime(item, "updatedAt", "invalid template updatedAt"));
  return entity::ReconstructCommunicationTemplate(
      std::move(id), std::move(tenant_id), std::move(name), entity::TemplateCategory(category),
      std::move(subject), std::move(body), built_in, std::move(created_by), created_at, updated_at);
}

base::Result<entity::Transaction> ItemToTransaction(const Json& item) { return ReadTransaction(attr::JsonItem(item)); }

base::Result<entity::Transaction> ReadTransaction(const attr::ItemFields& item) {
  STORE_ASSIGN(id, AttrString(item, "transactionID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(type, AttrString(item, "transactionType"));
  STORE_ASSIGN(amount, RequiredMoney(item, "amount", "unmarshal transaction amount"));
  STORE_ASSIGN(description, AttrString(item, "description"));
  STORE_ASSIGN(logged, RequiredTime(item, "dateLogged", "invalid transaction dateLogged"));
  // The builder writes category and creator even when empty, but both are optional on reading, so
  // items without them still load.
  return entity::ReconstructTransaction(
      std::move(id), std::move(tenant_id), vo::TransactionType(type), amount,
      std::move(description), OptString(item, "category"), logged, OptString(item, "createdBy"));
}

base::Result<entity::Notification> ItemToNotification(const Json& item) {
  STORE_ASSIGN(id, AttrString(item, "notificationID"));
  STORE_ASSIGN(tenant_id, AttrString(item, "tenantID"));
  STORE_ASSIGN(house_id, AttrString(item, "houseID"));
  STORE_ASSIGN(type, AttrString(item, "type"));
  STORE_ASSIGN(channel, AttrString(item, "channel"));
  STORE_ASSIGN(recipient, AttrString(item, "recipient"));
  STORE_ASSIGN(status, AttrString(item, "status"));
  // No "sentAt" leaves the time unset, which stays distinguishable from any real time. A text that
  // is there but does not parse is an error, in contrast to the "lastSeen" of staff.
  std::optional<base::Time> sent_at;
  if (auto text = attr::GetS(item, "sentAt")) {
    auto parsed = base::ParseRFC3339(*text);
    if (!parsed) return base::Fail(base::Wrap(parsed.error(), "invalid notification sentAt"));
    sent_at = *parsed;
  }
  return entity::ReconstructNotification(std::move(id), std::move(tenant_id), std::move(house_id),
                                         std::move(type), std::move(channel), std::move(recipient),
                                         entity::NotificationStatus(status), sent_at);
}

#undef STORE_ASSIGN

// Has to name every attribute that ReadResidence looks up. A required one left out makes each read
// of a so limited item fail; an optional one, such as "phone", silently comes back empty. The list
// is built on the first call and lives until the program ends, so the reference stays valid.
const std::vector<std::string_view>& ResidenceReadAttributes() {
  static const std::vector<std::string_view> kAttributes = {
      "tenantID", "houseID", "ownerName", "contactEmail", "phone", "monthlyFee", "status", "createdBy"};
  return kAttributes;
}

// Belongs to ItemToPayment. Dropping "description" from it would raise no error: the payment would
// simply be rebuilt without one.
const std::vector<std::string_view>& PaymentReadAttributes() {
  static const std::vector<std::string_view> kAttributes = {
      "paymentID", "tenantID", "houseID", "amount", "monthPaid", "dateLogged",
      "status",    "batchID",  "createdBy", "description"};
  return kAttributes;
}

// Belongs to ReadStaff. Without "appVersion", "os" and "lastSeen" the members would still load,
// but through the branch that knows no version or last visit.
const std::vector<std::string_view>& StaffReadAttributes() {
  static const std::vector<std::string_view> kAttributes = {
      "tenantID", "name", "email", "role", "status", "appVersion", "os", "lastSeen"};
  return kAttributes;
}

// Belongs to ReadTransaction; "category" and "createdBy" are the two whose absence it would not
// report.
const std::vector<std::string_view>& TransactionReadAttributes() {
  static const std::vector<std::string_view> kAttributes = {
      "transactionID", "tenantID", "transactionType", "amount", "description", "category", "dateLogged", "createdBy"};
  return kAttributes;
}

}  // namespace tolvia::infrastructure::dynamodb
