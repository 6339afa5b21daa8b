// Registrations and settlements on the local table behind a proxy that
// forwards every request and loses the answers it is told to: what a run
// reports (its answer, its counts, its receipts) is what the table holds.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "internal/application/payment/bulk_register_payments.hpp"
#include "internal/application/payment/extraordinary_payments.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/services_fixture.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::settlement {
namespace {

namespace entity = domain::entity;
namespace ports = application::ports;
using testsupport::AnswerLosingProxy;
using Loss = AnswerLosingProxy::Loss;

class LostAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    table_ = testsupport::ConnectTableBehindProxy();
    const testsupport::Store& through = table_.through;
    payments_ = testsupport::NewPaymentRepo(through.client, through.table);
    residences_ = testsupport::NewResidenceRepo(through.client, through.table);
    tenants_ = testsupport::NewTenantRepo(through.client, through.table);
    stored_ = testsupport::NewPaymentRepo(table_.direct.client, table_.direct.table);
    tenant_ = testsupport::AddCommunity(*tenants_, "lostanswer", "Las Lomas", 5, 2);
    ASSERT_FALSE(tenant_.empty());
  }

  void AddHouse(const std::string& house) {
    auto home = entity::NewResidence(tenant_, house, "Dueño " + house, "o-" + house + "@example.com",
                                     domain::vo::MoneyFromCents(3000), "");
    ASSERT_TRUE(home) << home.error().Text();
    ASSERT_TRUE(residences_->Create(ctx_, *home));
  }

  // The payment IDs the table holds for the house over 2024 and 2025.
  std::vector<std::string> StoredIDs(const std::string& house) const {
    auto got = stored_->FindByResidenceAndDateRange(ctx_, tenant_, house, "2024-01", "2025-12");
    EXPECT_TRUE(got) << got.error().Text();
    std::vector<std::string> ids;
    if (got) {
      for (const auto& p : *got) ids.push_back(p.PaymentID());
    }
    return ids;
  }

  // The stores (through the proxy) and the recorder of every registration road here.
  payment::ReceiptDeps Receipts() const {
    return {.payments = payments_, .residences = residences_, .tenants = tenants_, .sender = sender_};
  }

  base::Context ctx_ = base::Background();
  testsupport::TableBehindProxy table_;
  std::string tenant_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<domain::repository::PaymentRepository> stored_;
  // Like the queue sender, it refuses to send on an ended context.
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
};

TEST_F(LostAnswerTest, ARegistrationWhoseAnswerIsLostIsAnsweredWithItsPaymentAndItsReceipt) {
  AddHouse("12");
  auto single = payment::NewRegisterPayment(Receipts());
  table_.proxy->LoseAnswers("PutItem", Loss::kHalf, 0, 1);  // the payment's put
  base::Result<entity::Payment> registered = base::Fail("not run");
  {
    testsupport::CancelOnLoss call(*table_.proxy, 1);  // the call's deadline passes while the answer is out
    registered = single->Execute(call.ctx(), {tenant_, "12", 3000, "2025-03", {}, "t@example.com", ""});
  }
  ASSERT_TRUE(registered) << registered.error().Text();
  EXPECT_EQ(table_.proxy->Lost(), 1);
  EXPECT_EQ(StoredIDs("12"), std::vector<std::string>{registered->PaymentID()});
  EXPECT_EQ(sender_->ReceiptedPaymentIDs(), std::vector<std::string>{registered->PaymentID()});

  // The month is taken now, by the payment the first call answered.
  auto again = single->Execute(ctx_, {tenant_, "12", 3000, "2025-03", {}, "t@example.com", ""});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "month already has a registered payment");
  EXPECT_EQ(StoredIDs("12"), std::vector<std::string>{registered->PaymentID()});
}

