// Every list that decodes items, with one stored item its reader refuses among
// good ones: the good ones are answered and the refused one is logged with its
// key, at warning level, instead of failing the list.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/log.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using domain::repository::PaymentMonths;

// Unwraps a result that the setup needs. EXPECT_TRUE is used because ASSERT_TRUE returns without a
// value and so does not compile in a function that returns T; the error text goes into the test's
// output.
template <class T>
T Must(base::Result<T> made) {
  EXPECT_TRUE(made) << (made ? "" : made.error().Text());
  return std::move(*made);
}

// Reduces a list of whatever entity type to its length, so that lists of payments, staff or
// charges all fit the one `list` signature of the case table.
template <class T>
base::Result<std::size_t> SizeOf(base::Result<std::vector<T>> listed) {
  // The list's own error is passed on unchanged, so the assertion in the loop can print its text.
  if (!listed) return base::Fail(listed.error());
  return listed->size();
}

// The table key of a stored item as plain text, the form in which the log record's "pk" and "sk"
// fields are compared.
struct Key {
  std::string pk;
  std::string sk;
};

// Fixture over a connected store. Items are written straight to the table while the lists go
// through the repositories, which is how an item can hold a value its entity's constructor was
// never given. Tests share the table, so each works under its own unique community name.
class UndecodableItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
  }

  // Takes the mapper's result as it comes, so a failed mapping is reported here and not later as a
  // wrong count.
  void Put(base::Result<Json> item) { testsupport::RawPut(store_, Must(std::move(item))); }

  // Stores the item with `name` set to `value` and answers its key.
  Key PutBroken(base::Result<Json> made, const char* name, Json value) {
    // The item starts as a complete one and exactly one attribute is then changed, so a refusal
    // can be put down to that attribute.
    Json item = Must(std::move(made));
    // A JSON null stands for "attribute absent": it is erased, not stored as a null value.
    if (value.is_null()) {
      item.erase(name);
    } else {
      item[name] = std::move(value);
    }
    testsupport::RawPut(store_, item);
    // The attributes broken in this file are not PK, SK or index keys, so the item stays where the
    // list looks for it. Otherwise the list would miss it and there would be nothing to log.
    return {item["PK"]["S"].get<std::string>(), item["SK"]["S"].get<std::string>()};
  }

  // A payment of 50.00 (5000 cents). The logged date is 3 January 2024 whatever month is paid, so
  // cases can vary house and month alone.
  static entity::Payment Paid(const std::string& t, const std::string& house, const std::string& month) {
    return Must(entity::NewPaymentWithDate(t, house, vo::MoneyFromCents(5000), month, base::FromCivil(2024, 1, 3)));
  }

  // The one record the list left, checked against the refused item's key.
  static void ExpectLogged(const base::log::CaptureSink& sink, const Key& key, const std::string& kind) {
    const auto records = sink.Find("list item skipped");
    // A fatal check, as records[0] is read below. It leaves only this helper, not the calling
    // test.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, base::log::Level::kWarn);
    EXPECT_EQ(records[0].Get("pk"), key.pk);
    EXPECT_EQ(records[0].Get("sk"), key.sk);
    // rfind from position 0 can match only at the start, so this is a prefix test: "unmarshal
    // payment: ..." passes, while the same words further into the text do not.
    EXPECT_EQ(records[0].Get("error").rfind(kind + ": ", 0), 0u) << records[0].Get("error");
  }

  testsupport::Store store_;
};

