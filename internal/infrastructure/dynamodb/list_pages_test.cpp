// Lists whose items pass the service's own page size (1 MB per answer) with
// texts inside the program's limits: every list goes on to its last page.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "internal/cloud/attr.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/invitation.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/domain/vo/text_size.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using testsupport::InterceptingClient;

// A text of `kb` KB less a little, so that it stays inside a limit of more.
std::string LongText(const std::string& head, std::size_t kb) {
  // The head comes first, so it tells the texts apart; 'x' fills the rest up to kb * 1024 - 64
  // bytes, which is 960 for 1 KB. A longer head would be cut, and kb must be at least 1 because
  // the subtraction is unsigned.
  std::string text = head + " ";
  text.resize(kb * 1024 - 64, 'x');
  return text;
}

// Takes the value out of a result within one expression, so entity and item builders can be nested
// in the fixtures; a failed builder is reported with its error text.
template <class T>
T Must(base::Result<T> made) {
  EXPECT_TRUE(made) << (made ? "" : made.error().Text());
  return std::move(*made);
}

// The repositories get client_, which wraps the store's client and counts its calls, so a test can
// see how many queries a list took. The fixtures are written past it, through store_.
class ListPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("pages");
    client_ = std::make_shared<InterceptingClient>(store_.client);
  }

  void Put(base::Result<Json> item) { testsupport::RawPut(store_, Must(std::move(item))); }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
};

