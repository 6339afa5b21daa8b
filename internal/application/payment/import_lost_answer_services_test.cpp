// The yearly import on the local table behind a proxy that forwards every
// request and loses the answers it is told to: when the import's context
// ends while its payments' write is out, the rows and counts it reports are
// what the table holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/testsupport/import_store.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/repos.hpp"

namespace tolvia::application::payment {
namespace {
using testsupport::AnswerLosingProxy;

using testsupport::kHouses;
using testsupport::kPayments;

TEST(ImportLostAnswerTest, TheRowsOfAWriteWhoseAnswerWasLostSayWhatIsStored) {
  TOLVIA_REQUIRE_SERVICES();
  const base::Context bg = base::Background();
  testsupport::Store direct = testsupport::ConnectStore();
  AnswerLosingProxy proxy(testsupport::TableEndpoint());
  testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
  const std::string tenant = testsupport::UniqueName("importlost");
  auto tenants = testsupport::NewTenantRepo(through.client, through.table);
  ASSERT_TRUE(tenants->Create(bg, domain::entity::ReconstructTenant(tenant, "Las Lomas", 5, 2, "", "")));
  auto import = NewImportPayments(testsupport::NewImportPaymentWriter(through.client, through.table),
                                  testsupport::NewPaymentRepo(through.client, through.table),
                                  testsupport::NewResidenceRepo(through.client, through.table), tenants, nullptr,
                                  testsupport::NewFixedClock(2025, 12, 20));

  // The payments' transaction is carried out, its answer held back, and the
  // import's context ends meanwhile (as its deadline would).
  proxy.LoseAnswers("TransactWriteItems", AnswerLosingProxy::Loss::kWithhold);
  base::Result<BatchResult> result = base::Fail("not run");
  {
    testsupport::CancelOnLoss call(proxy, 1);
    result = import->Execute(call.ctx(), {tenant, testsupport::Workbook("20"), 12000, "admin@example.com", 1, 2025, false, {}});
  }
  proxy.PassAll();
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(proxy.Lost(), 1);

  auto payments = testsupport::NewPaymentRepo(direct.client, direct.table)->FindByTenantAndYear(bg, tenant, 2025);
  ASSERT_TRUE(payments) << payments.error().Text();
  auto residences = testsupport::NewResidenceRepo(direct.client, direct.table)->FindByTenant(bg, tenant);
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
