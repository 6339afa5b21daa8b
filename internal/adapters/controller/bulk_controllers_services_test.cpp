// The ledger's bulk roads on the local services, through the bound
// controllers: month ranges, bulk settlement with its events and cancel, the
// stop hook, and charges with their receipt; the store, queue, user pool and
// token checks are the real ones. (The background bulk registration is driven
// through tolvia-serve's event stream by bulk_serve_test.py.)

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <thread>
#include <utility>

#include "internal/adapters/controller/charge_controller.hpp"
#include "internal/adapters/controller/finance_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/application/finance/transactions.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"
#include "internal/testsupport/fake/seam_payment_repo.hpp"
#include "internal/testsupport/ledger_fixture.hpp"
#include "internal/adapters/controller/settlement_controller.hpp"
#include "internal/application/charge/charge.hpp"
#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/sqs/charge_receipt_layout.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"

namespace tolvia::adapters::controller {
namespace {

using domain::repository::BatchFailures;

// Builds the settlement, payment and charge controllers over one store, with two points of
// control. `seam_` wraps the real payment repository, so a test can hold a run or act in the
// middle of it, and `runtime_` records the events the controllers emit. The payment use cases
// write through `seam_`, while the tests read back through `payments_`, past those hooks.
class BulkRoadTest : public LedgerServicesFixture {
 protected:
  void SetUp() override {
    LedgerServicesFixture::SetUp();
    // A GoogleTest skip or fatal assertion returns only from the function it stands in, so a base
    // set-up that gave up still comes back here. Going on would build controllers over members
    // that may never have been set.
    if (IsSkipped() || HasFatalFailure()) return;
    seam_ = std::make_shared<testsupport::fake::SeamPaymentRepo>(payments_);
    // These dependencies go to each payment use case, so single payments, batches, month ranges
    // and settlements all write through the seam and can be held by it.
    const payment::ReceiptDeps receipts{seam_, residences_, tenants_, sender_, notifications_};
    settle_ = payment::NewSettlePayment(receipts);
    bulk_settle_ = application::settlement::NewBulkSettlePayments(seam_, residences_, settle_);
    settlement_controller_ = NewSettlementController(bulk_settle_, staff_auth_);
    // The runtime reaches the controller through its shell context. This is how the settlement
    // events land in `runtime_`, where WaitFor and Payloads read them.
    settlement_controller_->SetShellContext(shell::WithRuntime(base::Background(), runtime_));

    PaymentUseCases uc;
    uc.register_payment = payment::NewRegisterPayment(receipts);
    uc.settle_payment = settle_;
    // The same object answers the calls that finish at once and does the work of the background
    // batch, so both follow the same rules for an item.
    auto bulk = payment::NewBulkRegisterPayments(receipts);
    uc.bulk_register_payments = bulk;
    uc.bulk_register_payments_async = payment::NewBulkRegisterPaymentsAsync(bulk, seam_, residences_);
    uc.register_extraordinary_payments = payment::NewRegisterExtraordinaryPayments(receipts);
    payment_controller_ = NewPaymentController(uc, staff_auth_);
    payment_controller_->SetShellContext(shell::WithRuntime(base::Background(), runtime_));

    charges_ = dynamodb::NewChargeRepo(sdk_, table_);
    // A zone that cannot be loaded becomes a null one here and does not fail the set-up; the
    // charge test, which expects Panama's local time on the receipt, depends on it.
    auto zone = base::LoadZone("America/Panama");
    const base::Zone loc = zone ? *zone : nullptr;
    charge_controller_ = NewChargeController(
        {application::charge::NewRegisterCharge(
             charges_, residences_, tenants_, sender_, notifications_,
             [loc](const application::ports::ChargeReceiptData& d) {
               // `loc` is captured by value, because the use case keeps this renderer after SetUp
               // has returned.
               return infrastructure::sqs::RenderChargeReceiptHTML(d, loc);
             }),
         application::charge::NewRevertCharge(charges_), application::charge::NewListCharges(charges_)},
        staff_auth_);
  }

