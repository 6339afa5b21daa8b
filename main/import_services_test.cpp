// The yearly import on the local services: the store's writer behind the
// import's contract, conditional creates, protected stored payments and the
// read-back verification, with a workbook written by openpyxl.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <mutex>

#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/import_notes.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/workbooks.hpp"
#include "main/import_wiring.hpp"

namespace tolvia::main {
namespace {

namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace payment = application::payment;

// Fixture for one import into a real store. Each test gets its own community under a unique name
// and a generated 20-house workbook. The use cases write through client_, which wraps the store's
// client, so a test can hook a write just before it lands.
class ImportOnTheStore : public ::testing::Test {
 protected:
  // An ASSERT that fails here also keeps the test body from running, so the body may rely on the
  // tenant, the use cases and the workbook being there.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    client_ = std::make_shared<testsupport::InterceptingClient>(store_.client);
    payments_ = dynamodb::NewPaymentRepo(client_, store_.table);
    auto tenants = dynamodb::NewTenantRepo(client_, store_.table);
    tenant_ = testsupport::UniqueName("t-import");
    ASSERT_TRUE(tenants->Create(ctx_, entity::ReconstructTenant(tenant_, "Villa Importada", 10, 3, "", "")));
    year_ = base::ToCivil(base::Now(), nullptr).year - 1;
    // The use cases get client_ and not store_.client: writes sent straight to the latter would
    // bypass the hooks a test sets.
    uc_ = InitPaymentImport({client_, store_.table, payments_, dynamodb::NewResidenceRepo(client_, store_.table),
                             tenants, domain::clock::New(nullptr), nullptr, nullptr});
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "houses " + testsupport::ShellQuote(dir_.File("h.xlsx")) + " 20 " +
                                           std::to_string(year_)));
    file_ = testsupport::ReadFile(dir_.File("h.xlsx"));
  }
  // By default stored payments are skipped; a test asks for kOverwrite explicitly. The 12000 is in
  // cents, the amount house 4's May holds after the import.
  payment::ImportPaymentsInput Input(payment::StoredPayment stored = payment::StoredPayment::kSkip) {
    return {tenant_, file_, 12000, "admin@example.com", 1, year_, stored, nullptr};
  }
  // The month is zero-padded to match MonthPaid(): with year_ 2024, Month(8) gives "2024-08".
  std::string Month(int m) { return fmt::format("{}-{:02d}", year_, m); }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::shared_ptr<testsupport::InterceptingClient> client_;
  std::shared_ptr<dynamodb::PaymentRepo> payments_;
  std::string tenant_;
  int year_ = 0;
  adapters::controller::PaymentImportUseCases uc_;
  testsupport::TempDir dir_;
  std::string file_;
};

