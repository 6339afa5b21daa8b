// The yearly import on the local table behind a proxy that forwards every
// request and loses the answers it is told to: when the import's context
// ends while its payments' write is out, the rows and counts it reports are
// what the table holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/import_store_test.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/store_test_support.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::application::payment {
namespace {

namespace store = infrastructure::dynamodb;
using testsupport::AnswerLosingProxy;

using import_test::kHouses;
using import_test::kPayments;
using import_test::StoreWriter;

TEST(ImportLostAnswerTest, TheRowsOfAWriteWhoseAnswerWasLostSayWhatIsStored) {
  TOLVIA_REQUIRE_SERVICES();
  const base::Context bg = base::Background();
  store::storetest::Store direct = store::storetest::ConnectStore();
  AnswerLosingProxy proxy(store::storetest::TableEndpoint());
  store::storetest::Store through = store::storetest::ConnectStoreThrough(proxy.Url());
  const std::string tenant = testsupport::UniqueName("importlost");
  auto tenants = store::NewTenantRepo(through.client, through.table);
  ASSERT_TRUE(tenants->Create(bg, domain::entity::ReconstructTenant(tenant, "Las Lomas", 5, 2, "", "")));
  auto import = NewImportPayments(std::make_shared<StoreWriter>(store::NewImportPaymentWriter(through.client, through.table)),
                                  store::NewPaymentRepo(through.client, through.table),
                                  store::NewResidenceRepo(through.client, through.table), tenants, nullptr,
                                  testsupport::NewFixedClock(2025, 12, 20));

  // The payments' transaction is carried out, its answer held back, and the
  // import's context ends meanwhile (as its deadline would).
  proxy.LoseAnswers("TransactWriteItems", AnswerLosingProxy::Loss::kWithhold);
  base::Result<BatchResult> result = base::Fail("not run");
  {
    testsupport::CancelOnLoss call(proxy, 1);
    result = import->Execute(call.ctx(), {tenant, import_test::Workbook("20"), 12000, "admin@example.com", 1, 2025, false, {}});
  }
  proxy.PassAll();
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(proxy.Lost(), 1);

  auto payments = store::NewPaymentRepo(direct.client, direct.table)->FindByTenantAndYear(bg, tenant, 2025);
  ASSERT_TRUE(payments) << payments.error().Text();
  auto residences = store::NewResidenceRepo(direct.client, direct.table)->FindByTenant(bg, tenant);
  ASSERT_TRUE(residences) << residences.error().Text();
  EXPECT_EQ(payments->size(), static_cast<std::size_t>(kPayments));
  EXPECT_EQ(residences->size(), static_cast<std::size_t>(kHouses));

  EXPECT_EQ(result->succeeded, kHouses);
  EXPECT_EQ(result->failed, 0);
  ASSERT_EQ(result->items.size(), static_cast<std::size_t>(kHouses));
  for (const auto& item : result->items) EXPECT_EQ(item.error, "") << item.house_id;
  EXPECT_EQ(result->payment_count, kPayments);
}

}  // namespace
}  // namespace tolvia::application::payment