  // A house of the community with an owner address of its own.
  std::string House(const std::string& house, std::int64_t fee = 5000) {
    // Stored (and queued) lower-cased, as every address.
    std::string mail = testsupport::UniqueName("owner-" + house) + "@example.com";
    // The parameter is an `unsigned char` because `tolower` is undefined for negative values,
    // which a plain `char` can hold.
    std::transform(mail.begin(), mail.end(), mail.begin(), [](unsigned char ch) { return std::tolower(ch); });
    auto r = entity::NewResidence(tenant_id_, house, "Dueño " + house, mail, domain::vo::MoneyFromCents(fee), "");
    // EXPECT and not ASSERT: a fatal assertion needs a function returning void, and this one
    // returns the address.
    EXPECT_TRUE(r);
    EXPECT_TRUE(residences_->Create(ctx_, *r));
    return mail;
  }
  // Ledger and residence controllers over the same store, for the refusals below.
  std::shared_ptr<FinanceController> Finance() {
    // The null places are use cases that the tests here do not call through this controller, and
    // the same goes for Homes below. A test that needs one has to supply it first.
    auto transactions = dynamodb::NewTransactionRepo(sdk_, table_);
    return NewFinanceController({application::finance::NewRecordTransaction(transactions),
                                 application::finance::NewListTransactions(transactions),
                                 application::finance::NewUpdateTransaction(transactions), nullptr, nullptr},
                                staff_auth_);
  }
  std::shared_ptr<ResidenceController> Homes() {
    return NewResidenceController({residence::NewCreateResidence(residences_), nullptr,
                                   residence::NewUpdateResidence(residences_), nullptr, nullptr},
                                  admin_auth_, staff_auth_);
  }
  // A refusal's text and, for a call refused as a whole, its kind and the
  // request key it is about (an item refused inside a batch is checked by its text
  // here; the code beside it in payment_controller_test).
  struct Refusal {
    // Inside the initialisers a parameter hides the member of the same name, so each move takes
    // from the argument. Leaving out `code` limits the comparison to the text.
    Refusal(std::string name, base::Result<Json> got, std::string want,
            std::optional<base::ErrorCode> code = std::nullopt, std::string field = {})
        : name(std::move(name)), got(std::move(got)), want(std::move(want)), code(code), field(std::move(field)) {}
    std::string name;
    base::Result<Json> got;
    std::string want;
    std::optional<base::ErrorCode> code;
    std::string field;
  };
  // The cases hold results and not functions, so each call has already run when its list is built,
  // in the order written. This loop only compares, and a case may therefore rely on what an
  // earlier one did.
  void ExpectRefused(const std::vector<Refusal>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Err(c.got), c.want);
      // A call that succeeded against expectation has no error to read, so the code and field are
      // looked at only for a real refusal that names a code.
      if (c.got || !c.code) continue;
      EXPECT_EQ(c.got.error().Code(), *c.code);
      EXPECT_EQ(c.got.error().Field(), c.field);
    }
  }
  // Reads past the seam. A failed read marks the test as failed and gives an empty list, so
  // callers can use the result without a check of their own.
  std::vector<entity::Payment> PaymentsOf(const std::string& house) {
    auto all = payments_->FindByResidence(ctx_, tenant_id_, house);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<entity::Payment>{};
  }
  std::vector<entity::Charge> ChargesOf(const std::string& house) {
    auto all = charges_->FindByResidence(ctx_, tenant_id_, house);
    EXPECT_TRUE(all);
    return all ? *all : std::vector<entity::Charge>{};
  }

  // Gives the months as a set, so the comparison does not depend on the order in which the store
  // returns them; two payments for the same month would show as one.
  std::set<std::string> StoredMonths(const std::string& house, const entity::PaymentStatus& status) {
    auto all = payments_->FindByResidence(ctx_, tenant_id_, house);
    EXPECT_TRUE(all);
    std::set<std::string> out;
    for (const auto& p : all ? *all : std::vector<entity::Payment>{}) {
      if (p.Status() == status) out.insert(p.MonthPaid());
    }
    return out;
  }

  std::shared_ptr<testsupport::fake::Runtime> runtime_ = std::make_shared<testsupport::fake::Runtime>();
  // The event `name` of the batch, waiting up to a minute for it (null when none came).
  Json WaitFor(const std::string& name, const std::string& batch_id) {
    // The batch identifier is matched as well as the name, so the same event from another run does
    // not end the wait.
    return runtime_->WaitFor(name, "batchId", batch_id, std::chrono::seconds(60)).value_or(Json());
  }
  std::shared_ptr<testsupport::fake::SeamPaymentRepo> seam_;
  std::shared_ptr<payment::SettlePayment> settle_;
  // Kept beside its controller because the stop test also calls Stop on the use case itself.
  std::shared_ptr<application::settlement::BulkSettlePayments> bulk_settle_;
  std::shared_ptr<SettlementController> settlement_controller_;
  std::shared_ptr<PaymentController> payment_controller_;
  std::shared_ptr<dynamodb::ChargeRepo> charges_;
  std::shared_ptr<ChargeController> charge_controller_;
};

// Three houses by six months make 18 payments under one batch identifier, while the receipts are
// counted per house and not per month.
TEST_F(BulkRoadTest, MonthRangeWritesOneBatchAndOneConsolidatedReceiptPerHouse) {
  std::vector<std::string> mails;
  // The fee of 4500 differs from House's default of 5000. The request names no amount, so finding
  // 4500 on each payment shows that it was taken from the house.
  for (const char* h : {"R1", "R2", "R3"}) mails.push_back(House(h, 4500));
  Json done = Ok(payment_controller_->RegisterExtraordinaryPayments(
      Request(treasurer_token_, {{"residences", {"R1", "R2", "R3"}}, {"fromMonth", "2024-01"}, {"toMonth", "2024-06"}})
          .dump()));
  EXPECT_EQ(done["total"], 18);
  EXPECT_EQ(done["succeeded"], 18);
  EXPECT_EQ(done["failed"], 0);
  // `items` lists refused entries, not stored ones, so it is empty after 18 successes. The
  // `skipped` key is left out altogether when nothing was skipped.
  EXPECT_EQ(done["items"], Json::array());
  EXPECT_FALSE(done.contains("skipped"));
  EXPECT_EQ(done["createdBy"], treasurer_email_);

  std::set<std::string> batches;
  for (const char* h : {"R1", "R2", "R3"}) {
    auto all = payments_->FindByResidence(ctx_, tenant_id_, h);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 6u);
    for (const auto& p : *all) {
      // Collected across all three houses, so a final size of one proves a single identifier for
      // the whole call and not merely one per house.
      batches.insert(p.BatchID());
      EXPECT_EQ(p.Amount().Cents(), 4500);
      EXPECT_EQ(p.Status(), entity::kPaymentStatusConfirmed);
    }
  }
  ASSERT_EQ(batches.size(), 1u);
  // The identifier spells the range as YYMM, here 2401 to 2406 for 2024-01 to 2024-06, followed by
  // four hexadecimal digits.
  EXPECT_TRUE(std::regex_match(*batches.begin(), std::regex("LOTE-2401-2406-[0-9a-f]{4}"))) << *batches.begin();
  for (const auto& mail : mails) {
    Json receipt = ReceiveMail(mail, "Recibo consolidado — " + tenant_name_ + " — 6 meses");
    EXPECT_TRUE(receipt.is_object()) << "one consolidated receipt for " << mail;
  }

  // The same range again: every month is skipped; a range of 25 months is refused.
  Json again = Ok(payment_controller_->RegisterExtraordinaryPayments(
      Request(admin_token_, {{"residences", {"R1"}}, {"fromMonth", "2024-01"}, {"toMonth", "2024-06"}}).dump()));
  EXPECT_EQ(again["skipped"], 6);
  EXPECT_EQ(again["skipReasons"][0]["reason"], "month 2024-01 already paid for R1");
  // Both ends count: twelve months of 2024, twelve of 2025 and January 2026 make 25, the shortest
  // range above the limit.
  EXPECT_EQ(Err(payment_controller_->RegisterExtraordinaryPayments(
                Request(admin_token_, {{"residences", {"R1"}}, {"fromMonth", "2024-01"}, {"toMonth", "2026-01"}})
                    .dump())),
            "month range cannot exceed 24 months");
  EXPECT_EQ(Err(payment_controller_->RegisterExtraordinaryPayments(
                Request(admin_token_, {{"residences", {"R1"}}, {"fromMonth", "2024-05"}, {"toMonth", "2024-03"}})
                    .dump())),
            "fromMonth must be before or equal to toMonth");
}