TEST_F(ImportOnTheStore, ImportsVerifiesAndProtectsWhatIsStored) {
  // House 3 already pays August, confirmed; house 4's May is pending.
  auto confirmed = entity::NewPaymentWithDate(tenant_, "3", domain::vo::MoneyFromCents(5000), Month(8),
                                              base::FromCivil(year_, 8, 1));
  // Confirming comes before the create, so the payment is already confirmed when the import first
  // reads it. That status is what shields it from kOverwrite.
  ASSERT_TRUE(confirmed && confirmed->Confirm());
  ASSERT_TRUE(payments_->Create(ctx_, *confirmed));
  auto pending = entity::NewPaymentWithDate(tenant_, "4", domain::vo::MoneyFromCents(5000), Month(5),
                                            base::FromCivil(year_, 5, 1));
  ASSERT_TRUE(pending && payments_->Create(ctx_, *pending));

  // Someone registers house 7's June between the routing and the write.
  // Every payment write waits until that registration is stored.
  std::mutex race_mu;
  // Read and set only under race_mu, so concurrent writers register the rival payment once.
  bool raced = false;
  // The lock is held across the rival's put, which is what makes the other writers wait. The put
  // goes through inner: through client_ it would enter the hook again and block on race_mu.
  auto race = [&](const base::Context& c, dynamodb::TableClient& inner) {
    std::lock_guard lock(race_mu);
    if (!raced) {
      raced = true;
      auto other = entity::NewPaymentWithDate(tenant_, "7", domain::vo::MoneyFromCents(7700), Month(6),
                                              base::FromCivil(year_, 6, 2));
      auto item = dynamodb::PaymentToItem(*other);
      (void)inner.PutItem(c, {{"TableName", store_.table}, {"Item", *item}});
    }
  };
  // Set after the two seeding creates, so those don't trigger the race. The hooks refer to locals
  // of this test body, so nothing may write through client_ once it returns.
  client_->SetPutHook([&](const base::Context& c, const dynamodb::Json& request, dynamodb::TableClient& inner)
                          -> base::Result<dynamodb::Json> {
    race(c, inner);
    return inner.PutItem(c, request);
  });
  // Transactions trigger the race as well, so it precedes the first write whichever of the two
  // calls carries it.
  client_->SetTransactHook([&](const base::Context& c, const dynamodb::Json& request,
                               dynamodb::TableClient& inner) -> base::Result<dynamodb::Json> {
    race(c, inner);
    return inner.TransactWriteItems(c, request);
  });

  auto dry = uc_.validate_import->Execute(ctx_, Input(payment::StoredPayment::kOverwrite));
  // House 4's pending May is the one to overwrite and house 3's confirmed August the one to skip.
  // House 7's June is not stored yet, so neither count includes it.
  ASSERT_TRUE(dry) << dry.error().Text();
  EXPECT_EQ(dry->preview.residences_to_create, 20);
  EXPECT_EQ(dry->preview.payments_to_overwrite, 1);
  EXPECT_EQ(dry->preview.payments_to_skip, 1);

  auto result = uc_.import_payments->Execute(ctx_, Input(payment::StoredPayment::kOverwrite));
  ASSERT_TRUE(result) << result.error().Text();
  // Houses 3 and 7 count as succeeded although one month of each was left alone; such a month
  // yields a note, not a failure.
  EXPECT_EQ(result->succeeded, 20);
  EXPECT_EQ(result->residence_count, 20);
  for (const auto& item : result->items) {
    if (item.house_id == "3") {
      EXPECT_EQ(testsupport::NoteLines(item.notes),
                std::vector<std::string>{"PAYMENT_LOCKED month=" + Month(8) + " status=confirmed"});
    }
    if (item.house_id == "7") {
      EXPECT_EQ(testsupport::NoteLines(item.notes),
                std::vector<std::string>{"PAYMENT_STORED_MEANWHILE month=" + Month(6)});
    }
  }
  auto stored = payments_->FindByTenantAndYear(ctx_, tenant_, year_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->size(), 160u);
  for (const auto& p : *stored) {
    if (p.HouseID() == "3" && p.MonthPaid() == Month(8)) {
      EXPECT_EQ(p.Amount().Cents(), 5000);
    }
    if (p.HouseID() == "4" && p.MonthPaid() == Month(5)) {
      EXPECT_EQ(p.Amount().Cents(), 12000);
    }
    // The rival's 7700 survives even under kOverwrite: June was free when routed, so it goes out
    // as a conditional create, which does not replace an item.
    if (p.HouseID() == "7" && p.MonthPaid() == Month(6)) {
      EXPECT_EQ(p.Amount().Cents(), 7700);
    }
  }
  auto resident = testsupport::RawGet(store_, dynamodb::ResidencePK(tenant_, "1"),
                                              dynamodb::ResidentSK("casa1@example.com"));
  EXPECT_TRUE(resident.has_value());

  ASSERT_TRUE(result->verification);
  // The payment registered meanwhile is one the import found stored at its
  // create: it is expected as it stands, so nothing is amiss.
  EXPECT_TRUE(result->verification->issues.empty()) << result->verification->issues.front().message;
  EXPECT_EQ(result->verification->expected_payment_count, 160);
  EXPECT_EQ(result->verification->actual_payment_count, 160);
  // The totals agree because the kept payments are expected at their stored 5000 and 7700.
  // Expecting 12000 for both would put the sum 11300 too high.
  EXPECT_EQ(result->verification->expected_amount_cents, result->verification->actual_amount_cents);
  EXPECT_EQ(result->verification->actual_residence_count, 20);

  // Again without overwriting: every month is stored now and is skipped.
  auto again = uc_.import_payments->Execute(ctx_, Input());
  ASSERT_TRUE(again) << again.error().Text();
  EXPECT_EQ(again->residence_count, 0);
  EXPECT_EQ(again->payment_count, 0);
  ASSERT_TRUE(again->verification);
  EXPECT_TRUE(again->verification->issues.empty());
  // Nothing was written this time, so the read-back has no payment to sample.
  EXPECT_EQ(again->verification->sampled_count, 0);
  for (const auto& item : again->items) {
    bool locked = false;
    // One matching note per house is enough. It also shows that the first run stored its payments
    // as confirmed, since only house 3's August was confirmed beforehand.
    for (const auto& n : item.notes) locked = locked || (n.code == "PAYMENT_LOCKED" && n.args.status == "confirmed");
    EXPECT_TRUE(locked) << base::Join(testsupport::NoteLines(item.notes), "; ");
  }
}

}  // namespace
}  // namespace tolvia::main
