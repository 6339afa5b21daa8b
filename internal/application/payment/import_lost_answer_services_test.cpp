// The yearly import on the local table behind a proxy that forwards every
// request and loses the answers it is told to, holds requests or plays a
// killed table: when the import's context ends while its payments' write is
// out, or the table goes away meanwhile, the rows and counts it reports are
// what the table holds.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/base/text.hpp"
#include "internal/testsupport/import_notes.hpp"
#include "internal/testsupport/import_store.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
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
                                  testsupport::fake::NewFixedClock(2025, 12, 20));

  // The payments' transaction is carried out, its answer held back, and the
  // import's context ends meanwhile (as its deadline would).
  proxy.LoseAnswers("TransactWriteItems", AnswerLosingProxy::Loss::kWithhold);
  base::Result<BatchResult> result = base::Fail("not run");
  {
    testsupport::CancelOnLoss call(proxy, 1);
    result = import->Execute(call.ctx(), {tenant, testsupport::Workbook("20"), 12000, "admin@example.com", 1, 2025, StoredPayment::kSkip, {}});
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

// The payments the table holds for `tenant` in 2025, by normalised house.
std::map<std::string, int> StoredByHouse(const testsupport::Store& direct, const std::string& tenant) {
  auto payments = testsupport::NewPaymentRepo(direct.client, direct.table)->FindByTenantAndYear(base::Background(), tenant, 2025);
  EXPECT_TRUE(payments) << payments.error().Text();
  std::map<std::string, int> out;
  if (payments) {
    for (const auto& p : *payments) ++out[domain::entity::NormalizeHouseID(p.HouseID())];
  }
  return out;
}

TEST(ImportLostAnswerTest, AnImportPastItsTimeOrWithItsTableGoneReportsWhatIsStored) {
  TOLVIA_REQUIRE_SERVICES();
  // 60 houses of 8 months: the first chunk of new payments is 50 houses (400
  // payments, four transactions side by side), the second 10 houses.
  constexpr int kMany = 60;
  constexpr int kMonths = 8;
  constexpr int kFirstChunk = 400;
  enum class Then { kAnswer, kGraceEnds, kTableKilled };
  struct Case {
    const char* name;
    Then then;
    int succeeded, failed, unconfirmed;  // rows
    int stored_at_answer, stored_later;  // payments
  };
  const Case cases[] = {
      // The call's time ends while the first chunk is out; its answers come in
      // the grace: those rows are stored, the second chunk is never sent.
      {"time up, answers within the grace", Then::kAnswer, 50, 10, 0, kFirstChunk, kFirstChunk},
      // The answers come only after the grace: those rows may be stored (they
      // are, later), the second chunk's rows are not.
      {"time up, answers after the grace", Then::kGraceEnds, 0, 10, 50, 0, kFirstChunk},
      // The table is killed while the first chunk is out: it carried that
      // chunk out and nothing answers any more, so nothing can be confirmed.
      {"table killed", Then::kTableKilled, 0, 0, kMany, kFirstChunk, kFirstChunk},
  };
  const base::Context bg = base::Background();
  testsupport::Store direct = testsupport::ConnectStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerLosingProxy proxy(testsupport::TableEndpoint());
    testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
    const std::string tenant = testsupport::UniqueName("importtime");
    auto tenants = testsupport::NewTenantRepo(through.client, through.table);
    ASSERT_TRUE(tenants->Create(bg, domain::entity::ReconstructTenant(tenant, "Las Lomas", 5, 2, "", "")));
    auto import = NewImportPayments(
        testsupport::NewImportPaymentWriter(through.client, through.table),
        testsupport::NewPaymentRepo(through.client, through.table), testsupport::NewResidenceRepo(through.client, through.table),
        tenants, nullptr, testsupport::fake::NewFixedClock(2025, 12, 20));
    // Ample for answers that come, short where none will.
    import->SetWriteGrace(c.then == Then::kGraceEnds ? std::chrono::seconds(1) : std::chrono::seconds(120));

    proxy.HoldRequests("TransactWriteItems");
    auto [call, end_call] = base::WithCancel(bg);
    std::jthread meanwhile([&proxy, end_call = end_call, then = c.then] {
      if (proxy.WaitForHeld(4) < 4) return;
      if (then == Then::kTableKilled) {
        proxy.Kill();
      } else {
        end_call();  // as the call's deadline would
      }
      if (then != Then::kGraceEnds) proxy.Release();
    });
    auto result = import->Execute(call, {tenant, testsupport::Workbook("T", kMany), 12000, "admin@example.com", 1, 2025, StoredPayment::kSkip, {}});
    meanwhile.join();
    proxy.Revive();
    const std::map<std::string, int> at_answer = StoredByHouse(direct, tenant);
    proxy.Release();
    ASSERT_EQ(proxy.WaitForForwarded("TransactWriteItems", 4), 4);
    const std::map<std::string, int> later = StoredByHouse(direct, tenant);
    end_call();
    ASSERT_TRUE(result) << result.error().Text();

    int at_answer_total = 0;
    int later_total = 0;
    for (const auto& [house, n] : at_answer) at_answer_total += n;
    for (const auto& [house, n] : later) later_total += n;
    EXPECT_EQ(at_answer_total, c.stored_at_answer);
    EXPECT_EQ(later_total, c.stored_later);
    EXPECT_EQ(result->succeeded, c.succeeded);
    EXPECT_EQ(result->failed, c.failed);
    EXPECT_EQ(result->unconfirmed, c.unconfirmed);
    // The count is of what is stored and confirmed; the unconfirmed ones may
    // be stored, at the answer or later.
    EXPECT_EQ(result->payment_count, c.succeeded * kMonths);
    EXPECT_EQ(result->unconfirmed_payment_count, c.unconfirmed * kMonths);
    for (int stored : {at_answer_total, later_total}) {
      EXPECT_GE(stored, result->payment_count);
      EXPECT_LE(stored, result->payment_count + result->unconfirmed_payment_count);
    }
    EXPECT_EQ(result->residence_count, kMany) << "the residences were written before";
    ASSERT_EQ(result->items.size(), static_cast<std::size_t>(kMany));
    for (const auto& item : result->items) {
      const std::string house = domain::entity::NormalizeHouseID(item.house_id);
      const int now = at_answer.contains(house) ? at_answer.at(house) : 0;
      const int then = later.contains(house) ? later.at(house) : 0;
      const std::string notes = base::Join(testsupport::NoteLines(item.notes), "; ");
      if (!item.error.empty()) {
        EXPECT_EQ(item.error, "batch write failed") << house;
        EXPECT_FALSE(item.unconfirmed) << house;
        EXPECT_EQ(then, 0) << house << ": a failed row holds nothing";
        EXPECT_NE(notes.find("PAYMENT_NOT_STORED month=2025-05"), std::string::npos) << house << ": " << notes;
      } else if (item.unconfirmed) {
        EXPECT_NE(notes.find("PAYMENT_UNCONFIRMED month=2025-05"), std::string::npos) << house << ": " << notes;
      } else {
        EXPECT_EQ(now, kMonths) << house << ": a row that succeeded is stored at the answer";
        EXPECT_EQ(notes, "") << house;
      }
    }
  }
}

}  // namespace
}  // namespace tolvia::application::payment