// A list of one payment is answered by the call itself, with counts and skip reasons. The list of
// three in the calendar test below gets a `batchId` instead and reports through events.
TEST_F(BulkRoadTest, OneBulkItemRunsInsideTheCallAndReportsAStoredMonthAsSkipped) {
  House("S1");
  // Stored straight through the repository, so the month is already taken when the call comes to
  // it.
  auto paid = payment::CreateAndConfirmPayment(tenant_id_, "S1", 5000, "2024-03", "PAGO-UNICO", {}, "");
  ASSERT_TRUE(paid);
  ASSERT_TRUE(payments_->Create(ctx_, *paid));
  Json r = Ok(payment_controller_->BulkRegisterPayments(
      Request(admin_token_, {{"payments", {{{"houseId", "S1"}, {"amountCents", 5000}, {"monthPaid", "2024-03"}}}}})
          .dump()));
  EXPECT_EQ(r["skipped"], 1);
  // `index` is the entry's place in the request's list, counted from zero. A skipped entry is
  // reported here and not under `items`.
  EXPECT_EQ(r["skipReasons"], (Json::array({{{"index", 0}, {"reason", "month 2024-03 already paid for S1"}}})));
  EXPECT_EQ(r["items"], Json::array());
  // No payments at all (the key missing or an empty list) is a refusal of the request, not a
  // failed item.
  for (const Json& request : {Request(admin_token_), Request(admin_token_, {{"payments", Json::array()}})}) {
    auto empty = payment_controller_->BulkRegisterPayments(request.dump());
    // The streamed text is evaluated only when the assertion fails, which is when `empty` does
    // hold a value to print.
    ASSERT_FALSE(empty) << empty->dump();
    EXPECT_EQ(empty.error().Code(), base::ErrorCode::kValidation);
    EXPECT_EQ(empty.error().Field(), "payments");
    EXPECT_EQ(empty.error().Text(), "La lista de pagos está vacía: agregue al menos un pago para registrar.");
  }
}

