// Workbooks kept by hand, checked and imported on the local table: the sheet of
// the chosen year is the one read whichever comes first, and what the table
// holds after the import is what the treasurer meant.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/import_notes.hpp"
#include "internal/testsupport/import_store.hpp"
#include "internal/testsupport/repos.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/workbooks.hpp"

namespace tolvia::application::payment {
namespace {

class ImportWorkbookServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("importyear");
    payments_ = testsupport::NewPaymentRepo(store_.client, store_.table);
    auto residences = testsupport::NewResidenceRepo(store_.client, store_.table);
    auto tenants = testsupport::NewTenantRepo(store_.client, store_.table);
    ASSERT_TRUE(tenants->Create(ctx_, domain::entity::ReconstructTenant(tenant_, "Las Lomas", 5, 2, "", "")));
    auto clock = testsupport::fake::NewFixedClock(2026, 12, 20);
    import_ = NewImportPayments(testsupport::NewImportPaymentWriter(store_.client, store_.table), payments_, residences,
                                tenants, nullptr, clock);
    dry_ = NewValidateImport(NewImportPayments(nullptr, payments_, residences, tenants, nullptr, clock));
  }
  std::string Made(const std::string& args) {
    const std::string path = dir_.File("libro" + std::to_string(++made_) + ".xlsx");
    EXPECT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       args.substr(0, args.find(' ')) + " " + testsupport::ShellQuote(path) +
                                           (args.find(' ') == std::string::npos ? "" : args.substr(args.find(' ')))));
    return testsupport::ReadFile(path);
  }
  ImportPaymentsInput Input(std::string bytes) const {
    return {tenant_, std::move(bytes), 8500, "admin@example.com", 1, 2026, false, nullptr};
  }
  // "house month date amount" of every stored payment of the year, in key order.
  std::map<std::string, std::string> Stored(int year) {
    std::map<std::string, std::string> out;
    auto stored = payments_->FindByTenantAndYear(ctx_, tenant_, year);
    EXPECT_TRUE(stored) << stored.error().Text();
    if (!stored) return out;
    for (const auto& p : *stored) {
      out[p.HouseID() + " " + p.MonthPaid()] = base::FormatDate(p.DateLogged()) + " " + std::to_string(p.Amount().Cents());
    }
    return out;
  }

  base::Context ctx_ = base::Background();
  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<ImportPayments> import_;
  std::shared_ptr<ValidateImport> dry_;
  testsupport::TempDir dir_;
  int made_ = 0;
};

TEST_F(ImportWorkbookServicesTest, TheYearsSheetIsCheckedAndImportedWhicheverComesFirst) {
  for (const char* order : {"2025-first", "2026-first"}) {
    if (std::string(order) == "2026-first") SetUp();  // a community of its own
    const std::string bytes = Made(std::string("yearsheets ") + order + " named");
    auto checked = dry_->Execute(ctx_, Input(bytes));
    ASSERT_TRUE(checked) << order << ": " << checked.error().Text();
    EXPECT_TRUE(checked->errors.empty()) << order;
    EXPECT_EQ(checked->preview.sheet, "Cuotas 2026") << order;
    EXPECT_EQ(checked->preview.total_rows, 10) << order;
    EXPECT_EQ(checked->preview.payments_to_create, 41) << order;
    EXPECT_EQ(checked->preview.total_amount_cents, 41 * 8500) << order;
    for (const auto& w : checked->warnings) EXPECT_NE(w.code, issue::kSheetOtherYear) << order;

    auto imported = import_->Execute(ctx_, Input(bytes));
    ASSERT_TRUE(imported) << order << ": " << imported.error().Text();
    EXPECT_EQ(imported->succeeded, 10) << order;
    EXPECT_EQ(imported->payment_count, 41) << order;
    const auto stored = Stored(2026);
    EXPECT_EQ(stored.size(), 41u) << order;
    EXPECT_EQ(stored.at("1 2026-05"), "2026-05-10 8500") << order;
    EXPECT_EQ(stored.at("10 2026-08"), "2026-08-10 8500") << order;
    EXPECT_TRUE(Stored(2025).empty()) << order << ": nothing of the 2025 sheet is stored";
  }
}

TEST_F(ImportWorkbookServicesTest, TheTableHoldsWhatTheTreasurerMeant) {
  const std::string bytes = Made("treasurer");
  auto checked = dry_->Execute(ctx_, Input(bytes));
  ASSERT_TRUE(checked) << checked.error().Text();
  std::vector<std::string> warned;
  for (const auto& w : checked->warnings) {
    if (w.code != issue::kMissingEmail && w.code != issue::kMissingPhone) warned.push_back(w.code + " " + w.args.cell);
  }
  EXPECT_EQ(warned, (std::vector<std::string>{"DATE_FROM_NUMBER F4", "DATE_OTHER_YEAR G4", "DATE_DUE_DAY H5",
                                               "FORMULA_WITHOUT_VALUE I5", "AMOUNT_AMBIGUOUS J5",
                                               "FORMULA_WITHOUT_VALUE F7"}));
  EXPECT_EQ(checked->preview.payments_to_create, 3);

  auto imported = import_->Execute(ctx_, Input(bytes));
  ASSERT_TRUE(imported) << imported.error().Text();
  EXPECT_EQ(imported->payment_count, 3);
  // The serial number 46183 is 10 June 2026; "1.250" and the formulas pay nothing.
  EXPECT_EQ(Stored(2026), (std::map<std::string, std::string>{{"1 2026-05", "2026-06-10 8500"},
                                                              {"1 2026-06", "2025-12-28 8500"},
                                                              {"1 2026-07", "2026-07-05 8500"}}));
  const BatchItemResult* ana = nullptr;
  for (const auto& item : imported->items) {
    if (item.index == 4) ana = &item;
  }
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(testsupport::AllNoteLines(ana->notes),
            (std::vector<std::string>{"DATE_FROM_NUMBER cell=F4 value=46183 date=2026-06-10",
                                      "DATE_OTHER_YEAR cell=G4 value=28/12/2025 month=2026-06 date=2025-12-28",
                                      "DATE_DUE_DAY cell=H5 value=85 date=2026-07-05", "FORMULA_WITHOUT_VALUE cell=I5",
                                      "AMOUNT_AMBIGUOUS cell=J5 value=1.250"}));
}

}  // namespace
}  // namespace tolvia::application::payment
