// Days entered by the user, on the local services: charges and payments registered through
// their controllers with a date, stored as midnight UTC, read back on that same calendar day
// by the receipts on the queue, the charge list, the account statement, the income statement
// and the reconciliation of a community in Panama (five hours behind UTC). Records stored at
// midnight UTC before (by another program) read the same.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/adapters/controller/charge_controller.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/testsupport/mail.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/testsupport/signin.hpp"
#include "internal/testsupport/ledger_store.hpp"
#include "internal/application/charge/charge.hpp"
#include "internal/application/finance/period_summary.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/base/env.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"
#include "internal/infrastructure/sqs/config.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace report = application::report;
namespace vo = domain::vo;
using base::Json;

// Runs the real controllers, use cases and reports over one set of local repositories, so whatever
// a controller stores is what the lists and reports read back. SetUp makes a tenant with a single
// residence, A12, and the helpers unwrap results so that the test body can stay a sequence of
// steps.
class CalendarDaysRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto local = testsupport::OpenLocalStore(ctx_);
    ASSERT_TRUE(local);
    const cloud::Config& config = local->config;
    auto residences = local->residences;
    auto payments = local->payments;
    charges_ = local->charges;
    auto tenants = local->tenants;
    auto transactions = local->transactions;
    auto notifications = local->notifications;
    sqs_ = std::make_shared<cloud::SQSClient>(config);
    // The queue has to be named in the settings before the sender is built and before queue_url_
    // is loaded below, because both take their queue from the environment. In another order the
    // mail would be sent to, or looked for on, a different queue.
    own_queue_ = std::make_unique<testsupport::OwnQueue>("mail", sqs_);
    own_queue_->NameInSettings();
    ASSERT_FALSE(own_queue_->url().empty());
    auto zone = base::LoadZone("America/Panama");
    ASSERT_TRUE(zone);
    zone_ = *zone;
    auto sender = infrastructure::sqs::NewEmailSenderFromEnv(config, zone_);
    ASSERT_TRUE(sender) << "the services settings name a queue";
    queue_url_ = infrastructure::sqs::LoadConfigFromEnv();

    // Fresh names keep this run apart from rows and mail left by earlier runs: the tenant id
    // scopes the records, the tenant name appears in each mail subject, and the owner address is
    // what Mail filters on.
    tenant_id_ = testsupport::UniqueName("t-days");
    tenant_name_ = "Villa " + testsupport::UniqueName("Dias");
    owner_mail_ = testsupport::UniqueName("owner") + "@example.com";
    ASSERT_TRUE(tenants->Create(ctx_, entity::ReconstructTenant(tenant_id_, tenant_name_, 5, 3, "", "")));
    auto mail = vo::NewEmail(owner_mail_);
    ASSERT_TRUE(mail);
    // The residence carries 5000 cents, the same amount that both payments in the test send.
    ASSERT_TRUE(residences->Create(ctx_, entity::ReconstructResidence(tenant_id_, "A12", "Dueña A12", *mail, {},
                                                                      vo::MoneyFromCents(5000),
                                                                      entity::kResidenceStatusActive, "")));
    // The requests carry no tenant, so the staff member admitted here ties them to tenant_id_. The
    // three controllers share this auth.
    auto auth = testsupport::fake::AdmitAs(entity::ReconstructStaff(tenant_id_, "Tesorera", *vo::NewEmail("tesorera@example.com"),
                                                          entity::kStaffRoleTreasurer, entity::kStaffStatusActive));

    // A local copy lets the layout capture the zone by value instead of capturing the fixture
    // through this.
    const base::Zone z = zone_;
    application::ports::ChargeReceiptLayout layout = [z](const application::ports::ChargeReceiptData& d) {
      return infrastructure::sqs::RenderChargeReceiptHTML(d, z);
    };
    charge_controller_ = NewChargeController(
        {application::charge::NewRegisterCharge(charges_, residences, tenants, sender, notifications, layout),
         application::charge::NewRevertCharge(charges_), application::charge::NewListCharges(charges_)},
        auth);
    // RegisterPayment is the one payment call the test makes, so just that use case is filled in.
    PaymentUseCases uc;
    uc.register_payment =
        application::payment::NewRegisterPayment({payments, residences, tenants, sender, notifications});
    payment_controller_ = NewPaymentController(uc, auth);
    // The same summary object feeds the reconciliation and the income statement, so both work out
    // a period in zone_ by the same rules.
    auto summary = application::finance::NewCalculatePeriodSummary(transactions, payments, charges_, zone_);
    finance_ = NewFinanceController({application::finance::NewRecordTransaction(transactions),
                                     application::finance::NewListTransactions(transactions),
                                     application::finance::NewUpdateTransaction(transactions),
                                     application::finance::NewDeleteTransaction(transactions),
                                     application::finance::NewCalculateReconciliation(summary)},
                                    auth);
    account_ = std::make_shared<report::GenerateAccountStatement>(residences, payments, tenants, charges_,
                                                                    domain::clock::New(zone_));
    // Takes no zone or clock of its own; its calendar comes in through summary.
    income_ = std::make_shared<report::GenerateIncomeStatement>(tenants, summary);
  }

  // Reports a failure without stopping the test and hands back an empty Json, so the caller's own
  // checks on the fields fail as well.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  // Takes the fields by value, so adding the token leaves the caller's object alone, and returns
  // the request body as text.
  static std::string Req(Json fields) {
    fields["token"] = "id-token";
    return fields.dump();
  }
  // The HTML of a queued e-mail, or "" when none came.
  std::string Mail(const std::string& subject) {
    Json mail = testsupport::ReceiveMail(*sqs_, queue_url_, owner_mail_, subject);
    EXPECT_TRUE(mail.is_object()) << "no e-mail \"" << subject << "\" on the queue";
    return mail.is_object() ? base::JsonString(mail, "message") : "";
  }
  // The ready event of a generation.
  static report::GenerationEvent Ready(const base::Result<report::Generation>& g) {
    // Drains the event stream until Receive yields nothing and keeps the last event, which must be
    // the ready one, since its email_html is what the test reads. A failed generation gives back a
    // default event with empty HTML.
    EXPECT_TRUE(g);
    report::GenerationEvent last;
    if (!g) return last;
    while (auto e = g->events->Receive()) last = *e;
    EXPECT_EQ(last.status, report::kStatusReady) << last.error;
    return last;
  }
  // Covers months 1 to 12 of one year. The tenant is left blank, and the caller must set tenant_id
  // before use.
  static report::DelinquencyReportInput Year(std::int64_t year) { return {"", "", 1, year, 12, year}; }

  base::Context ctx_ = base::Background();
  base::Zone zone_ = nullptr;
  std::shared_ptr<dynamodb::ChargeRepo> charges_;
  std::shared_ptr<cloud::SQSClient> sqs_;
  std::unique_ptr<testsupport::OwnQueue> own_queue_;
  std::string queue_url_, tenant_id_, tenant_name_, owner_mail_;
  std::shared_ptr<ChargeController> charge_controller_;
  std::shared_ptr<PaymentController> payment_controller_;
  std::shared_ptr<FinanceController> finance_;
  std::shared_ptr<report::GenerateAccountStatement> account_;
  std::shared_ptr<report::GenerateIncomeStatement> income_;
};