// Four houses by three months make 12 entries. L2's February is paid before the run and L3's March
// during it, so 10 are settled and 2 skipped, and neither of the two counts as a failure.
TEST_F(BulkRoadTest, BulkSettlementReportsEventsStoresZeroAmountsAndReceiptsOnlyStoredMonths) {
  std::map<std::string, std::string> mails;
  for (const char* h : {"L1", "L2", "L3", "L4"}) mails[h] = House(h);
  // L2's February is paid before; L3's March is stored by someone else while
  // the run writes.
  auto paid = payment::CreateAndConfirmPayment(tenant_id_, "L2", 5000, "2025-02", "PAGO-UNICO", {}, "");
  ASSERT_TRUE(paid && payments_->Create(ctx_, *paid));
  // Called just before the run writes a batch, when it has already looked up which months are
  // free. A payment stored at this point can be noticed only by the write itself, which is the
  // case L3 stands for.
  seam_->before_batch = [this] {
    auto rival = payment::CreateAndConfirmPayment(tenant_id_, "L3", 5000, "2025-03", "PAGO-UNICO", {}, "");
    if (rival) (void)payments_->Create(ctx_, *rival);
    // Clears the hook after its first use, so the rival payment is stored once however many
    // batches the run writes.
    seam_->before_batch = nullptr;
  };
  Json residences = Json::array();
  // The fourth house is stored as L4 but requested as `L-4`; the run has to find it and report it
  // under the stored form.
  for (const char* h : {"L1", "L2", "L3", "L-4"}) {
    residences.push_back({{"houseId", h}, {"months", {"2025-01", "2025-02", "2025-03"}}});
  }
  Json started = Ok(settlement_controller_->BulkSettle(
      Request(admin_token_, {{"residences", residences}, {"description", "Condonado por asamblea"}}).dump()));
  const std::string batch = started["batchId"];
  EXPECT_TRUE(std::regex_match(batch, std::regex("STL-[0-9]+")));
  // The answer holds the identifier and nothing else, since the counts are known only when the
  // completion event arrives.
  EXPECT_EQ(started.size(), 1u);

  Json done = WaitFor("settle:completed", batch);
  ASSERT_TRUE(done.is_object()) << "no settle:completed";
  EXPECT_EQ(done["succeeded"], 10);
  EXPECT_EQ(done["skipped"], 2);
  EXPECT_EQ(done["failed"], 0);
  EXPECT_FALSE(done.contains("errors"));
  auto progress = runtime_->Payloads("settle:progress", "batchId", batch);
  // One progress event for each house and month, skipped ones included: 4 times 3 is 12.
  EXPECT_EQ(progress.size(), 12u);
  // A multiset keeps repeats, so a count of exactly one below also catches a month that was
  // reported twice.
  std::multiset<std::string> statuses;
  for (const auto& p : progress) {
    EXPECT_EQ(p["total"], 12);
    statuses.insert(p["residenceId"].get<std::string>() + "/" + p["monthPaid"].get<std::string>() + "=" +
                    p["status"].get<std::string>());
  }
  EXPECT_EQ(statuses.count("L2/2025-02=skipped"), 1u);
  EXPECT_EQ(statuses.count("L3/2025-03=skipped"), 1u) << "found stored at write time";
  EXPECT_EQ(statuses.count("L4/2025-01=settled"), 1u) << "the house ID is normalised";

  for (const char* h : {"L1", "L2", "L3", "L4"}) {
    // Walks the settled months only. L2's February and L3's March are confirmed payments of 5000
    // cents and would fail the check for a zero amount.
    for (const auto& m : StoredMonths(h, entity::kPaymentStatusSettled)) {
      auto p = payments_->FindByResidenceAndMonth(ctx_, tenant_id_, h, m);
      ASSERT_TRUE(p && p->has_value());
      EXPECT_EQ((*p)->Amount().Cents(), 0);
      EXPECT_EQ((*p)->Description(), "Condonado por asamblea");
    }
  }
  EXPECT_EQ(StoredMonths("L3", entity::kPaymentStatusConfirmed), (std::set<std::string>{"2025-03"}))
      << "the rival payment is kept";
  // One receipt per house naming only the months stored by the run.
  for (const auto& [house, mail] : mails) {
    // L2 and L3 each have one of their three months skipped, so their receipts speak of 2 months
    // and the other two of 3. The number is part of the subject that ReceiveMail looks for.
    const std::size_t months = (house == "L2" || house == "L3") ? 2 : 3;
    Json receipt = ReceiveMail(mail, "Recibo consolidado — " + tenant_name_ + " — " + std::to_string(months) + " meses");
    ASSERT_TRUE(receipt.is_object()) << "no receipt for " << house;
    const std::string html = base::JsonString(receipt, "message");
    // Payment identifiers carry the house and YYMM of their month.
    EXPECT_NE(html.find("PAY-" + house + "-2501-"), std::string::npos) << html;
    // L2's February belongs to a payment made before the run, so the run's receipt must not claim
    // it. L3's March is the harder case, as the run learned of that payment only while writing.
    if (house == "L2") {
      EXPECT_EQ(html.find("PAY-L2-2502-"), std::string::npos) << html;
    }
    if (house == "L3") {
      EXPECT_EQ(html.find("PAY-L3-2503-"), std::string::npos) << html;
    }
  }
  // A finished run answers a cancel in the same words as an unknown one; the caller is not told
  // which of the two it is.
  ExpectRefused({{"finished settlement",
                  settlement_controller_->CancelSettlement(Request(admin_token_, {{"batchId", batch}}).dump()),
                  "liquidación no encontrada o ya finalizada", base::ErrorCode::kNotFound}});
}

TEST_F(BulkRoadTest, CancelSettlementDuringARunAndTheStopHookEndsTheRest) {
  House("C1");
  // A pause of a minute in the lookup keeps each run unfinished while the test counts it and
  // cancels it. Without it a run for one month could be over before the first check.
  seam_->lookup_pause = std::chrono::seconds(60);
  auto start = [&] {
    Json started = Ok(settlement_controller_->BulkSettle(
        Request(treasurer_token_, {{"residences", {{{"houseId", "C1"}, {"months", {"2025-05"}}}}}, {"description", "x"}})
            .dump()));
    return started.value("batchId", "");
  };
  const std::string batch = start();
  EXPECT_EQ(settlement_controller_->Running(), 1u);
  Json cancelled = Ok(settlement_controller_->CancelSettlement(Request(treasurer_token_, {{"batchId", batch}}).dump()));
  EXPECT_EQ(cancelled, (Json{{"success", true}}));
  // The first cancel puts the run out of reach at once, so a second one finds nothing, whether or
  // not the completion event has come by then.
  EXPECT_EQ(Err(settlement_controller_->CancelSettlement(Request(treasurer_token_, {{"batchId", batch}}).dump())),
            "liquidación no encontrada o ya finalizada");
  // A cancelled run still sends its completion, with nothing succeeded, so a page waiting for the
  // end of the run gets one.
  Json done = WaitFor("settle:completed", batch);
  ASSERT_TRUE(done.is_object());
  EXPECT_EQ(done["succeeded"], 0);
  EXPECT_TRUE(StoredMonths("C1", entity::kPaymentStatusSettled).empty());

  // Two more runs, ended by the stop hook: nothing is left running after it.
  start();
  start();
  EXPECT_EQ(settlement_controller_->Running(), 2u);
  // The controller is shut down first and the use case stopped after it. Both have returned before
  // the count is read, so zero here means that the two runs are over and not merely asked to end.
  settlement_controller_->Shutdown();
  bulk_settle_->Stop();
  EXPECT_EQ(settlement_controller_->Running(), 0u);
  EXPECT_TRUE(StoredMonths("C1", entity::kPaymentStatusSettled).empty());
}

