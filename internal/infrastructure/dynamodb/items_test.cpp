/*
 * Pins down the stored shape of the record kinds and how tolerant their readers are. Most tests
 * build an entity, turn it into an item and compare that with a literal item or single attributes.
 * Reader tests start from an item that decodes, change one attribute on a copy and check either
 * the decoded entity or the error text. Tests share no state beyond the At helper. A changed key
 * format, default or error text shows up here as a failed comparison, so items already stored in
 * the old form need thought before an expectation is edited.
 */
#include "internal/infrastructure/dynamodb/items.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/base/time.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/domain/vo/phonenumber.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using vo::MoneyFromCents;

// Builds the UTC instants that the expected "...Z" texts are compared with. The time of day
// defaults to midnight, so At(2024, 2, 1) is 2024-02-01T00:00:00Z.
base::Time At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return base::FromCivil(y, mo, d, h, mi, s);
}

// The house is passed as "a-12" and comes out as "a12" in the keys and in houseID: the dash is
// dropped, the letter case is kept.
TEST(ItemsTest, PaymentItemLayout) {
  auto payment = entity::NewPaymentWithDate("t1", "a-12", MoneyFromCents(1250), "2024-03",
                                            At(2024, 3, 5, 15, 30, 15), "ana@x.com");
  // ASSERT_TRUE leaves the test on failure, so the dereferences below are reached only with a
  // value. EXPECT would carry on into them.
  ASSERT_TRUE(payment);
  payment->WithBatchID("PAY-1");
  Json item = *PaymentToItem(*payment);
  // The id is not among the constructor's arguments, so the expected item has to take it from the
  // entity.
  const std::string& id = payment->PaymentID();
  // The whole item is compared, so an extra attribute fails as surely as a missing one. SK carries
  // the month and not the id, so payments of one house for one month share a primary key. GSI4PK
  // carries only the id, which lets a payment be found without knowing its tenant or house.
  Json want = {{"PK", attr::S("TENANT#t1#HOUSE#a12")},
               {"SK", attr::S("PAYMENT#2024-03")},
               {"GSI1PK", attr::S("TENANT#t1")},
               {"GSI1SK", attr::S("HOUSE#a12#PAYMENT#2024-03")},
               {"GSI4PK", attr::S("PAYMENT#" + id)},
               {"GSI4SK", attr::S("TENANT#t1#HOUSE#a12#PAYMENT#2024-03")},
               {"paymentID", attr::S(id)},
               {"tenantID", attr::S("t1")},
               {"houseID", attr::S("a12")},
               {"amount", attr::NText("1250")},
               {"monthPaid", attr::S("2024-03")},
               {"dateLogged", attr::S("2024-03-05T15:30:15Z")},
               {"status", attr::S("pending")},
               {"batchID", attr::S("PAY-1")},
               {"createdBy", attr::S("ana@x.com")},
               {"description", attr::S("Pago de mensualidad")}};
  EXPECT_EQ(item, want) << item.dump();

  auto back = ItemToPayment(item);
  ASSERT_TRUE(back) << back.error().Text();
  EXPECT_EQ(back->PaymentID(), id);
  // The amount travels as whole cents in a Number: 1250 cents is written as the text "1250" and
  // read back as 1250.
  EXPECT_EQ(back->Amount().Cents(), 1250);
  EXPECT_EQ(back->DateLogged(), At(2024, 3, 5, 15, 30, 15));
  EXPECT_EQ(back->BatchID(), "PAY-1");
}