// Runs one table of cases through the same steps: store two good items and a refused one, list
// them, expect a count of 2 and a single warning that bears the refused key. A new list that
// decodes items needs only a new entry in the table.
TEST_F(UndecodableItemsTest, EveryListAnswersTheOthersAndLogsTheRefusedItem) {
  // The invitation repository and the invitations below share this fixed clock, so each expiry is
  // 8 July 2024, seven days after the repository's present, whenever the test is run.
  auto clock = std::make_shared<testsupport::fake::FixedClock>(base::FromCivil(2024, 7, 1), nullptr);
  auto payments = NewPaymentRepo(store_.client, store_.table);
  auto residences = NewResidenceRepo(store_.client, store_.table);
  auto transactions = NewTransactionRepo(store_.client, store_.table);
  auto staff = NewStaffRepo(store_.client, store_.table);
  auto templates = NewCommunicationTemplateRepo(store_.client, store_.table);
  auto charges = NewChargeRepo(store_.client, store_.table);
  auto invitations = NewInvitationRepo(store_.client, store_.table, clock);
  auto notifications = NewNotificationRepo(store_.client, store_.table);
  // Builds a notification item by hand, index keys included. The stamp is part of both PK and
  // GSI1SK while SK is constant, so notes of one community need different stamps or a later one
  // replaces the earlier.
  const auto note = [](const std::string& t, const std::string& id, const std::string& stamp) {
    return Json{{"PK", attr::S(fmt::format("NOTE#{}#{}", t, stamp))},
                {"SK", attr::S("x")},
                {"GSI1PK", attr::S(GSI1PK(t))},
                {"GSI1SK", attr::S(NotificationGSI1SKPrefix("N1") + stamp)},
                {"month", attr::S("2024-05")},
                {"notificationID", attr::S(id)},
                {"tenantID", attr::S(t)},
                {"houseID", attr::S("N1")},
                {"type", attr::S("reminder")},
                {"channel", attr::S("email")},
                {"recipient", attr::S("a@example.com")},
                {"status", attr::S("sent")},
                {"sentAt", attr::S(stamp)}};
  };

  struct Case {
    const char* name;
    const char* kind;  // the reader's wrap text
    // Stores two good items and one refused one of community `t`; answers the refused one's key.
    std::function<Key(const std::string& t)> store;
    // Answers only the number of items listed, or the list's error.
    std::function<base::Result<std::size_t>(const std::string& t)> list;
  };
  // The lambdas capture by reference the repositories, the clock and `note`, all locals of this
  // test; they are called in the loop below, while those still live.
  const std::vector<Case> cases = {
      {"payment history of a house, one payment dated 2261", "unmarshal payment",
       [&](const std::string& t) {
         // February is refused between a good January and March. Read in month order, a list that
         // stopped at the refused payment would answer 1 and not 2.
         Put(PaymentToItem(Paid(t, "P1", "2024-01")));
         Put(PaymentToItem(Paid(t, "P1", "2024-03")));
         // The text is a well-formed timestamp, so it is the date itself that the reader must
         // refuse, not its form.
         return PutBroken(PaymentToItem(Paid(t, "P1", "2024-02")), "dateLogged", attr::S("2261-06-01T00:00:00Z"));
       },
       [&](const std::string& t) { return SizeOf(payments->FindByResidence(base::Background(), t, "P1")); }},
      {"payments of a community, one amount not a number", "unmarshal payment",
       [&](const std::string& t) {
         // Three houses paid the same month, so the refused payment is the only one of its house
         // and the other two must still be counted.
         Put(PaymentToItem(Paid(t, "P1", "2024-01")));
         Put(PaymentToItem(Paid(t, "P2", "2024-01")));
         return PutBroken(PaymentToItem(Paid(t, "P3", "2024-01")), "amount", attr::S("lots"));
       },
       [&](const std::string& t) { return SizeOf(payments->FindByTenantAndMonth(base::Background(), t, "2024-01")); }},
      {"payments of several houses read together", "unmarshal payment",
       [&](const std::string& t) {
         // House P1 holds both a good and the refused payment: the expected total is one from P1
         // plus one from P2, so dropping the whole of P1 would give 1.
         Put(PaymentToItem(Paid(t, "P1", "2024-01")));
         Put(PaymentToItem(Paid(t, "P2", "2024-02")));
         return PutBroken(PaymentToItem(Paid(t, "P1", "2024-02")), "monthPaid", nullptr);
       },
       [&](const std::string& t) -> base::Result<std::size_t> {
         std::size_t n = 0;
         // This read answers a group per house, each with its own error, so SizeOf does not fit:
         // the groups are summed, and an error in one fails the case.
         for (auto& house : payments->FindByResidencesAndDateRange(base::Background(), t, {"P1", "P2"}, "2024-01",
                                                                    "2024-12")) {
           if (house.error) return base::Fail(house.error);
           n += house.payments.size();
         }
         return n;
       }},
      {"residences of a community", "unmarshal residence",
       [&](const std::string& t) {
         for (const char* house : {"R1", "R3"}) {
           Put(ResidenceToItem(entity::ReconstructResidence(t, house, "Dueño", {}, {}, vo::MoneyFromCents(100),
                                                            entity::kResidenceStatusActive, "")));
         }
         // The fee becomes the string attribute "45.00". It reads as a sum to a person, yet the
         // reader is expected to refuse it.
         return PutBroken(ResidenceToItem(entity::ReconstructResidence(t, "R2", "Dueño", {}, {}, vo::MoneyFromCents(1),
                                                                       entity::kResidenceStatusActive, "")),
                          "monthlyFee", attr::S("45.00"));
       },
       [&](const std::string& t) { return SizeOf(residences->FindByTenant(base::Background(), t)); }},
      {"transactions of a period", "unmarshal transaction",
       [&](const std::string& t) {
         // Days 1 and 3 are good and day 2 is refused, again with a good item on either side.
         for (int day : {1, 3}) {
           Put(TransactionToItem(Must(entity::NewTransaction(t, vo::kTransactionTypeIncome, vo::MoneyFromCents(100),
                                                             "Cuota", "", base::FromCivil(2024, 2, day)))));
         }
         Json broken = Must(TransactionToItem(Must(entity::NewTransaction(
             t, vo::kTransactionTypeIncome, vo::MoneyFromCents(100), "Cuota", "", base::FromCivil(2024, 2, 2)))));
         // The same day the transaction was made with, 2 February, but in a form the reader does
         // not take.
         return PutBroken(std::move(broken), "dateLogged", attr::S("02/02/2024"));
       },
       [&](const std::string& t) {
         // The first good transaction is dated exactly at the start of the period, so the count of
         // 2 also needs that bound to be inclusive.
         return SizeOf(transactions->FindByPeriod(base::Background(), t, base::FromCivil(2024, 2, 1),
                                                  base::FromCivil(2024, 2, 28)));
       }},
      {"staff of a community", "unmarshal staff",
       [&](const std::string& t) {
         for (const char* who : {"ana", "carla"}) {
           Put(StaffToItem(Must(entity::NewStaff(t, who, fmt::format("{}@example.com", who), entity::kStaffRoleAdmin))));
         }
         // NewStaff gets a valid address; the bad one is put into the finished item, after the
         // entity's own checks.
         return PutBroken(StaffToItem(Must(entity::NewStaff(t, "beto", "beto@example.com", entity::kStaffRoleAdmin))),
                          "email", attr::S("not-an-address"));
       },
       [&](const std::string& t) { return SizeOf(staff->FindByTenant(base::Background(), t)); }},
      {"memberships of one address", "unmarshal staff",
       [&](const std::string& t) {
         // This list takes no community, only an address, so the address is derived from the
         // unique name to keep other runs' memberships out of the count.
         const std::string email = t + "@example.com";
         // The memberships lie in three communities, `t` followed by "a", "b" and "c", with the
         // refused one in "b".
         for (const char* other : {"a", "c"}) {
           Put(StaffToItem(Must(entity::NewStaff(t + other, "Ana", email, entity::kStaffRoleAdmin))));
         }
         // The role is stored as a number, so here the attribute's type is wrong, not its text.
         return PutBroken(StaffToItem(Must(entity::NewStaff(t + "b", "Ana", email, entity::kStaffRoleAdmin))), "role",
                          attr::N(1));
       },
       [&](const std::string& t) { return SizeOf(staff->FindMembershipsByEmail(base::Background(), t + "@example.com")); }},
      {"templates of a community", "unmarshal template",
       [&](const std::string& t) {
         for (const char* name : {"Uno", "Tres"}) {
           Put(TemplateToItem(Must(entity::NewCommunicationTemplate(t, name, "Asunto", "Cuerpo",
                                                                    entity::kTemplateCategoryGeneral, "ana@example.com"))));
         }
         return PutBroken(TemplateToItem(Must(entity::NewCommunicationTemplate(
                              t, "Dos", "Asunto", "Cuerpo", entity::kTemplateCategoryGeneral, "ana@example.com"))),
                          "updatedAt", attr::S("soon"));
       },
       [&](const std::string& t) { return SizeOf(templates->ListByTenant(base::Background(), t)); }},
      {"charges of a house", "unmarshal charge",
       [&](const std::string& t) {
         // Both charges are made from equal arguments, yet two must be listed: this relies on
         // NewCharge giving each its own identity, since equal keys would leave one item.
         for (int i = 0; i < 2; ++i) {
           Put(ChargeToItem(Must(entity::NewCharge(t, "C1", vo::MoneyFromCents(1500), "Multa", "ana@example.com"))));
         }
         return PutBroken(ChargeToItem(Must(entity::NewCharge(t, "C1", vo::MoneyFromCents(1500), "Multa", ""))),
                          "concept", nullptr);
       },
       [&](const std::string& t) { return SizeOf(charges->FindByResidence(base::Background(), t, "C1")); }},
      {"invitations of a community", "unmarshal invitation",
       [&](const std::string& t) {
         const auto invite = [&](const char* who) {
           return InvitationToItem(Must(entity::NewInvitation(fmt::format("inv-{}", who), t,
                                                               fmt::format("{}@example.com", who), who,
                                                               entity::kStaffRoleTreasurer, "ana@example.com",
                                                               clock->Now() + std::chrono::hours(24 * 7))));
         };
         Put(invite("dora"));
         Put(invite("flor"));
         // The expiry is replaced by a word that is no timestamp.
         return PutBroken(invite("eva"), "expiresAt", attr::S("pronto"));
       },
       [&](const std::string& t) { return SizeOf(invitations->ListByTenant(base::Background(), t)); }},
      {"invitations of one address", "unmarshal invitation",
       [&](const std::string& t) {
         // As with memberships, the list is by address across communities, so the address must be
         // unique to this run.
         const std::string email = t + "@example.com";
         const auto invite = [&](const std::string& community) {
           return InvitationToItem(Must(entity::NewInvitation("inv-" + community, community, email, "Dora",
                                                               entity::kStaffRoleTreasurer, "ana@example.com",
                                                               clock->Now() + std::chrono::hours(24 * 7))));
         };
         Put(invite(t + "a"));
         Put(invite(t + "c"));
         return PutBroken(invite(t + "b"), "invitedBy", nullptr);
       },
       [&](const std::string& t) { return SizeOf(invitations->ListByEmail(base::Background(), t + "@example.com")); }},
      {"notifications of a house", "unmarshal notification",
       [&](const std::string& t) {
         // The stamps are a second apart and the refused note has the middle one, so in index
         // order it falls between the good ones.
         Put(note(t, "n1", "2024-05-05T10:00:01Z"));
         Put(note(t, "n3", "2024-05-05T10:00:03Z"));
         return PutBroken(note(t, "n2", "2024-05-05T10:00:02Z"), "notificationID", nullptr);
       },
       [&](const std::string& t) { return SizeOf(notifications->FindByResidence(base::Background(), t, "N1")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh community for each case keeps items left by other cases or earlier runs out of the
    // count.
    const std::string t = testsupport::UniqueName("undecodable");
    // Storing comes before the capture starts, so the sink holds only what the list itself logs.
    const Key refused = c.store(t);
    base::log::ScopedCapture capture;
    auto listed = c.list(t);
    // Fatal, because *listed is read next; a failure here ends the test and the remaining cases do
    // not run.
    ASSERT_TRUE(listed) << listed.error().Text();
    EXPECT_EQ(*listed, 2u);
    ExpectLogged(capture.sink(), refused, c.kind);
  }
}

// The ledger reads residences and payments in one call, so this checks that refusals of two kinds
// in the same read are both skipped and both logged, without failing either half.
TEST_F(UndecodableItemsTest, TheLedgerLeavesOutARefusedResidenceAndARefusedPayment) {
  const std::string t = testsupport::UniqueName("undecodable-ledger");
  for (const char* house : {"A1", "A2"}) {
    Put(ResidenceToItem(entity::ReconstructResidence(t, house, "Dueño", {}, {}, vo::MoneyFromCents(100),
                                                     entity::kResidenceStatusActive, "")));
    Put(PaymentToItem(Paid(t, house, "2024-01")));
  }
  // A3 has no payment, so leaving it out affects the residence count alone.
  const Key residence = PutBroken(ResidenceToItem(entity::ReconstructResidence(
                                      t, "A3", "Dueño", {}, {}, vo::MoneyFromCents(1), entity::kResidenceStatusActive, "")),
                                  "monthlyFee", attr::S("45.00"));
  // A1 also has a good January payment, which must survive: the two payments expected are
  // January's of A1 and A2.
  const Key payment = PutBroken(PaymentToItem(Paid(t, "A1", "2024-02")), "dateLogged", attr::S("2261-06-01T00:00:00Z"));

  base::log::ScopedCapture capture;
  auto ledger = NewCommunityLedgerRepo(store_.client, store_.table)->ReadLedger(base::Background(), t,
                                                                                 PaymentMonths::Year(2024));
  // Residences and payments carry separate results, so each is checked before its size is read.
  ASSERT_TRUE(ledger.residences) << ledger.residences.error().Text();
  ASSERT_TRUE(ledger.payments) << ledger.payments.error().Text();
  EXPECT_EQ(ledger.residences->size(), 2u);
  EXPECT_EQ(ledger.payments->size(), 2u);
  const auto records = capture.sink().Find("list item skipped");
  ASSERT_EQ(records.size(), 2u);
  // Pairs are kept in the order logged and compared as a list, so the order of the two warnings
  // matters too.
  std::vector<std::pair<std::string, std::string>> logged;
  for (const auto& r : records) logged.emplace_back(r.Get("pk"), r.Get("sk"));
  // In the index's key order: house A1's payment before house A3's record.
  EXPECT_EQ(logged, (std::vector<std::pair<std::string, std::string>>{{payment.pk, payment.sk},
                                                                      {residence.pk, residence.sk}}));
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