// A settlement answers to the staff member and community that started it:
// another staff member of the community and another community's administrator
// read it as unknown and leave it running; its starter cancels it.
TEST_F(BulkRoadTest, ARunAnswersOnlyTheStaffMemberAndCommunityThatStartedIt) {
  House("W1");
  // An administrator of another community, signed in for real.
  const std::string other_tenant = testsupport::UniqueName("t-other");
  // The community and its administrator are both stored before the sign-in, so the token belongs
  // to a real member with a sufficient role. The refusal below then comes from who owns the run
  // and not from a missing membership.
  ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(other_tenant, "Otra", 5, 3, "", "")));
  const std::string other_email = testsupport::UniqueName("otra-admin") + "@example.com";
  ASSERT_TRUE(staff_->Create(ctx_, entity::ReconstructStaff(other_tenant, "Otra", *domain::vo::NewEmail(other_email),
                                                            entity::kStaffRoleAdmin, entity::kStaffStatusActive)));
  const std::string other_token = SignIn(other_email);

  // Holds the run at the store, and the wait below makes sure it got there, so all three cancels
  // meet a run that is still under way.
  seam_->Hold();
  Json started = Ok(settlement_controller_->BulkSettle(
      Request(treasurer_token_, {{"residences", {{{"houseId", "W1"}, {"months", {"2025-01", "2025-02"}}}}},
                                 {"description", "Condonado"}})
          .dump()));
  const std::string batch = started.value("batchId", "");
  ASSERT_TRUE(seam_->WaitHeld());

  struct Case {
    const char* name;
    std::string token;
    bool cancels;
  };
  // The starter comes last because that cancel ends the run; after it, the two refusals could not
  // be told from the answer for a finished run. The first case also shows that role does not help:
  // an administrator cannot cancel what a treasurer started.
  const Case cases[] = {
      {"another staff member of the community", admin_token_, false},
      {"another community's administrator", other_token, false},
      {"the staff member who started it", treasurer_token_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = settlement_controller_->CancelSettlement(Request(c.token, {{"batchId", batch}}).dump());
    if (c.cancels) {
      EXPECT_EQ(Ok(got), (Json{{"success", true}}));
      // The count falls with the cancel itself, before Release is called on the seam below.
      EXPECT_EQ(settlement_controller_->Running(), 0u);
      continue;
    }
    ExpectRefused({{c.name, std::move(got), "liquidación no encontrada o ya finalizada", base::ErrorCode::kNotFound}});
    EXPECT_EQ(settlement_controller_->Running(), 1u) << "the run goes on";
  }
  // Let go only after the last case. The completion then reports nothing stored, so the cancel
  // held although the run had already reached the store.
  seam_->Release();
  Json done = WaitFor("settle:completed", batch);
  ASSERT_TRUE(done.is_object());
  EXPECT_EQ(done["succeeded"], 0) << "cancelled by its starter";
}