TEST(ItemsTest, PaymentReaderDefaultsAndFailures) {
  // Leaves out batchID, createdBy, description and every key attribute. It still decodes, so the
  // reader requires none of them.
  Json base_item = {{"paymentID", attr::S("PAY-A1-2403-ZZZZ")},
                    {"tenantID", attr::S("t1")},
                    {"houseID", attr::S("A1")},
                    {"amount", attr::NText("500")},
                    {"monthPaid", attr::S("2024-03")},
                    {"dateLogged", attr::S("2024-03-05T09:07:09-05:00")},
                    {"status", attr::S("confirmed")}};
  auto plain = ItemToPayment(base_item);
  ASSERT_TRUE(plain) << plain.error().Text();
  EXPECT_EQ(plain->Description(), "Pago de mensualidad");
  EXPECT_EQ(plain->DateLogged(), At(2024, 3, 5, 14, 7, 9));  // the same instant, in UTC
  EXPECT_EQ(plain->BatchID(), "");

  Json described = base_item;
  described["description"] = attr::S("Abono parcial");
  EXPECT_EQ(ItemToPayment(described)->Description(), "Abono parcial");
  // An empty description is treated like an absent one: both read as the default text.
  Json empty_description = base_item;
  empty_description["description"] = attr::S("");
  EXPECT_EQ(ItemToPayment(empty_description)->Description(), "Pago de mensualidad");

  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    // Only the beginning of the message is compared, because a bad date's message goes on with
    // details after the prefix.
    std::string error_prefix;
  };
  // A missing attribute and one of the wrong type give different errors. The amount must be a
  // Number attribute: the String "500" is refused although its digits would parse.
  std::vector<Case> cases = {
      {"no id", [](Json& i) { i.erase("paymentID"); }, "missing attribute \"paymentID\""},
      {"numeric tenant", [](Json& i) { i["tenantID"] = attr::N(1); },
       "attribute \"tenantID\" is not a string"},
      {"no amount", [](Json& i) { i.erase("amount"); }, "missing attribute \"amount\""},
      {"text amount", [](Json& i) { i["amount"] = attr::S("500"); },
       "unmarshal payment amount: money: expected DynamoDB Number attribute"},
      {"bad date", [](Json& i) { i["dateLogged"] = attr::S("yesterday"); },
       "invalid payment dateLogged: "},
      // Reading stops at the first failure in the layout's order.
      {"amount before date",
       [](Json& i) {
         // Both attributes are broken at once, so the error tells which one is read first. The
         // amount's error is the one expected.
         i.erase("amount");
         i["dateLogged"] = attr::S("x");
       },
       "missing attribute \"amount\""},
      {"no status", [](Json& i) { i.erase("status"); }, "missing attribute \"status\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case changes its own copy, so no change leaks into the next case.
    Json item = base_item;
    c.change(item);
    auto got = ItemToPayment(item);
    ASSERT_FALSE(got);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(got.error().Text().rfind(c.error_prefix, 0), 0u) << got.error().Text();
  }
}

// The month index key comes from the UTC date logged: 2024-03-31 23:30 gives "2024-03#" plus the
// id. The time sits half an hour before April, so a shift to a zone further east would change the
// month and fail the comparison. The concept is stored without its surrounding blanks.
TEST(ItemsTest, ChargeItemLayoutAndMonthIndex) {
  auto charge = entity::NewChargeWithDate("t1", "B-7", MoneyFromCents(3000), "  Multa ruido ",
                                          At(2024, 3, 31, 23, 30, 0), "tes@x.com");
  ASSERT_TRUE(charge);
  Json item = *ChargeToItem(*charge);
  const std::string& id = charge->ChargeID();
  Json want = {{"PK", attr::S("TENANT#t1#HOUSE#B7")},
               {"SK", attr::S("CHARGE#" + id)},
               {"GSI4PK", attr::S("CHARGE#" + id)},
               {"GSI4SK", attr::S("TENANT#t1#HOUSE#B7#CHARGE#" + id)},
               {"GSI5PK", attr::S("TENANT#t1#CHARGE")},
               {"GSI5SK", attr::S("2024-03#" + id)},
               {"chargeID", attr::S(id)},
               {"tenantID", attr::S("t1")},
               {"houseID", attr::S("B7")},
               {"amount", attr::NText("3000")},
               {"concept", attr::S("Multa ruido")},
               {"dateLogged", attr::S("2024-03-31T23:30:00Z")},
               {"status", attr::S("confirmed")},
               {"createdBy", attr::S("tes@x.com")}};
  EXPECT_EQ(item, want) << item.dump();
  auto back = ItemToCharge(item);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Concept(), "Multa ruido");
  Json no_amount = item;
  // The attribute is a Number but not a whole count of cents. "1.5" is refused, not rounded or cut
  // to 1.
  no_amount["amount"] = attr::NText("1.5");
  EXPECT_EQ(ItemToCharge(no_amount).error().Text(),
            "unmarshal charge amount: money: cannot parse DynamoDB Number as int64 cents");
}

