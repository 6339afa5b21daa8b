// The yearly import on the local table behind a proxy that forwards every
// request and loses the answers it is told to: when the import's context
// ends while its payments' write is out, the rows and counts it reports are
// what the table holds.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/store_test_support.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {
namespace {

namespace store = infrastructure::dynamodb;
using testsupport::AnswerLosingProxy;

// Five houses, each paying May to December 2025 (120.00 a month).
std::string Workbook() {
  const char* header[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                             {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                             {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                             {"P3", "ESTADO"}};
  xlsx::SheetWriter w;
  for (auto& h : header) (void)w.SetCellText(h[0], h[1]);
  for (int h = 0; h < 5; ++h) {
    const int row = 4 + 2 * h;
    (void)w.SetCellText("B" + std::to_string(row), "20" + std::to_string(h));
    (void)w.SetCellText("C" + std::to_string(row), "Dueño " + std::to_string(h));
    for (char col = 'F'; col <= 'M'; ++col) (void)w.SetCellText(std::string(1, col) + std::to_string(row + 1), "120");
  }
  return *w.WriteToBuffer();
}
constexpr int kHouses = 5;
constexpr int kPayments = kHouses * 8;

// The store's import writer behind the import's own contract, as the
// composition root puts it.
class StoreWriter final : public ImportPaymentWriter {
 public:
  explicit StoreWriter(std::shared_ptr<store::ImportPaymentWriter> writer) : writer_(std::move(writer)) {}
  base::Result<BatchResult> WriteImportBatch(const base::Context& ctx, std::string_view tenant_id,
                                             const std::vector<domain::entity::Residence>& residences,
                                             const std::vector<domain::entity::Resident>& residents) override {
    auto written = writer_->WriteImportBatch(ctx, tenant_id, residences, residents);
    if (!written) return base::Fail(written.error());
    BatchResult out;
    for (const auto& item : written->Items) out.items.push_back(FailureItem(item.Index, item.Error));
    return out;
  }

 private:
  std::shared_ptr<store::ImportPaymentWriter> writer_;
};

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
    result = import->Execute(call.ctx(), {tenant, Workbook(), 12000, "admin@example.com", 1, 2025, false, {}});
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