// A run started before a sign-out goes on to its end; nothing of it reaches the
// page after the sign-out (whoever signs in next sees nothing of it), and what it
// stored goes to the log. The same for a month range answering after the sign-out.
TEST_F(BulkRoadTest, ARunStartedBeforeASignOutEndsUnseenAndReportsToTheLog) {
  // Opened before anything starts, because the outcomes of both jobs are read from the log at the
  // end.
  base::log::ScopedCapture capture;
  House("Z1");
  House("Z2");
  seam_->Hold();
  Json started = Ok(settlement_controller_->BulkSettle(
      Request(admin_token_, {{"residences", {{{"houseId", "Z1"}, {"months", {"2025-01", "2025-02", "2025-03"}}}}},
                             {"description", "Condonado"}})
          .dump()));
  const std::string batch = started.value("batchId", "");
  ASSERT_TRUE(seam_->WaitHeld());
  // The range call is under way too when the user signs out.
  std::thread range([&] {
    // This call answers only when its work is done, and the seam is holding that work. On the
    // test's own thread it would never get as far as the sign-out below.
    Ok(payment_controller_->RegisterExtraordinaryPayments(
        Request(admin_token_, {{"residences", {"Z2"}}, {"fromMonth", "2026-03"}, {"toMonth", "2026-06"}}).dump()));
  });
  // Waits for two held calls, so that the range has surely started under the first user's session.
  // The check does not leave the test on failure: doing so would destroy a thread that has not
  // been joined, which ends the program.
  EXPECT_TRUE(seam_->WaitHeld(2)) << "the run and the range both under way";
  // The order sets up the risky case: the first user leaves, another signs in, and only then do
  // the held jobs go on. Their events would now reach the wrong person if they were sent to
  // whichever session is present.
  session_->SignOut();
  session_->SetToken(treasurer_token_);  // whoever sits down next
  seam_->Release();
  range.join();
  // No event may be sent, so there is none to wait for and the count is polled instead: 6000
  // rounds of 10 ms, about a minute at most.
  for (int i = 0; i < 6000 && settlement_controller_->Running() > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(settlement_controller_->Running(), 0u);

  EXPECT_EQ(StoredMonths("Z1", entity::kPaymentStatusSettled),
            (std::set<std::string>{"2025-01", "2025-02", "2025-03"}))
      << "the run went on to its end";
  // March to June 2026 makes four months, all stored although the user who asked for them had
  // signed out.
  EXPECT_EQ(StoredMonths("Z2", entity::kPaymentStatusConfirmed).size(), 4u);
  EXPECT_TRUE(runtime_->Payloads("settle:progress", "batchId", batch).empty());
  EXPECT_TRUE(runtime_->Payloads("settle:completed", "batchId", batch).empty());

  auto logged = capture.sink().Find("background job finished after its session ended");
  ASSERT_EQ(logged.size(), 2u);
  std::map<std::string, Json> outcome;
  std::string admin = admin_email_;
  // The log names the staff member by the lower-cased address, so the expected value is lowered in
  // the same way before it is compared.
  std::transform(admin.begin(), admin.end(), admin.begin(), [](unsigned char ch) { return std::tolower(ch); });
  for (const auto& r : logged) {
    EXPECT_EQ(r.Get("tenantID"), tenant_id_);
    EXPECT_EQ(r.Get("staff"), admin);
    // The outcome is JSON text inside the log record. Filing it by event keeps the checks below
    // independent of which job ended first.
    outcome[r.Get("event")] = Json::parse(r.Get("outcome"));
  }
  EXPECT_EQ(outcome["settle:completed"]["succeeded"], 3);
  // For the same reason the settlement's record is picked out by its event before its batch
  // identifier is read.
  EXPECT_EQ(logged[0].Get("event") == "settle:completed" ? logged[0].Get("batchID") : logged[1].Get("batchID"), batch);
  EXPECT_EQ(outcome["RegisterExtraordinaryPayments"]["succeeded"], 4);
}

// Follows one charge from registration through its receipt and the list to its reversal, then
// tries the refusals, the last of them on a charge of another community.
TEST_F(BulkRoadTest, ChargeIsRegisteredListedReceiptedAndRevertedOnce) {
  const std::string mail = House("Q1");
  // The values are chosen for the receipt: 2550 cents has to read $25.50, and the angle brackets
  // in the concept show whether the text is escaped in HTML.
  Json made = Ok(charge_controller_->RegisterCharge(
      Request(admin_token_, {{"houseId", "Q1"}, {"amountCents", 2550}, {"concept", "Multa <ruido>"},
                             {"dateLogged", "2025-02-10"}})
          .dump()));
  const std::string id = made["chargeId"];
  EXPECT_EQ(made["status"], "confirmed");
  EXPECT_EQ(made["dateLogged"], "2025-02-10");
  EXPECT_EQ(made["createdBy"], admin_email_);
  // 30 February has the right shape but is no real day, so matching the pattern alone would let it
  // through.
  auto bad_day = charge_controller_->RegisterCharge(
      Request(admin_token_, {{"houseId", "Q1"}, {"amountCents", 100}, {"concept", "x"}, {"dateLogged", "2025-02-30"}})
          .dump());
  // `rfind` from position 0 tests for a prefix; the detail after it is left open.
  EXPECT_EQ(Err(bad_day).rfind("invalid dateLogged: ", 0), 0u);
  EXPECT_EQ(bad_day.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(bad_day.error().Field(), "dateLogged");

  // The subject carries the concept as it was typed, while the HTML body checked below has to
  // escape it.
  Json receipt = ReceiveMail(mail, "Recibo de Cargo — " + tenant_name_ + " — Multa <ruido>");
  ASSERT_TRUE(receipt.is_object()) << "no charge receipt on the queue";
  const std::string html = base::JsonString(receipt, "message");
  EXPECT_NE(html.find("Multa &lt;ruido&gt;"), std::string::npos);
  EXPECT_NE(html.find("$25.50"), std::string::npos);
  // Panama is five hours behind UTC. A day stored as midnight UTC and shown in local time would
  // read 09/02/2025 19:00, one day early.
  EXPECT_NE(html.find("10/02/2025 00:00"), std::string::npos) << "the entered day, also in Panama's zone";

  Json listed = Ok(charge_controller_->ListCharges(Request(treasurer_token_, {{"houseId", "Q1"}}).dump()));
  ASSERT_EQ(listed["charges"].size(), 1u);
  EXPECT_EQ(listed["charges"][0]["chargeId"], id);
  // Q9 was never created, yet listing its charges gives an empty array and no refusal. Registering
  // a charge for an unknown house, further down, is refused.
  EXPECT_EQ(Ok(charge_controller_->ListCharges(Request(treasurer_token_, {{"houseId", "Q9"}}).dump()))["charges"],
            Json::array());

  EXPECT_EQ(Ok(charge_controller_->RevertCharge(Request(admin_token_, {{"chargeId", id}}).dump())),
            (Json{{"chargeId", id}, {"status", "reverted"}}));
  // The first case relies on the reversal just above: a second one is a conflict, while an unknown
  // identifier is not found. The concept of a single space shows that blanks count as empty.
  ExpectRefused({
      {"reverted twice", charge_controller_->RevertCharge(Request(admin_token_, {{"chargeId", id}}).dump()),
       "charge is already reverted", base::ErrorCode::kConflict},
      {"unknown charge", charge_controller_->RevertCharge(Request(admin_token_, {{"chargeId", "CHG-NOPE"}}).dump()),
       "charge not found", base::ErrorCode::kNotFound},
      {"unknown house", charge_controller_->RegisterCharge(
                            Request(admin_token_, {{"houseId", "Q404"}, {"amountCents", 100}, {"concept", "x"}}).dump()),
       "residence not found", base::ErrorCode::kNotFound},
      {"no concept", charge_controller_->RegisterCharge(
                         Request(admin_token_, {{"houseId", "Q1"}, {"amountCents", 100}, {"concept", " "}}).dump()),
       "charge concept cannot be empty", base::ErrorCode::kValidation, "concept"},
  });

  // Another community's charge is refused and stays as it was.
  auto foreign = entity::NewCharge(testsupport::UniqueName("t-other"), "Q1", domain::vo::MoneyFromCents(100), "Otra");
  // Saved straight through the repository under another community's identifier, as the controller
  // would register it under the caller's own.
  ASSERT_TRUE(foreign && charges_->Save(ctx_, *foreign));
  auto foreign_revert =
      charge_controller_->RevertCharge(Request(admin_token_, {{"chargeId", foreign->ChargeID()}}).dump());
  // Answered in the same words as an unknown charge, so the caller does not learn that the
  // identifier exists in another community.
  EXPECT_EQ(Err(foreign_revert), "charge not found");
  EXPECT_EQ(foreign_revert.error().Code(), base::ErrorCode::kNotFound);
  auto kept = charges_->FindByID(ctx_, foreign->ChargeID());
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ((*kept)->Status().String(), "confirmed");
}

TEST_F(BulkRoadTest, AmountsAboveTheLimitAndMonthsOutsideTheCalendarAreRefusedWhereverMoneyEnters) {
  const std::string limit = "El monto supera el máximo permitido de B/. 1,000,000,000.00";
  // Two amounts test the limit from both sides of the problem: the largest 64-bit value would
  // overflow if anything were added to it, and one cent above the limit would expose a comparison
  // that is off by one.
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kOver = domain::vo::kMaxAmountCents + 1;
  // Stored with the default fee of 5000 cents; the last check of the test expects that fee
  // untouched by the refused update.
  House("M1");
  auto finance = Finance();
  auto homes = Homes();

  // A house whose fee another program stored above the limit: a month range at that fee is refused.
  ASSERT_TRUE(residences_->Create(
      ctx_, entity::ReconstructResidence(tenant_id_, "M2", "Dueña", {}, {}, domain::vo::MoneyFromCents(kOver),
                                         entity::kResidenceStatusActive, "")));

  auto pay = [&](std::int64_t cents, const std::string& month) {
    return Request(admin_token_, {{"houseId", "M1"}, {"amountCents", cents}, {"monthPaid", month}}).dump();
  };
  auto one_bulk = [&](std::int64_t cents, const std::string& month) {
    return Request(admin_token_,
                   {{"payments", {{{"houseId", "M1"}, {"amountCents", cents}, {"monthPaid", month}}}}})
        .dump();
  };
  // A list or a range answers as a success even when its one item was refused, so this turns the
  // item's error into a refusal that ExpectRefused can compare. A call refused as a whole passes
  // through. If something succeeded, or the list does not hold exactly one item, the full answer
  // becomes the error text and the comparison fails.
  auto bulk_error = [](const base::Result<Json>& r) -> base::Result<Json> {
    if (!r) return r;
    if ((*r)["succeeded"] != 0 || (*r)["items"].size() != 1u) return base::Fail("not refused: " + r->dump());
    return base::Fail(std::string((*r)["items"][0]["error"]));
  };
  // The batch cases give no code, because `bulk_error` makes a new error from the item's text
  // alone. Years 0000 and 2201 have the right number of digits and are still refused, in the words
  // used for a bad format.
  ExpectRefused({
      {"single", payment_controller_->RegisterPayment(pay(kHuge, "2024-03")), limit, base::ErrorCode::kValidation, "amountCents"},
      {"single just over", payment_controller_->RegisterPayment(pay(kOver, "2024-04")), limit, base::ErrorCode::kValidation, "amountCents"},
      {"single year 0", payment_controller_->RegisterPayment(pay(5000, "0000-01")),
       "month paid must be in YYYY-MM format", base::ErrorCode::kValidation, "monthPaid"},
      {"bulk", bulk_error(payment_controller_->BulkRegisterPayments(one_bulk(kHuge, "2024-05"))), limit},
      {"bulk year 0", bulk_error(payment_controller_->BulkRegisterPayments(one_bulk(5000, "0000-01"))),
       "month paid must be in YYYY-MM format"},
      {"bulk year 2201", bulk_error(payment_controller_->BulkRegisterPayments(one_bulk(5000, "2201-01"))),
       "month paid must be in YYYY-MM format"},
      {"range at a stored fee", bulk_error(payment_controller_->RegisterExtraordinaryPayments(
                                    Request(admin_token_, {{"residences", {"M2"}}, {"fromMonth", "2024-01"},
                                                           {"toMonth", "2024-01"}})
                                        .dump())),
       limit},
      {"charge", charge_controller_->RegisterCharge(
                     Request(admin_token_, {{"houseId", "M1"}, {"amountCents", kHuge}, {"concept", "Multa"}}).dump()),
       limit, base::ErrorCode::kValidation, "amountCents"},
      {"transaction", finance->RecordTransaction(Request(admin_token_, {{"type", "INCOME"},
                                                                        {"amountCents", kOver},
                                                                        {"description", "Donación"},
                                                                        {"dateLogged", "2024-03-05"}})
                                                     .dump()),
       limit, base::ErrorCode::kValidation, "amountCents"},
      {"residence", homes->CreateResidence(
                        Request(admin_token_, {{"houseId", "M3"}, {"ownerName", "Ana"}, {"monthlyFee", kHuge}}).dump()),
       limit, base::ErrorCode::kValidation, "monthlyFee"},
      {"residence update", homes->UpdateResidence(
                               Request(admin_token_, {{"houseId", "M1"}, {"ownerName", "Ana"},
                                                      {"contactEmail", "ana@example.com"}, {"monthlyFee", kOver}})
                                   .dump()),
       limit, base::ErrorCode::kValidation, "monthlyFee"},
  });

  // A background batch refuses the same items one by one and writes the rest.
  Json started = Ok(payment_controller_->BulkRegisterPayments(
      Request(admin_token_, {{"payments",
                              {{{"houseId", "M1"}, {"amountCents", kHuge}, {"monthPaid", "2024-06"}},
                               {{"houseId", "M1"}, {"amountCents", 5000}, {"monthPaid", "0000-01"}},
                               {{"houseId", "M1"}, {"amountCents", domain::vo::kMaxAmountCents},
                                {"monthPaid", "2024-07"}}}}})
          .dump()));
  Json done = WaitFor("payment:completed", started["batchId"]);
  ASSERT_TRUE(done.is_object()) << "no payment:completed";
  EXPECT_EQ(done["succeeded"], 1);
  EXPECT_EQ(done["failed"], 2);
  // The errors follow the order of the request and each starts with its house. The third item,
  // exactly at the limit, is missing from them: the limit itself is accepted.
  EXPECT_EQ(done["errors"], (Json::array({"M1: " + limit, "M1: month paid must be in YYYY-MM format"})));

  // Nothing of the refused calls reached the store: only the largest accepted amount.
  const auto stored = PaymentsOf("M1");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].MonthPaid(), "2024-07");
  EXPECT_EQ(stored[0].Amount().Cents(), domain::vo::kMaxAmountCents);
  EXPECT_TRUE(PaymentsOf("M2").empty());
  EXPECT_TRUE(ChargesOf("M1").empty());
  auto kept = residences_->FindByID(ctx_, tenant_id_, "M1");
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ((*kept)->MonthlyFee().Cents(), 5000);
}