TEST(ItemsTest, ResidenceAndResidentLayouts) {
  // The contact e-mail is stored in lower case, and "A-1" becomes "A1" in the keys and in houseID.
  auto residence = entity::NewResidence("t1", "A-1", "Ana", "Ana@Mail.com", MoneyFromCents(2500),
                                        "", "admin@x.com");
  ASSERT_TRUE(residence);
  Json item = *ResidenceToItem(*residence);
  Json want = {{"PK", attr::S("TENANT#t1#HOUSE#A1")}, {"SK", attr::S("METADATA")},
               {"GSI1PK", attr::S("TENANT#t1")},      {"GSI1SK", attr::S("HOUSE#A1#METADATA")},
               {"tenantID", attr::S("t1")},           {"houseID", attr::S("A1")},
               {"ownerName", attr::S("Ana")},         {"contactEmail", attr::S("ana@mail.com")},
               {"monthlyFee", attr::NText("2500")},   {"status", attr::S("active")},
               {"createdBy", attr::S("admin@x.com")}};
  EXPECT_EQ(item, want) << item.dump();  // no phone attribute when there is none

  auto resident = entity::NewResident("t1", "A-1", "Luis", "", "+507 6123-4567");
  ASSERT_TRUE(resident);
  Json r = *ResidentToItem(*resident);
  EXPECT_EQ(r["PK"], attr::S("TENANT#t1#HOUSE#A-1"));  // the house exactly as the resident holds it
  EXPECT_EQ(r["SK"], attr::S("RESIDENT#"));
  // An empty e-mail is still written, as an empty string, unlike the residence's empty phone,
  // which is left out.
  EXPECT_EQ(r["email"], attr::S(""));
  // A phone keeps only its digits, country code included: "+507 6123-4567" becomes "50761234567".
  EXPECT_EQ(r["phone"], attr::S("50761234567"));
  // The constructor takes no move-in date, so the expected text is formatted from the date the
  // entity holds.
  EXPECT_EQ(r["moveInDate"], attr::S(base::FormatRFC3339(resident->MoveInDate())));
  EXPECT_FALSE(r.contains("createdBy"));
  EXPECT_FALSE(r.contains("GSI1PK"));
}

