// Workbooks kept by hand, checked and imported on the local table: the sheet of
// the chosen year is the one read whichever comes first, and what the table
// holds after the import is what the treasurer meant.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// Runs the dry run and the import over the same repositories and clock, so that what the first
// announces can be compared with what the second stores.
class ImportWorkbookServicesTest : public ::testing::Test {
 protected:
  // Test bodies call this again to move on to a new tenant with no payments. dir_ and made_ are
  // not reset, so workbooks made before and after such a call keep different file names.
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
    // The dry run is handed no import writer, only a pipeline over the repositories that the
    // import also uses.
    dry_ = NewValidateImport(NewImportPipeline(payments_, residences, tenants, nullptr, clock));
  }
  // The first word of args is the script's case, and the file path is put in after it: "yearsheets
  // 2025-first named" becomes yearsheets, the path, 2025-first, named. A single word such as
  // "treasurer" has no tail, and then nothing follows the path.
  std::string Made(const std::string& args) {
    const std::string path = dir_.File("libro" + std::to_string(++made_) + ".xlsx");
    EXPECT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       args.substr(0, args.find(' ')) + " " + testsupport::ShellQuote(path) +
                                           (args.find(' ') == std::string::npos ? "" : args.substr(args.find(' ')))));
    return testsupport::ReadFile(path);
  }
  ImportPaymentsInput Input(std::string bytes) const {
    return {tenant_, std::move(bytes), 8500, "admin@example.com", 1, 2026, StoredPayment::kSkip, nullptr};
  }
  // "house month date amount" of every stored payment of the year, in key order.
  std::map<std::string, std::string> Stored(int year) {
    std::map<std::string, std::string> out;
    auto stored = payments_->FindByTenantAndYear(ctx_, tenant_, year);
    // A function that returns a value cannot use ASSERT, so a failed read is recorded here and an
    // empty map returned.
    EXPECT_TRUE(stored) << stored.error().Text();
    if (!stored) return out;
    for (const auto& p : *stored) {
      // The key is house and month, so two stored payments for one month of a house would show as
      // one entry. Keys sort as text, which puts house 10 before house 2.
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

// Runs the same check with the 2025 sheet first and then with the 2026 sheet first; the expected
// figures are the same for both orders.
TEST_F(ImportWorkbookServicesTest, TheYearsSheetIsCheckedAndImportedWhicheverComesFirst) {
  for (const char* order : {"2025-first", "2026-first"}) {
    if (std::string(order) == "2026-first") SetUp();  // a community of its own
    const std::string bytes = Made(std::string("yearsheets ") + order + " named");
    // The dry run goes first, while the tenant still has no payments, so the preview describes an
    // import into an empty year.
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
    // An item here is a house and not a payment, hence 10 succeeded beside 41 payments.
    EXPECT_EQ(imported->succeeded, 10) << order;
    EXPECT_EQ(imported->payment_count, 41) << order;
    const auto stored = Stored(2026);
    EXPECT_EQ(stored.size(), 41u) << order;
    // One month of the first house and one of the last are sampled. at() throws when the key is
    // missing, which also fails the test.
    EXPECT_EQ(stored.at("1 2026-05"), "2026-05-10 8500") << order;
    EXPECT_EQ(stored.at("10 2026-08"), "2026-08-10 8500") << order;
    EXPECT_TRUE(Stored(2025).empty()) << order << ": nothing of the 2025 sheet is stored";
  }
}

// Follows one untidy workbook through the dry run, the table and the import's notes. The June
// payment is dated 28 December 2025 and is still expected among those of 2026, so the year looked
// up is that of the month paid, not of the date.
TEST_F(ImportWorkbookServicesTest, TheTableHoldsWhatTheTreasurerMeant) {
  const std::string bytes = Made("treasurer");
  auto checked = dry_->Execute(ctx_, Input(bytes));
  ASSERT_TRUE(checked) << checked.error().Text();
  std::vector<std::string> warned;
  for (const auto& w : checked->warnings) {
    // Missing contact details are left out because they are not the subject here. The other
    // warnings are compared in full and in order, so an extra one fails the test as well.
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
  // The index is the sheet row of the house, so 4 is the house whose amounts stand in row 5. The
  // pointer refers into imported->items and is valid only while imported lives.
  const BatchItemResult* ana = nullptr;
  for (const auto& item : imported->items) {
    if (item.index == 4) ana = &item;
  }
  ASSERT_NE(ana, nullptr);
  // The house's notes cover both of its rows, 4 and 5. The formula in F7, which the dry run also
  // warned of, is not among them.
  EXPECT_EQ(testsupport::AllNoteLines(ana->notes),
            (std::vector<std::string>{"DATE_FROM_NUMBER cell=F4 value=46183 date=2026-06-10",
                                      "DATE_OTHER_YEAR cell=G4 value=28/12/2025 month=2026-06 date=2025-12-28",
                                      "DATE_DUE_DAY cell=H5 value=85 date=2026-07-05", "FORMULA_WITHOUT_VALUE cell=I5",
                                      "AMOUNT_AMBIGUOUS cell=J5 value=1.250"}));
}

// Workbooks as treasurers keep them, each written by openpyxl and saved again
// by LibreOffice: a cell means what it holds, a hidden sheet is nobody's
// current copy, a sheet of another year is never imported, and the dry run
// says beforehand every note the import gives.
struct HeldCase {
  const char* name;  // the script's case
  // This replaces the 2026 that Input sets, which lets one workbook be tried for two years, as
  // "beside-years" is for 2026 and 2027.
  int year;          // the year chosen
  std::string sheet;  // the sheet read ("" when the dry run names none)
  std::vector<std::string> errors;    // the dry run's errors, "CODE args"
  std::vector<std::string> warnings;  // its warnings
  // Left empty for a refused workbook, where it states that the import wrote nothing.
  std::map<std::string, std::string> stored;  // of the year chosen, after the import
  std::map<int, std::vector<std::string>> notes;  // the import's notes by sheet row
  bool refused = false;  // the import refuses the workbook (a sheet of another year)
};

// "house month" -> "date cents" for houses 1..3 paying months first..last of
// 2026 on the 3rd.
std::map<std::string, std::string> Paid(int houses, int first, int last, std::int64_t cents) {
  std::map<std::string, std::string> out;
  // Paid(3, 5, 6, 8500) gives six entries, from "1 2026-05" to "3 2026-06"; the May ones hold
  // "2026-05-03 8500".
  for (int h = 1; h <= houses; ++h) {
    for (int m = first; m <= last; ++m) {
      out[fmt::format("{} 2026-{:02d}", h, m)] = fmt::format("2026-{:02d}-03 {}", m, cents);
    }
  }
  return out;
}

// Returns an edited copy of base: an empty value removes its key, and another value replaces or
// adds one. Taking "2 2026-05" out of Paid(3, 5, 5, 8500) leaves houses 1 and 3.
std::map<std::string, std::string> With(std::map<std::string, std::string> base,
                                        const std::map<std::string, std::string>& changes) {
  for (const auto& [k, v] : changes) {
    if (v.empty()) {
      base.erase(k);
    } else {
      base[k] = v;
    }
  }
  return base;
}

// The order of the issues is kept, so the comparisons below also fix the order in which the dry
// run reports them.
std::vector<std::string> IssueLines(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.code + testsupport::NoteArgsLine(i.args));
  return out;
}

// Separates the codes the import can give as notes from the findings that belong to the dry run
// alone, such as a skipped hidden sheet.
bool IsNoteCode(const std::string& code) {
  for (const char* c : note::kAll) {
    if (code == c) return true;
  }
  return false;
}

// Each case runs twice, on the file as openpyxl wrote it and on LibreOffice's copy, with the same
// expectations for both. Within a run the dry run comes first, then the import, then the table is
// read back.
TEST_F(ImportWorkbookServicesTest, AWorkbookCellMeansWhatItHolds) {
  const std::vector<HeldCase> cases = {
      {"hidden-draft", 2026, "Cuotas 2026 (2)", {}, {"HIDDEN_SHEET_SKIPPED sheet=Cuotas 2026"}, Paid(3, 5, 9, 8500)},
      {"two-visible", 2026, "Cuotas 2026", {}, {"SHEETS_OF_YEAR_FIRST value=Cuotas 2026 (2) sheet=Cuotas 2026"},
       Paid(3, 5, 6, 8500)},
      {"named-dated", 2026, "Cuotas 2026", {}, {"SHEETS_OF_YEAR_NAMED value=Hoja1 sheet=Cuotas 2026"},
       Paid(3, 5, 6, 8500)},
      {"number-format", 2026, "Cuotas 2026", {}, {"AMOUNT_SHOWN_DIFFERS cell=F5 value=86 amount=8550"},
       {{"1 2026-05", "2026-05-03 8550"}, {"2 2026-05", "2026-05-03 125000"}, {"3 2026-05", "2026-05-03 8550"}},
       {{4, {"AMOUNT_SHOWN_DIFFERS cell=F5 value=86 amount=8550"}}}},
      {"date-format", 2026, "Cuotas 2026", {}, {},
       With(Paid(3, 5, 5, 8500), {{"1 2026-05", "2026-08-03 8500"}, {"2 2026-05", "2026-09-04 8500"}})},
      {"only-2025", 2026, "", {"SHEET_OTHER_YEAR sheet=Cuotas 2025 year=2025"}, {}, {}, {}, true},
      {"beside-years", 2027, "", {"SHEET_OTHER_YEAR sheet=Cuotas 2025 year=2025"}, {}, {}, {}, true},
      {"beside-years", 2026, "Cuotas 2026", {}, {}, Paid(3, 5, 6, 8500)},
      {"house-row", 2026, "Cuotas 2026",
       {},
       {"AMOUNT_IN_HOUSE_ROW cell=F6 value=85.00", "AMOUNT_IN_HOUSE_ROW cell=G6 value=85.00"},
       With(Paid(3, 5, 5, 8500), {{"2 2026-05", ""}}),
       {{6, {"AMOUNT_IN_HOUSE_ROW cell=F6 value=85.00", "AMOUNT_IN_HOUSE_ROW cell=G6 value=85.00"}}}},
      {"blank-row", 2026, "Cuotas 2026", {"AMOUNTS_WITHOUT_HOUSE cell=F10:H10 row=8"}, {},
       With(Paid(2, 5, 7, 8500), {}), {{8, {"AMOUNTS_WITHOUT_HOUSE cell=F10:H10 row=8"}}}},
  };
  // Written by openpyxl, then each saved again by LibreOffice in one run.
  std::vector<std::string> written;
  for (const auto& c : cases) {
    // "beside-years" appears twice, so the running number keeps its two files apart. That number
    // is also the index of the case, by which files and cases are paired later.
    const std::string path = dir_.File(fmt::format("{}-{}.xlsx", c.name, written.size()));
    ASSERT_TRUE(testsupport::RunPython(TOLVIA_IMPORT_WORKBOOK_SCRIPT,
                                       "held " + testsupport::ShellQuote(path) + " " + c.name));
    written.push_back(path);
  }
  // The copies have the same extension as the originals, so they get a folder of their own and
  // both versions remain for the loop below.
  const std::string saved_dir = dir_.File("libreoffice");
  ASSERT_TRUE(std::filesystem::create_directory(saved_dir));
  const std::vector<std::string> saved = testsupport::ConvertAllWithLibreOffice(written, saved_dir, "xlsx");
  // The loop indexes both lists with one k, so a shorter list of copies would be read past its
  // end.
  ASSERT_EQ(saved.size(), written.size());

  for (std::size_t k = 0; k < cases.size(); ++k) {
    const HeldCase& c = cases[k];
    for (const std::string& path : {written[k], saved[k]}) {
      // Without a new tenant, payments stored by the previous case would appear in this one's
      // table.
      SetUp();  // a community of its own
      const std::string what = std::string(c.name) + " " + std::to_string(c.year) +
                               (path == saved[k] ? " (LibreOffice)" : " (openpyxl)");
      ImportPaymentsInput in = Input(testsupport::ReadFile(path));
      in.target_year = c.year;
      // The fee is set above the largest amount in the cases, 125000 cents. Under Input's 8500
      // even the payment of 8550 would be oversize, and SplitOversizePayments divides such amounts
      // over several months.
      in.default_monthly_fee_cents = 150000;
      auto checked = dry_->Execute(ctx_, in);
      // A sheet of another year does not make the dry run fail: it still returns a result and
      // lists the fault among its errors. Only the import refuses the workbook.
      ASSERT_TRUE(checked) << what << ": " << checked.error().Text();
      EXPECT_EQ(checked->preview.sheet, c.sheet) << what;
      EXPECT_EQ(IssueLines(checked->errors), c.errors) << what;
      EXPECT_EQ(IssueLines(checked->warnings), c.warnings) << what;

      auto imported = import_->Execute(ctx_, in);
      if (c.refused) {
        EXPECT_FALSE(imported) << what;
        // The error may be read only when there is one, and EXPECT_FALSE above does not stop the
        // test.
        if (!imported) {
          EXPECT_EQ(imported.error().Field(), kImportSheetYearField) << what;
          EXPECT_NE(imported.error().Text().find("\"Cuotas 2025\" holds payments of 2025"), std::string::npos)
              << what << ": " << imported.error().Text();
        }
      } else {
        EXPECT_TRUE(imported) << what << ": " << imported.error().Text();
      }
      // This runs for refused workbooks too, and so checks that the refusal left nothing behind.
      EXPECT_EQ(Stored(c.year), c.stored) << what;
      EXPECT_TRUE(Stored(2025).empty()) << what << ": nothing is stored in another year";
      // A refused or failed import has no items to compare with the dry run.
      if (!imported || c.refused) continue;

      // The dry run said every note the import gives, and no other.
      std::set<std::string> said, given;
      // Both lists are searched because a note can be an error in the dry run: in "blank-row" the
      // amounts without a house are an error there and a note in the import.
      for (const auto* list : {&checked->errors, &checked->warnings}) {
        for (const auto& i : *list) {
          if (IsNoteCode(i.code)) said.insert(i.code + testsupport::NoteArgsLine(i.args));
        }
      }
      std::map<int, std::vector<std::string>> notes;
      for (const auto& item : imported->items) {
        if (!item.error_note.code.empty()) given.insert(testsupport::NoteLine(item.error_note));
        for (const auto& line : testsupport::AllNoteLines(item.notes)) given.insert(line);
        // Items without notes are left out, so a case that expects none can be written with an
        // empty map.
        if (!item.notes.empty()) notes[item.index] = testsupport::AllNoteLines(item.notes);
      }
      // As sets, the two sides are compared without regard to order or repeats; the check by sheet
      // row that follows keeps both.
      EXPECT_EQ(said, given) << what;
      EXPECT_EQ(notes, c.notes) << what;
    }
  }
}

}  // namespace
}  // namespace tolvia::application::payment
