// The yearly import on the local table: two imports of one workbook at once
// both verify clean, since each compares the read-back with what it wrote or
// found stored; a payment it wrote that the store then holds otherwise still
// raises the critical checksum finding.

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/testsupport/import_store.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::payment {
namespace {
namespace attr = testsupport::attr;
using Json = testsupport::Json;

using testsupport::kPayments;

// The repositories and the import's writer are built on one InterceptingClient, so a hook set in a
// test body sits in the path of the import's transactions. SetUp sets no hook, so the tenant is
// created undisturbed.
class ImportServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("importrace");
    client_ = std::make_shared<testsupport::InterceptingClient>(store_.client);
    payments_ = testsupport::NewPaymentRepo(client_, store_.table);
    auto tenants = testsupport::NewTenantRepo(client_, store_.table);
    ASSERT_TRUE(tenants->Create(ctx_, domain::entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    // The fixed clock of 20 December 2025 keeps the outcome independent of the day the test runs.
    // Both threads of the first test share this one import object.
    import_ = NewImportPayments(testsupport::NewImportPaymentWriter(client_, store_.table), payments_,
                                testsupport::NewResidenceRepo(client_, store_.table), tenants, nullptr,
                                testsupport::fake::NewFixedClock(2025, 12, 20));
  }
  ImportPaymentsInput Input() const { return {tenant_, testsupport::Workbook("10"), 12000, "admin@example.com", 1, 2025, StoredPayment::kSkip, nullptr}; }
  static bool HasCode(const VerificationResult& v, const std::string& code) {
    for (const auto& issue : v.issues) {
      if (issue.code == code) return true;
    }
    return false;
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<testsupport::InterceptingClient> client_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<ImportPayments> import_;
};

TEST_F(ImportServicesTest, TwoImportsOfOneWorkbookAtOnceBothVerifyClean) {
  // Neither import writes its payments before both have routed them against
  // the same (empty) store: each then meets the other's payments at its creates.
  std::barrier routed(2);
  // The hook stays in client_, so it co-owns the counter; the barrier is taken by reference and
  // must outlive both runs.
  auto first_writes = std::make_shared<std::atomic<int>>(0);
  client_->SetTransactHook([&routed, first_writes](const base::Context& ctx, const Json& request,
                                                   testsupport::TableClient& inner) -> base::Result<Json> {
    // fetch_add returns 0 and 1 for the first two transactions, and those two wait. A thread held
    // here cannot arrive twice, so they come from different threads. Later transactions pass
    // freely; otherwise a third would wait for a fourth that may not come.
    if (first_writes->fetch_add(1) < 2) routed.arrive_and_wait();
    return inner.TransactWriteItems(ctx, request);
  });

  std::barrier start(2);
  // Each slot starts as a failure, so a thread that stored nothing fails the assertions below. The
  // vector has its full size before the threads start and each writes its own element, so no lock
  // is needed.
  std::vector<base::Result<BatchResult>> results(2, base::Fail("not run"));
  {
    // The jthreads join when this block ends, so the results are read only after both runs have
    // finished.
    std::vector<std::jthread> runs;
    for (int t = 0; t < 2; ++t) {
      runs.emplace_back([&, t] {
        start.arrive_and_wait();
        results[t] = import_->Execute(ctx_, Input());
      });
    }
  }
  for (const auto& r : results) {
    ASSERT_TRUE(r) << r.error().Text();
    // Both runs count all five as succeeded, although the table ends up with one set of payments,
    // not two.
    EXPECT_EQ(r->succeeded, 5);
    EXPECT_EQ(r->failed, 0);
    ASSERT_TRUE(r->verification);
    const VerificationResult& v = *r->verification;
    EXPECT_FALSE(v.HasCritical()) << (v.issues.empty() ? "" : v.issues.front().message);
    EXPECT_TRUE(v.issues.empty());
    EXPECT_EQ(v.expected_amount_cents, v.actual_amount_cents);
    EXPECT_EQ(v.actual_amount_cents, kPayments * 12000);
    EXPECT_EQ(v.actual_payment_count, kPayments);
  }
  auto stored = payments_->FindByTenantAndYear(ctx_, tenant_, 2025);
  ASSERT_TRUE(stored) << stored.error().Text();
  EXPECT_EQ(stored->size(), static_cast<std::size_t>(kPayments));
}

TEST_F(ImportServicesTest, APaymentItWroteThatTheStoreHoldsOtherwiseIsStillCritical) {
  // Right after the import's creates, one of its payments is changed behind it.
  auto svc = store_.service;
  const std::string table = store_.table;
  client_->SetTransactHook([svc, table](const base::Context& ctx, const Json& request,
                                        testsupport::TableClient& inner) -> base::Result<Json> {
    // The real write goes first and the change follows only if it succeeded, since an update on an
    // absent key would create a new item.
    auto answer = inner.TransactWriteItems(ctx, request);
    if (answer) {
      // The first entry must be a Put. The hook runs for each transaction, so the total expected
      // below needs exactly one payment to be changed.
      const Json& item = request["TransactItems"][0]["Put"]["Item"];
      auto changed = svc->UpdateItem(ctx, {{"TableName", table},
                                           {"Key", {{"PK", item["PK"]}, {"SK", item["SK"]}}},
                                           {"UpdateExpression", "SET amount = :a"},
                                           {"ExpressionAttributeValues", {{":a", attr::N(1)}}}});
      // EXPECT is used because ASSERT returns without a value, which this lambda cannot do.
      EXPECT_TRUE(changed) << changed.error().Text();
    }
    // The import receives the genuine answer, so only its read-back can reveal the change.
    return answer;
  });
  auto r = import_->Execute(ctx_, Input());
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_TRUE(r->verification);
  EXPECT_TRUE(r->verification->HasCritical());
  EXPECT_TRUE(HasCode(*r->verification, "CHECKSUM_MISMATCH"));
  EXPECT_EQ(r->verification->expected_amount_cents, kPayments * 12000);
  // One payment fell from 12000 cents to 1, so the total is 11999 below the expected one.
  EXPECT_EQ(r->verification->actual_amount_cents, (kPayments - 1) * 12000 + 1);
}

}  // namespace
}  // namespace tolvia::application::payment