// The e-mail attribute must be present but may be empty, while the phone may be missing
// altogether. A value that is there and not empty is validated: " " is not the empty string, so it
// reaches the e-mail check and fails, and "123" fails with 3 digits where 7 are needed. A fee of 0
// is accepted.
TEST(ItemsTest, ResidenceReaderChecks) {
  Json base_item = {{"tenantID", attr::S("t1")},      {"houseID", attr::S("A1")},
                    {"ownerName", attr::S("Ana")},    {"contactEmail", attr::S("")},
                    {"monthlyFee", attr::NText("0")}, {"status", attr::S("active")}};
  struct Case {
    std::string name;
    std::function<void(Json&)> change;
    std::string error;  // empty: reads
    std::string email;
    std::string phone;
  };
  std::vector<Case> cases = {
      {"no e-mail", [](Json&) {}, "", "", ""},
      {"capitals", [](Json& i) { i["contactEmail"] = attr::S("Ana@Mail.COM"); }, "", "ana@mail.com",
       ""},
      {"not an address", [](Json& i) { i["contactEmail"] = attr::S("ana"); },
       "invalid residence email: invalid email format", "", ""},
      {"one blank", [](Json& i) { i["contactEmail"] = attr::S(" "); },
       "invalid residence email: email cannot be empty", "", ""},
      {"empty phone", [](Json& i) { i["phone"] = attr::S(""); }, "", "", ""},
      {"numeric phone is no phone", [](Json& i) { i["phone"] = attr::N(5551234); }, "", "", ""},
      {"phone digits", [](Json& i) { i["phone"] = attr::S("555-1234"); }, "", "", "5551234"},
      {"short phone", [](Json& i) { i["phone"] = attr::S("123"); },
       "invalid residence phone: phone number must have at least 7 digits", "", ""},
      {"no fee", [](Json& i) { i.erase("monthlyFee"); }, "missing attribute \"monthlyFee\"", "",
       ""},
      {"text fee", [](Json& i) { i["monthlyFee"] = attr::S("10"); },
       "unmarshal residence monthly fee: money: expected DynamoDB Number attribute", "", ""},
      {"e-mail missing", [](Json& i) { i.erase("contactEmail"); },
       "missing attribute \"contactEmail\"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json item = base_item;
    c.change(item);
    auto got = ItemToResidence(item);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Text(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(got->ContactEmail(), c.email);
    EXPECT_EQ(got->Phone(), c.phone);
  }
}

// A query that asks only for the read attributes must still decode every
// field: each record, cut down to those attributes, reads back as itself.
TEST(ItemsTest, TheReadAttributesCarryEveryDecodedField) {
  // Imitates a query that returns only the named attributes. Names the item lacks are skipped,
  // since optional attributes may be absent and a null in their place would not match a real
  // answer.
  auto keep_only = [](const Json& item, const std::vector<std::string_view>& names) {
    Json cut = Json::object();
    for (std::string_view name : names) {
      if (auto it = item.find(name); it != item.end()) cut[std::string(name)] = *it;
    }
    return cut;
  };
  auto email = vo::NewEmail("dueno@x.com");
  auto phone = vo::NewPhoneNumber("6000-1234");
  ASSERT_TRUE(email && phone);
  const entity::Residence residence = entity::ReconstructResidence(
      "t1", "A1", "Dueño", *email, *phone, MoneyFromCents(4500), entity::kResidenceStatusInactive, "ana@x.com");
  const Json full_residence = *ResidenceToItem(residence);
  auto read_residence = ItemToResidence(keep_only(full_residence, ResidenceReadAttributes()));
  ASSERT_TRUE(read_residence) << read_residence.error().Text();
  // Comparing the rewritten items covers all stored fields at once. Key attributes match even if
  // they were cut away, because the builder derives them again from the entity.
  EXPECT_EQ(*ResidenceToItem(*read_residence), full_residence);

  // The description differs from the default on purpose. If it were missing from the read
  // attributes, the reader would quietly fill in "Pago de mensualidad" and only this comparison
  // would notice.
  const entity::Payment payment = entity::ReconstructPaymentWithDescription(
      "PAY-1", "t1", "A1", MoneyFromCents(4500), "2024-03", At(2024, 3, 5, 15, 30, 15),
      entity::kPaymentStatusSettled, "BATCH-1", "ana@x.com", "Condonado");
  const Json full_payment = *PaymentToItem(payment);
  auto read_payment = ItemToPayment(keep_only(full_payment, PaymentReadAttributes()));
  ASSERT_TRUE(read_payment) << read_payment.error().Text();
  EXPECT_EQ(*PaymentToItem(*read_payment), full_payment);

  // lastSeen is an attribute whose loss causes no read error, so the record carries a real time
  // and the comparison reveals it if it goes missing.
  const entity::Staff member = entity::ReconstructStaffWithVersion(
      "t1", "Ana", *vo::NewEmail("ana@x.com"), entity::kStaffRoleTreasurer, entity::kStaffStatusInactive, "1.4.2",
      "linux", At(2024, 3, 5, 15, 30, 15));
  const Json full_member = *StaffToItem(member);
  auto read_member = ItemToStaff(keep_only(full_member, StaffReadAttributes()));
  ASSERT_TRUE(read_member) << read_member.error().Text();
  EXPECT_EQ(*StaffToItem(*read_member), full_member);

  // Category and creator are filled in because the reader turns them into empty strings when
  // absent, so a loss would show only in the rewritten item.
  const entity::Transaction transaction = entity::ReconstructTransaction(
      "TX-1", "t1", vo::kTransactionTypeExpense, MoneyFromCents(1250), "Jardinería", "Mantenimiento",
      At(2024, 3, 5, 0, 0, 0), "ana@x.com");
  const Json full_transaction = *TransactionToItem(transaction);
  auto read_transaction = ItemToTransaction(keep_only(full_transaction, TransactionReadAttributes()));
  ASSERT_TRUE(read_transaction) << read_transaction.error().Text();
  EXPECT_EQ(*TransactionToItem(*read_transaction), full_transaction);
}

// An absent due day or delinquency limit falls back to 5 and 3. No value out of range makes the
// read fail; it is replaced when the effective value is asked for or written.
TEST(ItemsTest, TenantDefaultsAndEffectiveValues) {
  Json bare = {{"tenantID", attr::S("t1")}, {"name", attr::S("Villa")}};
  auto t = ItemToTenant(bare);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->DueDay(), 5);
  EXPECT_EQ(t->DelinquencyMonths(), 3);

  struct Case {
    Json due;
    int want_stored;  // what the reader keeps, seen through a write-back
    int written;
  };
  // A stored 0 reads as 0 (written back as the effective 5); a String holding
  // digits is no Number (5); "12.5" begins with 12; 45 is written back as 5.
  std::vector<Case> cases = {{attr::NText("0"), 0, 5},
                             {attr::S("12"), 5, 5},
                             {attr::NText("12.5"), 12, 12},
                             {attr::NText("45"), 45, 5},
                             {attr::NText("-2"), -2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.due.dump());
    Json item = bare;
    item["dueDay"] = c.due;
    // A negative limit is written back as the default 3 in every case, whatever the due day is.
    item["delinquencyMonths"] = attr::NText("-2");
    auto read = ItemToTenant(item);
    ASSERT_TRUE(read);
    Json back = *TenantToItem(*read);
    EXPECT_EQ(back["dueDay"], attr::N(c.written));
    EXPECT_EQ(back["delinquencyMonths"], attr::N(3));
    // A due day within 1 to 31 is used as it is and anything else gives 5: 12 stays 12, while 0,
    // 45 and -2 give 5.
    EXPECT_EQ(read->DueDay(), c.want_stored >= 1 && c.want_stored <= 31 ? c.want_stored : 5);
  }
  // The defaults become real attributes on writing, and absent templates become empty strings, so
  // a tenant read from two attributes is written with eight.
  Json full = *TenantToItem(*t);
  Json want = {{"PK", attr::S("TENANT#t1")},      {"SK", attr::S("METADATA")},
               {"tenantID", attr::S("t1")},       {"name", attr::S("Villa")},
               {"dueDay", attr::NText("5")},      {"delinquencyMonths", attr::NText("3")},
               {"reminderTemplate", attr::S("")}, {"delinquencyTemplate", attr::S("")}};
  EXPECT_EQ(full, want) << full.dump();
}

TEST(ItemsTest, StaffLayoutAndVersionData) {
  auto staff = entity::NewStaff("t1", "Ana", "Ana@X.com", entity::kStaffRoleAdmin);
  ASSERT_TRUE(staff);
  Json item = *StaffToItem(*staff);
  Json want = {{"PK", attr::S("TENANT#t1")},
               {"SK", attr::S("USER#ana@x.com")},
               {"GSI1PK", attr::S("TENANT#t1")},
               {"GSI1SK", attr::S("USER#ana@x.com")},
               {"GSI3PK", attr::S("EMAIL#ana@x.com")},
               {"GSI3SK", attr::S("TENANT#t1")},
               {"tenantID", attr::S("t1")},
               {"name", attr::S("Ana")},
               {"email", attr::S("ana@x.com")},
               {"role", attr::S("admin")},
               {"status", attr::S("active")}};
  EXPECT_EQ(item, want) << item.dump();  // zero last-seen: no lastSeen attribute

  staff->SetAppVersion("1.4.0", "windows/amd64", At(2024, 6, 1, 12, 0, 0));
  Json versioned = *StaffToItem(*staff);
  EXPECT_EQ(versioned["lastSeen"], attr::S("2024-06-01T12:00:00Z"));
  auto back = ItemToStaff(versioned);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->AppVersion(), "1.4.0");
  EXPECT_EQ(back->LastSeen(), At(2024, 6, 1, 12, 0, 0));

  Json garbled = item;
  // An unreadable lastSeen counts as never seen and reads as the zero time, unlike a payment's
  // dateLogged, where bad text fails the whole read.
  garbled["lastSeen"] = attr::S("not a time");
  auto read = ItemToStaff(garbled);
  ASSERT_TRUE(read);
  EXPECT_TRUE(base::IsZero(read->LastSeen()));
  Json bad_email = item;
  // An empty e-mail is an error for staff, though a residence may have one.
  bad_email["email"] = attr::S("");
  EXPECT_EQ(ItemToStaff(bad_email).error().Text(), "invalid staff email: email cannot be empty");
}