TEST_F(ListPagesTest, ListsLargerThanOneAnswerComeWhole) {
  // The sizes follow the program's own limits less a margin, so the texts stay acceptable to the
  // entities if a limit changes.
  const std::size_t short_kb = vo::kShortTextKB - 1;  // names, concepts, reasons
  const std::size_t long_kb = vo::kLongTextKB - 5;    // template bodies
  // One clock serves the invitation repository and the time given to the stored invitations, a
  // week after it, so the real date has no influence on them.
  auto clock = std::make_shared<testsupport::fake::FixedClock>(base::FromCivil(2024, 7, 1), nullptr);
  struct Case {
    const char* name;
    int count;
    std::function<void(int i)> store;  // none: the items of the case before
    std::function<base::Result<std::size_t>()> list;
  };
  // Reduces lists of different entity types to their length, so one loop can check them all; an
  // error is passed on.
  auto size_of = [](auto listed) -> base::Result<std::size_t> {
    if (!listed) return base::Fail(listed.error());
    return listed->size();
  };
  auto staff = NewStaffRepo(client_, store_.table);
  auto templates = NewCommunicationTemplateRepo(client_, store_.table);
  auto charges = NewChargeRepo(client_, store_.table);
  auto invitations = NewInvitationRepo(client_, store_.table, clock);
  auto payments = NewPaymentRepo(client_, store_.table);
  auto notifications = NewNotificationRepo(client_, store_.table);
  const std::string t = tenant_;
  // To pass 1 MB, 125 items need a little over 8 KB each and 13 templates about 79 KB each. The
  // order matters: the last case reads what the one before it stored.
  const std::vector<Case> cases = {
      {"staff of a community", 125,
       [&](int i) {
         // The number in the address gives each member a key of its own. StaffEmailPK has no
         // tenant part, so the tenant in the address is what keeps runs apart there.
         Put(StaffToItem(Must(entity::NewStaff(t, LongText(fmt::format("Miembro {}", i), short_kb),
                                               fmt::format("m{:03}-{}@example.com", i, t),
                                               entity::kStaffRoleTreasurer))));
       },
       [&] { return size_of(staff->FindByTenant(base::Background(), t)); }},
      {"templates of a community", 13,
       [&](int i) {
         Put(TemplateToItem(Must(entity::NewCommunicationTemplate(
             t, fmt::format("Plantilla {}", i), "Asunto", LongText("Cuerpo", long_kb),
             entity::kTemplateCategoryGeneral, "ana@example.com"))));
       },
       [&] { return size_of(templates->ListByTenant(base::Background(), t)); }},
      {"charges of a house", 125,
       [&](int i) {
         // The cases that list by house use houses of their own, C1, P1 and N1, so the items of
         // one do not add to the count of another.
         Put(ChargeToItem(Must(entity::NewCharge(t, "C1", vo::MoneyFromCents(1500),
                                                 LongText(fmt::format("Cargo {}", i), short_kb),
                                                 "ana@example.com"))));
       },
       [&] { return size_of(charges->FindByResidence(base::Background(), t, "C1")); }},
      {"invitations of a community", 125,
       [&](int i) {
         Put(InvitationToItem(Must(entity::NewInvitation(
             fmt::format("inv{}", i), t, fmt::format("i{:03}-{}@example.com", i, t),
             LongText(fmt::format("Invitado {}", i), short_kb), entity::kStaffRoleTreasurer,
             "ana@example.com", clock->Now() + std::chrono::hours(24 * 7)))));
       },
       [&] { return size_of(invitations->ListByTenant(base::Background(), t)); }},
      {"payment history of a house", 125,
       [&](int i) {
         // The month is the payment's sort key, so no month may repeat: i = 0 gives 2010-01 and i
         // = 124 gives 2020-05. None of them is 2024-05, so the next case still counts exactly
         // 125.
         Put(PaymentToItem(Must(entity::NewSettledPayment(
             t, "P1", fmt::format("{}-{:02}", 2010 + i / 12, i % 12 + 1),
             LongText(fmt::format("Motivo {}", i), short_kb)))));
       },
       [&] { return size_of(payments->FindByResidence(base::Background(), t, "P1")); }},
      {"payments of a month", 125,
       [&](int i) {
         // Here the month stays and the house changes, so the partition key is what tells the
         // payments apart.
         Put(PaymentToItem(Must(entity::NewSettledPayment(t, fmt::format("M{:03}", i), "2024-05",
                                                          LongText(fmt::format("Motivo {}", i), short_kb)))));
       },
       [&] { return size_of(payments->FindByTenantAndMonth(base::Background(), t, "2024-05")); }},
      {"notifications of a house", 125,
       [&](int i) {
         // Written by the programs that share the table, with a text of theirs.
         const std::string stamp = fmt::format("2024-05-05T10:{:02}:{:02}Z", i / 60, i % 60);
         // The stamps run from 10:00:00 to 10:02:04, so the 125 index sort keys differ. The index
         // keys come from the program's own builders, so its lists can find these items; PK and SK
         // only need to be unique together, which i in the PK provides.
         testsupport::RawPut(store_, {{"PK", attr::S(fmt::format("NOTE#{}#{}", t, i))},
                                    {"SK", attr::S("x")},
                                    {"GSI1PK", attr::S(GSI1PK(t))},
                                    {"GSI1SK", attr::S(NotificationGSI1SKPrefix("N1") + stamp)},
                                    {"month", attr::S("2024-05")},
                                    {"notificationID", attr::S(fmt::format("n{}", i))},
                                    {"tenantID", attr::S(t)},
                                    {"houseID", attr::S("N1")},
                                    {"type", attr::S("reminder")},
                                    {"channel", attr::S("email")},
                                    {"recipient", attr::S("a@example.com")},
                                    {"status", attr::S("sent")},
                                    {"sentAt", attr::S(stamp)},
                                    {"message", attr::S(LongText("Mensaje", short_kb))}});
       },
       [&] { return size_of(notifications->FindByResidence(base::Background(), t, "N1")); }},
      {"notifications of a month (those of the case before)", 125, nullptr,
       [&] { return size_of(notifications->FindByTenantAndMonth(base::Background(), t, "2024-05")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty store ends the loop before its first pass, and the list then reads the items
    // already there.
    for (int i = 0; c.store && i < c.count; ++i) c.store(i);
    // The cases share client_ and its count runs on, so only the difference belongs to this list.
    const int before = client_->Count("Query");
    auto listed = c.list();
    ASSERT_TRUE(listed) << listed.error().Text();
    EXPECT_EQ(*listed, static_cast<std::size_t>(c.count));
    // More than one query shows that the list had to go on to another page. With a single one, the
    // length above would be right even for a list that stops after its first answer.
    EXPECT_GT(client_->Count("Query") - before, 1) << "the fixture fits one answer";
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