TEST_F(LostAnswerTest, TheOtherWritesInsideACallAnswerWhatIsStoredAndSendItsReceipts) {
  // Each writes its payments with one request whose answer is lost while
  // the call's context ends; what it answers and receipts is what is stored.
  struct Case {
    const char* name;
    const char* operation;  // the write's request
    // Runs the call for `house`; answers the payment IDs it reports written
    // and how many it reports failed.
    std::function<std::pair<std::vector<std::string>, int>(const base::Context&, const std::string& house)> run;
  };
  const std::vector<Case> cases = {
      {"single settlement", "PutItem",
       [&](const base::Context& ctx, const std::string& house) -> std::pair<std::vector<std::string>, int> {
         auto uc = payment::NewSettlePayment(Receipts());
         auto got = uc->Execute(ctx, {tenant_, house, "2025-03", "Condonación", "t@example.com"});
         if (!got) return {{}, 1};
         return {{got->PaymentID()}, 0};
       }},
      {"month range", "TransactWriteItems",
       [&](const base::Context& ctx, const std::string& house) -> std::pair<std::vector<std::string>, int> {
         auto uc = payment::NewRegisterExtraordinaryPayments(Receipts());
         auto got = uc->Execute(ctx, {tenant_, {{house, 0}}, "2025-01", "2025-03", "t@example.com"});
         if (!got) return {{}, 3};
         return {StoredIDs(house).size() == static_cast<std::size_t>(got->succeeded) ? StoredIDs(house)
                                                                                    : std::vector<std::string>{},
                 got->failed};
       }},
      {"bulk registration of one item", "TransactWriteItems",
       [&](const base::Context& ctx, const std::string& house) -> std::pair<std::vector<std::string>, int> {
         auto uc = payment::NewBulkRegisterPayments(Receipts());
         auto got = uc->Execute(ctx, tenant_, {{tenant_, house, 3000, "2025-03", "t@example.com"}});
         return {got.succeeded == 1 ? StoredIDs(house) : std::vector<std::string>{}, got.failed};
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string house = "B" + std::to_string(n++);
    AddHouse(house);
    const auto receipts_before = sender_->ReceiptedPaymentIDs().size();
    table_.proxy->LoseAnswers(c.operation, Loss::kHalf, 0, 1);
    const int lost = table_.proxy->Lost();
    std::pair<std::vector<std::string>, int> reported;
    {
      testsupport::CancelOnLoss call(*table_.proxy, lost + 1);
      reported = c.run(call.ctx(), house);
    }
    table_.proxy->PassAll();
    EXPECT_EQ(table_.proxy->Lost(), lost + 1);
    EXPECT_EQ(reported.second, 0);
    const std::vector<std::string> stored = StoredIDs(house);
    EXPECT_FALSE(stored.empty());
    EXPECT_EQ(reported.first, stored);
    const auto receipts = sender_->ReceiptedPaymentIDs();
    const std::set<std::string> receipted(receipts.begin() + static_cast<long>(receipts_before), receipts.end());
    EXPECT_EQ(receipted, std::set<std::string>(stored.begin(), stored.end()));
  }
}

TEST_F(LostAnswerTest, ASettlementCancelledWhileAChunkIsOutCountsAndReceiptsWhatIsStored) {
  // Four houses of 24 months: four chunks of one house each. The first
  // chunk's answer passes; the second one's is held back and the run is
  // cancelled meanwhile; the third and fourth are never sent.
  const std::vector<std::string> houses = {"A1", "A2", "A3", "A4"};
  BulkSettleInput in{"STL-1", tenant_, {}, "Condonación", "t@example.com"};
  for (const auto& house : houses) {
    AddHouse(house);
    BulkSettleResidence r{house, {}};
    for (int y : {2024, 2025}) {
      for (int m = 1; m <= 12; ++m) r.months.push_back(std::to_string(y) + (m < 10 ? "-0" : "-") + std::to_string(m));
    }
    in.residences.push_back(r);
  }
  auto settle_one = payment::NewSettlePayment(Receipts());
  auto settle = NewBulkSettlePayments(payments_, residences_, settle_one);
  table_.proxy->LoseAnswers("TransactWriteItems", Loss::kWithhold, 1);

  auto run = settle->Execute(ctx_, in);
  ASSERT_TRUE(run);
  std::optional<SettleCompletedEvent> done;
  {
    testsupport::OnLoss cancel(*table_.proxy, 1, run->cancel);
    while (auto e = run->events->Receive()) {
      if (auto* c = std::get_if<SettleCompletedEvent>(&*e)) done = *c;
    }
  }
  settle->WaitIdle();
  table_.proxy->PassAll();
  ASSERT_TRUE(done);
  ASSERT_EQ(table_.proxy->Lost(), 1);

  int stored = 0;
  std::set<std::string> stored_houses;
  std::set<std::string> stored_ids;
  for (const auto& house : houses) {
    auto ids = StoredIDs(house);
    stored += static_cast<int>(ids.size());
    if (!ids.empty()) stored_houses.insert(house);
    stored_ids.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(stored, 48);
  EXPECT_EQ(done->succeeded, stored);
  EXPECT_EQ(done->failed, 24);  // the chunk in hand at the cancellation
  EXPECT_EQ(done->skipped, 0);
  ASSERT_FALSE(done->errors.empty());
  EXPECT_EQ(done->errors.back(), "operación cancelada");
  EXPECT_EQ(done->errors.size(), 1u) << done->errors.front();
  EXPECT_EQ(sender_->ConsolidatedHouses(), stored_houses);
  const auto receipts = sender_->ReceiptedPaymentIDs();
  EXPECT_EQ(std::set<std::string>(receipts.begin(), receipts.end()), stored_ids);
}

}  // namespace
}  // namespace tolvia::application::settlement