TEST(ItemsTest, InvitationLayout) {
  auto inv = entity::NewInvitation("0123abcd", "t1", "Nuevo@X.com", "", entity::kStaffRoleTreasurer,
                                   "boss@x.com", At(2024, 7, 8, 5, 0, 0));
  ASSERT_TRUE(inv);
  Json item = *InvitationToItem(*inv);
  EXPECT_EQ(item["SK"], attr::S("INVITE#nuevo@x.com"));
  // The prefix differs from the "EMAIL#" of staff, so invitations and staff records of one address
  // lie in separate GSI3 partitions.
  EXPECT_EQ(item["GSI3PK"], attr::S("INVITE#EMAIL#nuevo@x.com"));
  EXPECT_EQ(item["GSI3SK"], attr::S("TENANT#t1"));
  EXPECT_EQ(item["name"], attr::S(""));
  EXPECT_EQ(item["expiresAt"], attr::S("2024-07-08T05:00:00Z"));
  EXPECT_EQ(item["invitationID"], attr::S("0123abcd"));
  EXPECT_FALSE(item.contains("GSI1PK"));
  // Catches attributes added or dropped that the checks above do not name.
  EXPECT_EQ(item.size(), 13u);
  Json bad = item;
  // createdAt is parsed strictly: an empty string is a failure, not a missing time.
  bad["createdAt"] = attr::S("");
  EXPECT_EQ(ItemToInvitation(bad).error().Text().rfind("invalid invitation createdAt: ", 0), 0u);
  Json no_name = item;
  no_name.erase("name");
  EXPECT_TRUE(ItemToInvitation(no_name));
}