// The steps build on each other: later totals count every charge and payment made earlier, so
// adding or moving an entry changes the expected sums. Transactions are recorded after the income
// statements are generated, which keeps them out of those.
TEST_F(CalendarDaysRoadTest, EnteredDaysReadAsThemselvesInEveryReceiptListAndReport) {
  // ---- Three charges, each with its receipt on the queue; one more stored at midnight UTC by
  // another program, without this program's receipt.
  struct ChargeCase {
    const char* day;
    std::int64_t cents;
    // The date as the receipt prints it, day first. Midnight UTC converted to Panama time would
    // show 2024-03-05 as 04/03/2024 19:00, so the 00:00 matters as much as the day.
    const char* shown;
  };
  // Together with the 8888 stored below, the amounts are 1111 times 1, 2, 4 and 8, so each
  // possible sum points to exactly one set of charges and a wrong total tells which charge slipped
  // in or out.
  const ChargeCase charges[] = {{"2024-03-05", 1111, "05/03/2024 00:00"},
                                {"2026-01-01", 2222, "01/01/2026 00:00"},
                                {"2027-01-01", 4444, "01/01/2027 00:00"}};
  for (const auto& c : charges) {
    SCOPED_TRACE(c.day);
    const std::string what = std::string("Multa ") + c.day;
    // The day is part of the concept, which gives each receipt its own subject to search for and
    // lets the statement be checked for a charge by name.
    Json made = Ok(charge_controller_->RegisterCharge(
        Req({{"houseId", "A12"}, {"amountCents", c.cents}, {"concept", what}, {"dateLogged", c.day}})));
    EXPECT_EQ(made["dateLogged"], c.day);
    // Reads the record straight from the repository, past the controller's formatting, to see the
    // instant that was really stored.
    auto stored = charges_->FindByID(ctx_, made["chargeId"].get<std::string>());
    ASSERT_TRUE(stored && stored->has_value());
    EXPECT_EQ(base::FormatRFC3339((*stored)->DateLogged()), std::string(c.day) + "T00:00:00Z")
        << "the stored form is unchanged";
    const std::string html = Mail("Recibo de Cargo — " + tenant_name_ + " — " + what);
    EXPECT_NE(html.find(c.shown), std::string::npos) << html.substr(0, 300);
  }
  // Saving through the repository skips the controller, so no receipt is queued. Read in Panama
  // time, this midnight UTC would fall on 30 December at 19:00.
  ASSERT_TRUE(charges_->Save(ctx_, entity::ReconstructCharge("CHG-A12-OLD1", tenant_id_, "A12", vo::MoneyFromCents(8888),
                                                             "Multa anterior", *base::ParseDate("2026-12-31"),
                                                             vo::kChargeStatusConfirmed, "")));

  // ---- Two payments, dated on the 1st of a month and on the 31st of December.
  struct PaymentCase {
    const char *month, *day, *shown;
  };
  // Both days sit on an edge: five hours earlier, 1 March becomes 28 February, another month, and
  // 31 December becomes the 30th.
  const PaymentCase payments[] = {{"2026-03", "2026-03-01", "01/03/2026 00:00"},
                                  {"2026-12", "2026-12-31", "31/12/2026 00:00"}};
  for (const auto& p : payments) {
    SCOPED_TRACE(p.day);
    Json paid = Ok(payment_controller_->RegisterPayment(
        Req({{"houseId", "A12"}, {"amountCents", 5000}, {"monthPaid", p.month}, {"dateLogged", p.day}})));
    EXPECT_EQ(paid["dateLogged"], p.day);
    const std::string html = Mail("Recibo de pago — " + tenant_name_ + " — " + p.month);
    // The search for the date starts at this label, so a date printed earlier in the mail cannot
    // satisfy the check.
    const auto row = html.find("Fecha de pago");
    ASSERT_NE(row, std::string::npos);
    EXPECT_NE(html.find(p.shown, row), std::string::npos) << html.substr(row, 400);
  }

  // ---- The charge list names the entered days.
  std::vector<std::string> listed;
  const Json list = Ok(charge_controller_->ListCharges(Req({{"houseId", "A12"}})));
  for (const auto& c : list["charges"]) listed.push_back(c["dateLogged"]);
  // The order of the list is not under test. Dates written year first sort as text in calendar
  // order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"2024-03-05", "2026-01-01", "2026-12-31", "2027-01-01"}));

  // ---- The account statement of 2026: the charges of 1 January and 31 December, not the one of
  // 1 January 2027; both payments on their own days.
  const auto statement = Ready(account_->Execute(ctx_, {"", tenant_id_, "A12", 1, 2026, 12, 2026}));
  const std::string& html = statement.email_html;
  // The angle brackets require the date to be the whole text of an element, with no time after it.
  // 31/12/2026 stands for two entries, the older charge and the December payment.
  for (const char* shown : {"01/01/2026", "31/12/2026", "01/03/2026"}) {
    EXPECT_NE(html.find(std::string(">") + shown + "<"), std::string::npos) << shown;
  }
  // The first, third and fourth are what 1 January, 31 December and 1 March turn into when moved
  // back five hours. The other two would show that the 2027 charge got into the period.
  for (const char* absent : {"31/12/2025", "01/01/2027", "30/12/2026", "28/02/2026", "Multa 2027-01-01"}) {
    EXPECT_EQ(html.find(absent), std::string::npos) << absent;
  }
  // Searching from the label ties the amount to the charges total: 2222 + 8888 = 11110 cents,
  // printed as 111.10.
  const auto total = html.find("Total Cargos/Multas");
  ASSERT_NE(total, std::string::npos);
  EXPECT_NE(html.find("B/. 111.10", total), std::string::npos) << "2222 + 8888 cents: " << html.substr(total, 300);

  // ---- The income statement agrees: charges of 2026 only, the two fees.
  const auto income = Ready(income_->Execute(ctx_, [&] {
    auto in = Year(2026);
    in.tenant_id = tenant_id_;
    return in;
  }()));
  const auto cargos = income.email_html.find("Cargos/Multas");
  ASSERT_NE(cargos, std::string::npos);
  EXPECT_NE(income.email_html.find("B/. 111.10", cargos), std::string::npos) << income.email_html.substr(cargos, 200);
  // Two payments of 5000 cents make 10000, printed as 100.00.
  EXPECT_NE(income.email_html.find("B/. 100.00"), std::string::npos) << "the fees of March and December";
  // Shifted back five hours, this charge would land on 31 December 2026 and be missing here.
  auto in2027 = Year(2027);
  in2027.tenant_id = tenant_id_;
  const auto next = Ready(income_->Execute(ctx_, in2027));
  EXPECT_NE(next.email_html.find("B/. 44.44"), std::string::npos) << "the charge of 1 January 2027 is 2027's";

  // ---- The reconciliation: a transaction on the 1st and one on the 31st of December count in
  // their own months; one on 1 January 2027 does not count in 2026.
  for (const auto& [day, cents] : std::vector<std::pair<const char*, int>>{
           {"2026-03-01", 300}, {"2026-12-31", 500}, {"2027-01-01", 7000}}) {
    Ok(finance_->RecordTransaction(
        Req({{"type", "INCOME"}, {"amountCents", cents}, {"description", day}, {"dateLogged", day}})));
  }
  struct Period {
    const char *from, *to;
    // Expected cents by source: payments, charges, and the INCOME transactions recorded just
    // above.
    std::int64_t cuotas, charges, other;
  };
  // Both ends of a range count, as the single-day row shows: 31 December alone holds one payment
  // of 5000, the charge of 8888 and the transaction of 500. For the whole of 2026 the transactions
  // give 300 + 500 = 800, while the 7000 belongs to January 2027.
  const Period periods[] = {{"2026-01-01", "2026-12-31", 10000, 2222 + 8888, 800},
                            {"2026-03-01", "2026-03-31", 5000, 0, 300},
                            {"2026-12-31", "2026-12-31", 5000, 8888, 500},
                            {"2027-01-01", "2027-01-31", 0, 4444, 7000},
                            {"2024-03-01", "2024-03-31", 0, 1111, 0}};
  for (const auto& p : periods) {
    SCOPED_TRACE(std::string(p.from) + ".." + p.to);
    // The bank balance is a plain 0 because the checks below look at the income figures and not at
    // any difference from the bank.
    Json r = Ok(finance_->CalculateReconciliation(
        Req({{"startDate", p.from}, {"endDate", p.to}, {"bankBalanceCents", 0}, {"includeCharges", true}})));
    EXPECT_EQ(r["cuotasIncomeCents"], p.cuotas);
    EXPECT_EQ(r["chargesIncomeCents"], p.charges);
    EXPECT_EQ(r["otherIncomeCents"], p.other);
  }
}

}  // namespace
}  // namespace tolvia::adapters::controller