TEST_F(BulkRoadTest, TypedTextsTooLargeForTheTableAreRefusedWithTheFieldAndItsBound) {
  House("T1");
  // 1 << 20 is 1,048,576 characters, far above the 10 KB that each case expects as the bound.
  // DynamoDB takes no item larger than 400 KB, so such a text could not be stored in any record.
  const std::string one_mb(1 << 20, 'x');
  auto finance = Finance();
  auto homes = Homes();
  // The label is the field's name as the user reads it and not the request's key: `description` is
  // «Descripción» for a payment but «Motivo» for a settled month. That is why each case gives
  // both.
  auto size = [](const std::string& label, int kb) {
    return "El campo «" + label + "» supera el tamaño máximo de " + std::to_string(kb) + " KB.";
  };
  // Each case makes one text too large and keeps the other fields plausible, since a refusal for
  // some other reason would hide the size check.
  ExpectRefused({
      {"charge concept",
       charge_controller_->RegisterCharge(
           Request(admin_token_, {{"houseId", "T1"}, {"amountCents", 100}, {"concept", one_mb}}).dump()),
       size("Concepto", 10), base::ErrorCode::kValidation, "concept"},
      {"payment description",
       payment_controller_->RegisterPayment(Request(admin_token_, {{"houseId", "T1"},
                                                                   {"amountCents", 100},
                                                                   {"monthPaid", "2024-03"},
                                                                   {"description", one_mb}})
                                                .dump()),
       size("Descripción", 10), base::ErrorCode::kValidation, "description"},
      {"settled month reason",
       payment_controller_->SettleMonth(
           Request(admin_token_, {{"houseId", "T1"}, {"monthPaid", "2024-04"}, {"description", one_mb}}).dump()),
       size("Motivo", 10), base::ErrorCode::kValidation, "description"},
      {"transaction description",
       finance->RecordTransaction(Request(admin_token_, {{"type", "EXPENSE"},
                                                         {"amountCents", 100},
                                                         {"description", one_mb},
                                                         {"dateLogged", "2024-03-05"}})
                                      .dump()),
       size("Descripción", 10), base::ErrorCode::kValidation, "description"},
      {"transaction category",
       finance->RecordTransaction(Request(admin_token_, {{"type", "EXPENSE"},
                                                         {"amountCents", 100},
                                                         {"description", "Luz"},
                                                         {"category", one_mb},
                                                         {"dateLogged", "2024-03-05"}})
                                      .dump()),
       size("Categoría", 10), base::ErrorCode::kValidation, "category"},
      {"owner name", homes->CreateResidence(
                         Request(admin_token_, {{"houseId", "T2"}, {"ownerName", one_mb}, {"monthlyFee", 100}}).dump()),
       size("Propietario", 10), base::ErrorCode::kValidation, "ownerName"},
  });
  EXPECT_TRUE(PaymentsOf("T1").empty());
  EXPECT_TRUE(ChargesOf("T1").empty());
  // T2 is named only in the refused creation, so finding it would mean that the house was written
  // before its owner's name was checked.
  auto home = residences_->FindByID(ctx_, tenant_id_, "T2");
  // A lookup that finds nothing is a success without a value, so the read and the absence are
  // checked separately; a failed read must not pass for a missing house.
  ASSERT_TRUE(home);
  EXPECT_FALSE(home->has_value());
}

}  // namespace
}  // namespace tolvia::adapters::controller