TEST(ItemsTest, TemplateAndTransactionLayouts) {
  auto tmpl = entity::NewCommunicationTemplate("t1", "Aviso", "Hola {{nombre}}", "Cuerpo",
                                               entity::kTemplateCategoryReminder, "ana@x.com");
  ASSERT_TRUE(tmpl);
  Json item = *TemplateToItem(*tmpl);
  // The category comes before the name in the sort key, so a tenant's templates are grouped by
  // category and can be queried by that prefix.
  EXPECT_EQ(item["GSI1SK"], attr::S("TEMPLATE#reminder#Aviso"));
  EXPECT_EQ(item["isBuiltIn"], attr::Bool(false));
  Json no_flag = item;
  // A missing flag reads as false, but a missing creator is an error, unlike for transactions
  // below.
  no_flag.erase("isBuiltIn");
  EXPECT_FALSE(ItemToTemplate(no_flag)->IsBuiltIn());
  Json no_creator = item;
  no_creator.erase("createdBy");
  EXPECT_EQ(ItemToTemplate(no_creator).error().Text(), "missing attribute \"createdBy\"");

  // The extra 250 milliseconds show that the sort key holds whole seconds: the expected text ends
  // in "00:00:00Z".
  auto tx = entity::NewTransaction("t1", vo::kTransactionTypeExpense, MoneyFromCents(999), "Luz",
                                   "", At(2024, 2, 1) + std::chrono::milliseconds(250));
  ASSERT_TRUE(tx);
  Json t = *TransactionToItem(*tx);
  EXPECT_EQ(t["GSI1SK"], attr::S("TRANSACTION#2024-02-01T00:00:00Z"));
  EXPECT_EQ(t["category"], attr::S(""));
  EXPECT_EQ(t["createdBy"], attr::S(""));
  EXPECT_EQ(t["transactionType"], attr::S("EXPENSE"));
  Json minimal = t;
  minimal.erase("category");
  minimal.erase("createdBy");
  auto back = ItemToTransaction(minimal);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Category(), "");
  EXPECT_EQ(back->CreatedBy(), "");
}

// The item is written by hand because the header declares a reader for notifications but no
// builder.
TEST(ItemsTest, NotificationReader) {
  Json item = {{"notificationID", attr::S("n1")}, {"tenantID", attr::S("t1")},
               {"houseID", attr::S("A1")},        {"type", attr::S("receipt")},
               {"channel", attr::S("email")},     {"recipient", attr::S("a@x.com")},
               {"status", attr::S("sent")}};
  auto none = ItemToNotification(item);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->SentAt().has_value());
  item["sentAt"] = attr::S("2024-03-05T09:07:09-05:00");
  EXPECT_EQ(*ItemToNotification(item)->SentAt(), At(2024, 3, 5, 14, 7, 9));
  // An empty sentAt is a String that is present, so it is parsed and fails. A Number in its place,
  // as in the next step, counts as no time at all.
  item["sentAt"] = attr::S("");
  EXPECT_EQ(ItemToNotification(item).error().Text().rfind("invalid notification sentAt: ", 0), 0u);
  item["sentAt"] = attr::N(3);
  EXPECT_FALSE(ItemToNotification(item)->SentAt().has_value());
  item.erase("notificationID");
  EXPECT_EQ(ItemToNotification(item).error().Text(), "missing attribute \"notificationID\"");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
