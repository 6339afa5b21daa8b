/*
 * Exercises the payment import and its dry run end to end: each test builds a workbook in memory,
 * passes it to Execute or RunImportPipeline, and then compares the returned counts, row items,
 * notes and verification with what the fake stores hold. The fixture wires both use cases to the
 * same in-memory payments, residences and tenants, so data put there beforehand steers how rows
 * are routed. StorePayments adds switches that make creates, overwrites or reads fail, vanish or
 * answer with an unknown outcome; they must be set before Execute runs. Some tests build their own
 * stores for each case so that writes from one case cannot affect the next.
 */
#include "internal/application/payment/import_payments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "internal/application/payment/import_reader.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/import_writer.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/import_notes.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;
using testsupport::NoteLines;
using testsupport::fake::PaymentRepo;
using testsupport::fake::ResidenceRepo;
using testsupport::fake::TenantRepo;
using Lines = std::vector<std::string>;

constexpr const char* kTenant = "T1";

// Pairs of cell address and heading, all on sheet row 3. House data starts at row 4 and takes two
// rows per house: the upper one holds house, owner, phone, e-mail and payment dates, the lower one
// the amounts. F to M are May to December, so F4 is the date and F5 the amount of May's payment
// for the house in row 4.
const char* kHeader[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},   {"E3", "CORREO"},
                            {"F3", "MAYO"},        {"G3", "JUNIO"},      {"H3", "JULIO"},     {"I3", "AGOSTO"},
                            {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                            {"P3", "ESTADO"}};

// Builds the file's bytes from cell and text pairs. The header goes in first, so a caller's cell
// with the same address replaces a heading; the header test relies on this to spoil B3. With
// header false the sheet holds just the given cells.
std::string Workbook(std::vector<std::pair<std::string, std::string>> cells, bool header = true) {
  xlsx::SheetWriter w;
  if (header) {
    for (auto& h : kHeader) (void)w.SetCellText(h[0], h[1]);
  }
  for (auto& [cell, text] : cells) (void)w.SetCellText(cell, text);
  return *w.WriteToBuffer();
}

// The payment fake with the store's conditional overwrite and a hook run
// before the first create (another user registering a payment meanwhile).
class StorePayments final : public PaymentRepo {
 public:
  // The hook runs with hook_mu_ held, so no create can reach the store before the hook's change is
  // in place. A hook must therefore not call Create itself: std::mutex cannot be locked twice by
  // one thread.
  base::Status Create(const base::Context& ctx, const entity::Payment& p) override {
    {
      // The import creates from several workers: the first runs the hook, the
      // others wait until it has.
      std::lock_guard lock(hook_mu_);
      if (before_first_create) {
        // The hook is moved out and the member cleared before the call, so it runs once however
        // many creates follow. The explicit nullptr is needed because a moved-from std::function
        // is left in an unspecified state.
        auto hook = std::move(before_first_create);
        before_first_create = nullptr;
        hook();
      }
    }
    if (drop_creates) return base::Ok();  // claims success, stores nothing
    return PaymentRepo::Create(ctx, p);
  }
  // The store's conditional batch creation: each payment as Create would take
  // it, a refusal reported at its position.
  base::Result<domain::repository::BatchFailures> BatchCreate(const base::Context& ctx,
                                                              const std::vector<entity::Payment>& ps) override {
    // The two whole-batch switches come before the loop, so when either is set nothing of the
    // batch is stored. The throw tests that the import survives an exception, the failed result
    // that it handles an ordinary error.
    if (batch_throws) throw std::runtime_error("store exploded");
    if (batch_down) return base::Fail("payment batch create failed: store down");
    domain::repository::BatchFailures failures;
    // Positions count within the vector of this call and restart at 0 in the next one. If the same
    // position is set as both refused and unknown, the refusal wins and the payment is not stored.
    for (std::size_t k = 0; k < ps.size(); ++k) {
      if (static_cast<int>(k) == batch_refuse_at) {
        failures[static_cast<int>(k)] = base::Error::New("transaction cancelled: throttled");
        continue;
      }
      if (static_cast<int>(k) == batch_unknown_at) {
        // The payment may really be stored here while the caller is still told that the outcome is
        // unknown. The status of Create is dropped because the simulated caller never sees it.
        if (unknown_stored) (void)Create(ctx, ps[k]);  // its answer lost
        failures[static_cast<int>(k)] = domain::repository::MarkOutcomeUnknown(base::Error::New("lost"), "lost; outcome unknown");
        continue;
      }
      // A payment refused by the base fake, such as one whose month is already stored, is reported
      // at its own position and the loop goes on, so its neighbours are still created.
      if (auto ok = Create(ctx, ps[k]); !ok) failures[static_cast<int>(k)] = ok.error();
    }
    return failures;
  }
  // The status check comes before the unknown-outcome switches, so a confirmed or settled payment
  // gives a definite conflict even when overwrite_unknown is set. A payment that is absent,
  // pending or cancelled passes on to the write.
  base::Status PutImported(const base::Context& ctx, const entity::Payment& p) override {
    {
      std::lock_guard lock(mu_);
      auto it = items_.find(Key(p));
      if (it != items_.end() && (it->second.Status() == "confirmed" || it->second.Status() == "settled")) {
        return base::Fail("dynamodb: conflict: payment is confirmed or settled and cannot be overwritten");
      }
    }
    // The two unknown answers differ in what they leave behind: this one returns before the write,
    // so the old payment stays; the one after PutImported returns once the new payment is stored.
    // A real failure of the write is passed on as it is.
    if (overwrite_unknown && !unknown_stored) {
      return base::Fail(domain::repository::MarkOutcomeUnknown(base::Error::New("lost"), "lost; outcome unknown"));
    }
    auto put = PaymentRepo::PutImported(ctx, p);
    if (put && overwrite_unknown) return base::Fail(domain::repository::MarkOutcomeUnknown(base::Error::New("lost"), "lost; outcome unknown"));
    return put;
  }
  base::Result<std::vector<entity::Payment>> FindByTenantAndYear(const base::Context& ctx, std::string_view t,
                                                                 int year) override {
    {
      // Overlapping imports read from several threads at once.
      std::lock_guard lock(reads_mu_);
      // The year is recorded before the failure check, so a failing read counts too. With
      // fail_reads_after at 1, the first read makes the size 1 and passes, the second makes it 2
      // and fails, and so does each later one. At 0 even the first read fails.
      years_read.push_back(year);
      if (fail_reads_after >= 0 && static_cast<int>(years_read.size()) > fail_reads_after) {
        return base::Fail("payment find by tenant and year failed: store down");
      }
    }
    return PaymentRepo::FindByTenantAndYear(ctx, t, year);
  }
  // Runs once, on the first create that reaches the store, which is after the import has read the
  // stored payments and decided what to do with each month. A run that creates nothing never
  // triggers it.
  std::function<void()> before_first_create;
  bool drop_creates = false;
  bool batch_throws = false;  // the whole batch create faults
  bool batch_down = false;    // the whole batch create fails
  // For this and the next switch, -1 matches no position and so turns it off.
  int batch_refuse_at = -1;   // this position is refused (not a conflict)
  int batch_unknown_at = -1;  // this position is answered as of unknown outcome
  bool overwrite_unknown = false;  // overwrites are answered as of unknown outcome
  bool unknown_stored = true;      // and those writes are stored (else not)
  // Number of reads allowed before reads start to fail, counted by the size of years_read; a
  // negative value lets every read through. Clear years_read before setting it on a store that has
  // already been read.
  int fail_reads_after = -1;
  // Years asked for, in call order. reads_mu_ guards it during an import; tests look at it or
  // clear it directly, which is fine only while no import is running.
  std::vector<int> years_read;

 private:
  std::mutex reads_mu_;
  std::mutex hook_mu_;
};

// Makes a payment as if it were already on file, with an id derived from house and month, such as
// PAY-5-2025-05. The house is used as given, so pass it in its normalised form (A101, not A-101)
// for the import to find it.
entity::Payment Stored(const char* house, const char* month, std::int64_t cents, const char* status) {
  return entity::ReconstructPayment("PAY-" + std::string(house) + "-" + month, kTenant, house,
                                    domain::vo::MoneyFromCents(cents), month, base::FromCivil(2025, 1, 1),
                                    entity::PaymentStatus(status), "", "");
}

class ImportTest : public ::testing::Test {
 protected:
  // The body can use the stores and the clock because their default member initialisers run before
  // it. The writer gets the same residences object as the import, so houses it writes are seen by
  // the verification and by later imports in the same test.
  ImportTest() {
    writer = std::make_shared<testsupport::fake::ImportPaymentWriter>(residences);
    import = NewImportPayments(writer, payments, residences, tenants, nullptr, clock);
    dry = NewValidateImport(NewImportPipeline(payments, residences, tenants, nullptr, clock));
  }
  // The fee is 12000 cents, so an amount of 120 in a cell pays exactly one month; the split tests
  // depend on this. Stored payments are skipped unless a test asks for kOverwrite.
  ImportPaymentsInput Input(std::string file, StoredPayment stored = StoredPayment::kSkip) {
    return {kTenant, std::move(file), 12000, "admin@example.com", 1, 2025, stored, nullptr};
  }
  // Finds the item by sheet row, which is the upper row of the house's pair: 4, 6, 8 and so on.
  // The pointer leads into r.items, so the result must outlive it; a row without an item gives
  // nullptr.
  const BatchItemResult* Item(const BatchResult& r, int index) {
    for (const auto& item : r.items) {
      if (item.index == index) return &item;
    }
    return nullptr;
  }

  base::Context ctx = base::Background();
  // Today is fixed at 20 December 2025. That makes 25/12/2025 a future date in the dry-run tests
  // and 2026 the latest year allowed as a target.
  std::shared_ptr<testsupport::fake::FixedClock> clock = testsupport::fake::NewFixedClock(2025, 12, 20);
  std::shared_ptr<ResidenceRepo> residences = std::make_shared<ResidenceRepo>();
  std::shared_ptr<StorePayments> payments = std::make_shared<StorePayments>();
  std::shared_ptr<TenantRepo> tenants = std::make_shared<TenantRepo>();
  std::shared_ptr<testsupport::fake::ImportPaymentWriter> writer;
  std::shared_ptr<ImportPayments> import;
  std::shared_ptr<ValidateImport> dry;
};

// Three houses, three fates: A-1 is created with payments for May and December, 2 is created
// without payments, and the compound 12-3 is skipped rather than failed. Hence total 3, succeeded
// 2, skipped 1.
TEST_F(ImportTest, ImportsNewHousesTheirResidentsAndPaymentsAndVerifiesThem) {
  auto result = import->Execute(ctx, Input(Workbook({
                                                {"B4", "A-1"}, {"C4", "Ana"}, {"D4", "6000-0000"}, {"E4", "ana@example.com"},
                                                {"F4", "10/05/2025"}, {"F5", "120"}, {"M5", "B/. 120.00"},
                                                {"B6", "2"}, {"C6", "Beto"},
                                                {"B7", "12-3"}, {"C7", "Compuesta"},
                                            })));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->total, 3);
  EXPECT_EQ(result->succeeded, 2);
  EXPECT_EQ(result->failed, 0);
  EXPECT_EQ(result->skipped, 1);
  EXPECT_EQ(result->residence_count, 2);
  EXPECT_EQ(result->resident_count, 2);
  EXPECT_EQ(result->payment_count, 2);
  // Two payments of 12000 cents. May is written as 120 and December as "B/. 120.00", so the sum
  // also shows that a currency prefix is read correctly.
  EXPECT_EQ(result->total_amount_cents, 24000);
  EXPECT_EQ(result->created_by, "admin@example.com");
  const BatchItemResult* ana = Item(*result, 4);
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(ana->house_id, "A1") << "the new residence's normalised house";
  EXPECT_EQ(ana->phone, "60000000");
  EXPECT_EQ(ana->email, "ana@example.com");
  EXPECT_EQ(ana->details, "");
  EXPECT_TRUE(NoteLines(ana->notes).empty());
  ASSERT_TRUE(residences->Get(kTenant, "A1").has_value());
  auto stored = payments->All();
  ASSERT_EQ(stored.size(), 2u);
  for (const auto& p : stored) {
    EXPECT_EQ(p.Status(), "confirmed");
    EXPECT_EQ(p.HouseID(), "A1");
    EXPECT_EQ(p.CreatedBy(), "admin@example.com");
  }
  ASSERT_TRUE(result->verification.has_value());
  EXPECT_TRUE(result->verification->issues.empty()) << result->verification->issues[0].message;
  EXPECT_EQ(result->verification->expected_amount_cents, 24000);
  EXPECT_EQ(result->verification->actual_payment_count, 2);
  EXPECT_EQ(result->verification->actual_residence_count, 2);
  // The sample cannot exceed the payments written, so here it covers both of them.
  EXPECT_EQ(result->verification->sampled_count, 2);
}

// One file month for each stored state: May pending, June confirmed, July cancelled, August not
// stored. The dry run is made twice, without and with the overwrite option, before the real
// import, which also shows that a dry run leaves the stores unchanged for the next call.
TEST_F(ImportTest, RoutesAgainstStoredPaymentsAndKeepsStoredHouses) {
  residences->Put(*entity::NewResidence(kTenant, "A101", "Dueña Guardada", "vieja@example.com",
                                        domain::vo::MoneyFromCents(9000), ""));
  payments->Put(Stored("A101", "2025-05", 5000, "pending"));
  payments->Put(Stored("A101", "2025-06", 5000, "confirmed"));
  payments->Put(Stored("A101", "2025-07", 5000, "cancelled"));
  const std::string file =
      Workbook({{"B4", "A-101"}, {"C4", "Otra Dueña"}, {"F5", "120"}, {"G5", "120"}, {"H5", "120"}, {"I5", "120"}});

  auto off = dry->Execute(ctx, Input(file));
  ASSERT_TRUE(off) << off.error().Text();
  EXPECT_EQ(off->preview.residences_to_create, 0);
  EXPECT_EQ(off->preview.residences_to_update, 1);
  EXPECT_EQ(off->preview.payments_to_create, 1);
  // Without the overwrite option the state does not matter: May, June and July are all skipped
  // because something is on file, and August alone is created.
  EXPECT_EQ(off->preview.payments_to_skip, 3);
  EXPECT_EQ(off->preview.payments_to_overwrite, 0);
  auto on = dry->Execute(ctx, Input(file, StoredPayment::kOverwrite));
  ASSERT_TRUE(on);
  // With the option, pending May and cancelled July are replaced while confirmed June stays
  // locked. The amount counts what would be written: August plus the two overwrites, 3 times 12000
  // = 36000.
  EXPECT_EQ(on->preview.payments_to_overwrite, 2);
  EXPECT_EQ(on->preview.payments_to_skip, 1);
  EXPECT_EQ(on->preview.total_amount_cents, 36000);
  int already = 0;
  for (const auto& w : on->warnings) already += w.code == "ALREADY_EXISTS" ? 1 : 0;
  EXPECT_EQ(already, 3) << "raised whatever the flag";

  auto result = import->Execute(ctx, Input(file, StoredPayment::kOverwrite));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->residence_count, 0);
  // The stored house belongs to another owner name than the file's. The import neither replaces
  // that name nor writes a resident for it.
  EXPECT_EQ(writer->residents.load(), 0);
  EXPECT_EQ(residences->Get(kTenant, "A101")->OwnerName(), "Dueña Guardada");
  const BatchItemResult* row = Item(*result, 4);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->house_id, "A-101") << "the row's own house when nothing new was built";
  EXPECT_EQ(NoteLines(row->notes), Lines{"PAYMENT_LOCKED month=2025-06 status=confirmed"});
  for (const auto& p : payments->All()) {
    if (p.MonthPaid() == "2025-06") {
      EXPECT_EQ(p.Amount().Cents(), 5000);
    }
    if (p.MonthPaid() == "2025-05" || p.MonthPaid() == "2025-07") {
      EXPECT_EQ(p.Amount().Cents(), 12000);
      EXPECT_EQ(p.Status(), "confirmed");
    }
  }
  ASSERT_TRUE(result->verification);
  EXPECT_TRUE(result->verification->issues.empty());
  // All four months on file are expected, the locked June included, because the read-back covers
  // the whole year and not just what this import wrote.
  EXPECT_EQ(result->verification->expected_payment_count, 4);

  // Without the flag the pending month is only skipped, with the page's hint.
  auto again = import->Execute(ctx, Input(Workbook({{"B4", "A101"}, {"C4", "X"}, {"F5", "99"}})));
  ASSERT_TRUE(again);
  EXPECT_EQ(NoteLines(Item(*again, 4)->notes), Lines{"PAYMENT_LOCKED month=2025-05 status=confirmed"});
}

// June is in the file to give the import something to create: that create fires the hook, which
// confirms May before its overwrite is tried. The test thus depends on creates being done before
// overwrites.
TEST_F(ImportTest, ARefusedOverwriteStaysARowNote) {
  payments->Put(Stored("5", "2025-05", 5000, "pending"));
  residences->Put(*entity::NewResidence(kTenant, "5", "Eva", "", domain::vo::MoneyFromCents(9000), ""));
  // Confirmed by someone else after the routing read it as pending.
  payments->before_first_create = [this] { payments->Put(Stored("5", "2025-05", 5000, "confirmed")); };
  auto result = import->Execute(
      ctx, Input(Workbook({{"B4", "5"}, {"C4", "Eva"}, {"F5", "120"}, {"G5", "120"}}), StoredPayment::kOverwrite));
  ASSERT_TRUE(result) << result.error().Text();
  const BatchItemResult* row = Item(*result, 4);
  EXPECT_EQ(row->error, "");
  EXPECT_EQ(NoteLines(row->notes), Lines{"OVERWRITE_FAILED month=2025-05"});
  ASSERT_TRUE(result->verification);
  // The refused overwrite leaves 5000 cents for May instead of the file's 12000, which the
  // verification must report although the row itself counts as no error.
  bool checksum = false;
  for (const auto& i : result->verification->issues) checksum = checksum || i.code == "CHECKSUM_MISMATCH";
  EXPECT_TRUE(checksum);
}

// The hook stores May between the routing read and the first create, so creating May meets an
// existing payment. That conflict becomes a note and leaves the row's error empty, unlike a
// refused write, which fails the row.
TEST_F(ImportTest, APaymentRegisteredDuringTheImportIsReportedNotReplaced) {
  payments->before_first_create = [this] { payments->Put(Stored("1", "2025-05", 7700, "pending")); };
  auto result = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}, {"G5", "120"}})));
  ASSERT_TRUE(result) << result.error().Text();
  const BatchItemResult* row = Item(*result, 4);
  EXPECT_EQ(row->error, "");
  EXPECT_EQ(NoteLines(row->notes), Lines{"PAYMENT_STORED_MEANWHILE month=2025-05"});
  for (const auto& p : payments->All()) {
    if (p.MonthPaid() == "2025-05") EXPECT_EQ(p.Amount().Cents(), 7700) << "the other payment stays";
  }
}

// A-12 and A12 normalise to the same house. The second row adds its June payment to that house,
// but its May payment of 110 is refused because row 4 already has one, leaving one residence and
// two payments.
TEST_F(ImportTest, MergesDuplicateHousesAndRefusesDuplicateMonths) {
  auto result = import->Execute(ctx, Input(Workbook({
                                               {"B4", "A-12"}, {"C4", "Ana"}, {"F5", "120"},
                                               {"B6", "A12"}, {"C6", "Ana Otra"}, {"F7", "110"}, {"G7", "120"},
                                           })));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->residence_count, 1);
  EXPECT_EQ(result->payment_count, 2);
  const BatchItemResult* second = Item(*result, 6);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NoteLines(second->notes),
            (Lines{"HOUSE_REPEATED value=A12 row=4", "PAYMENT_REPEATED month=2025-05 row=4"}));
  for (const auto& p : payments->All()) {
    if (p.MonthPaid() == "2025-05") EXPECT_EQ(p.Amount().Cents(), 12000) << "the first row's payment is kept";
  }
  EXPECT_EQ(payments->All().size(), 2u);
  EXPECT_TRUE(result->verification->issues.empty());
}

// An amount of 360 against a fee of 120 is three months: December 2025, January 2026 and February
// 2026. January is already settled, so just the other two are written.
TEST_F(ImportTest, ASplitIntoTheNextYearIsRoutedAgainstThatYear) {
  residences->Put(*entity::NewResidence(kTenant, "8", "Lía", "", domain::vo::MoneyFromCents(12000), ""));
  payments->Put(Stored("8", "2026-01", 0, "settled"));
  auto result = import->Execute(ctx, Input(Workbook({{"B4", "8"}, {"C4", "Lía"}, {"M5", "360"}})));
  ASSERT_TRUE(result) << result.error().Text();
  // The target year is read first; 2026 is read because the split reaches into it. Without that
  // read the settled January would not be recognised as locked.
  EXPECT_EQ(payments->years_read.front(), 2025);
  EXPECT_NE(std::find(payments->years_read.begin(), payments->years_read.end(), 2026), payments->years_read.end());
  const BatchItemResult* row = Item(*result, 4);
  EXPECT_EQ(NoteLines(row->notes), (Lines{"PAYMENT_SPLIT month=2025-12 count=3 amount=36000",
                                           "PAYMENT_LOCKED month=2026-01 status=settled"}));
  std::set<std::string> months;
  for (const auto& p : payments->All()) months.insert(p.MonthPaid() + ":" + p.Status().String());
  EXPECT_EQ(months, (std::set<std::string>{"2025-12:confirmed", "2026-01:settled", "2026-02:confirmed"}));
  ASSERT_TRUE(result->verification);
  EXPECT_TRUE(result->verification->issues.empty()) << "both years are read back";
}

// Neither house has an owner name, so no row is valid and the import stops before touching the
// stores: no reads, no writer call and no verification. Execute still succeeds, because row
// problems are reported as items.
TEST_F(ImportTest, RowProblemsAreItemsAndNothingIsWrittenWithoutAValidRow) {
  auto result = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"F5", "120"}, {"B6", "2"}})));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->total, 2);
  EXPECT_EQ(result->failed, 2);
  ASSERT_EQ(result->items.size(), 2u);
  EXPECT_EQ(result->items[0].error, "missing owner name");
  EXPECT_EQ(testsupport::NoteLine(result->items[0].error_note), "MISSING_OWNER_NAME cell=C4");
  EXPECT_EQ(writer->calls.load(), 0);
  EXPECT_TRUE(payments->All().empty());
  EXPECT_FALSE(result->verification);
  EXPECT_TRUE(payments->years_read.empty()) << "nothing read without a valid row";
}

// Two levels of failure. When the whole record write fails, Execute returns an error and no
// payment is created, which shows that residences and residents are written before payments. When
// one record fails, just its row does.
TEST_F(ImportTest, WriteFailuresFailTheirRowsOnly) {
  writer->fail = true;
  auto failed = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}})));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "import write failed: marshal residence: broken");
  EXPECT_TRUE(payments->All().empty());

  writer->fail = false;
  // Record 0 belongs to the house in row 4. Its residence is missing afterwards, so the
  // verification finds one new residence where two were expected.
  writer->fail_index = 0;
  auto result = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"},
                                                     {"B6", "2"}, {"C6", "Beto"}, {"F7", "120"}})));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(Item(*result, 4)->error, "batch write failed");
  EXPECT_EQ(Item(*result, 6)->error, "");
  EXPECT_EQ(result->failed, 1);
  EXPECT_EQ(result->succeeded, 1);
  ASSERT_TRUE(result->verification);
  bool residence_count = false;
  for (const auto& i : result->verification->issues) {
    residence_count = residence_count || i.message == "expected 2 new residences, found 1";
  }
  EXPECT_TRUE(residence_count);
}

// Failures of the batch create must land on the rows that own the failed payments and on no
// others. Row 8 never goes through the batch, as its only month is an overwrite, so it succeeds in
// all cases.
TEST_F(ImportTest, AFailedCreateFailsTheRowsOfItsPayments) {
  // Row 4 creates one payment (position 0), row 6 two (positions 1 and 2),
  // row 8 only overwrites a stored pending month.
  const std::string file = Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"},
                                     {"B6", "2"}, {"C6", "Beto"}, {"F7", "120"}, {"G7", "120"},
                                     {"B8", "3"}, {"C8", "Ceci"}, {"F9", "120"}});
  struct Case {
    const char* name;
    bool throws;
    bool down;
    // Position in the batch, or -1 for none.
    int refuse_at;
    std::vector<std::string> errors;  // rows 4, 6 and 8
  };
  const std::vector<Case> cases = {
      {"the call faults", true, false, -1, {"batch write failed", "batch write failed", ""}},
      {"the call fails", false, true, -1, {"batch write failed", "batch write failed", ""}},
      {"row 4's payment is refused", false, false, 0, {"batch write failed", "", ""}},
      {"row 6's second payment is refused", false, false, 2, {"", "batch write failed", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New stores for each case: with shared ones, houses and payments left by the previous case
    // would change the routing and the create positions.
    auto store = std::make_shared<StorePayments>();
    auto homes = std::make_shared<ResidenceRepo>();
    homes->Put(*entity::NewResidence(kTenant, "3", "Ceci", "", domain::vo::MoneyFromCents(12000), ""));
    store->Put(Stored("3", "2025-05", 5000, "pending"));
    store->batch_throws = c.throws;
    store->batch_down = c.down;
    store->batch_refuse_at = c.refuse_at;
    auto run = NewImportPayments(std::make_shared<testsupport::fake::ImportPaymentWriter>(homes), store, homes, tenants,
                                 nullptr, clock);
    auto result = run->Execute(ctx, Input(file, StoredPayment::kOverwrite));
    ASSERT_TRUE(result) << result.error().Text();
    std::vector<std::string> errors;
    // The word "missing" keeps a row without an item from passing as a row without an error.
    for (int row : {4, 6, 8}) errors.push_back(Item(*result, row) ? Item(*result, row)->error : "missing");
    EXPECT_EQ(errors, c.errors);
    int failed = 0;
    // A row counts as failed once, however many of its payments failed. With position 2 refused,
    // row 6 fails although its May payment at position 1 was stored, giving failed 1 and succeeded
    // 2.
    for (const auto& e : c.errors) failed += e.empty() ? 0 : 1;
    EXPECT_EQ(result->failed, failed);
    EXPECT_EQ(result->succeeded, 3 - failed);
    EXPECT_TRUE(NoteLines(Item(*result, 8)->notes).empty()) << "a failed create is no conflict note";
    for (int row : {4, 6}) {
      const BatchItemResult* item = Item(*result, row);
      EXPECT_EQ(item->error_note.code, item->error.empty() ? "" : "WRITE_FAILED") << "row " << row;
    }
    for (const auto& p : store->All()) {
      if (p.HouseID() == "3") EXPECT_EQ(p.Amount().Cents(), 12000) << "the overwrite is written";
    }
  }
}

// Runs the same two-row file against each kind of unknown write and checks the row flags, the
// notes and the totals together.
TEST_F(ImportTest, ARowWhoseWriteHasAnUnknownOutcomeIsUnconfirmedAndSaysWhich) {
  // Row 4 is a new house with one payment (create position 0); row 6 a stored
  // house with a pending month to overwrite. A write of unknown outcome that
  // the verification's read-back finds stored is confirmed; residents are not
  // read back, so theirs stays unknown; a row left unconfirmed is a finding.
  const std::string file = Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"},
                                     {"B6", "3"}, {"C6", "Ceci"}, {"F7", "120"}});
  struct Case {
    const char* name;
    // Positions, with -1 for none. record_unknown counts the writer's records, where 0 is house
    // 1's residence and 1 its resident; the other two count the batch of new payments, where 0 is
    // house 1's May.
    int record_unknown, create_unknown, create_refused;
    bool overwrite_unknown;
    bool stored;  // the write of unknown outcome was carried out
    std::string error4, details4, details6;
    bool unconfirmed4, unconfirmed6;
    // Expected totals. With all writes in place there is 1 new residence and 2 payments, house 1's
    // create and house 3's overwrite. A payment not found in the read-back moves from payments to
    // unconfirmed_payments, so 2 and 0 become 1 and 1.
    int residences, payments, unconfirmed_payments;
  };
  // In the last case the refusal outweighs the doubt: row 4 is failed and not unconfirmed, though
  // its notes still name both the unconfirmed residence and the payment that was not stored.
  const std::vector<Case> cases = {
      {"the residence's write, stored", 0, -1, -1, false, true, "", "", "", false, false, 1, 2, 0},
      {"the residence's write, not stored", 0, -1, -1, false, false, "", "RESIDENCE_UNCONFIRMED", "", true, false, 0,
       2, 0},
      {"the resident's write", 1, -1, -1, false, true, "", "RESIDENT_UNCONFIRMED", "", true, false, 1, 2, 0},
      {"a new payment's write, stored", -1, 0, -1, false, true, "", "", "", false, false, 1, 2, 0},
      {"a new payment's write, not stored", -1, 0, -1, false, false, "", "PAYMENT_UNCONFIRMED month=2025-05", "",
       true, false, 1, 1, 1},
      {"an overwrite, stored", -1, -1, -1, true, true, "", "", "", false, false, 1, 2, 0},
      {"an overwrite, not stored", -1, -1, -1, true, false, "", "", "OVERWRITE_UNCONFIRMED month=2025-05", false,
       true, 1, 1, 1},
      {"a refused payment beside an unknown record", 0, -1, 0, false, false, "batch write failed",
       "RESIDENCE_UNCONFIRMED; PAYMENT_NOT_STORED month=2025-05", "", false, false, 0, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<StorePayments>();
    auto homes = std::make_shared<ResidenceRepo>();
    homes->Put(*entity::NewResidence(kTenant, "3", "Ceci", "", domain::vo::MoneyFromCents(12000), ""));
    store->Put(Stored("3", "2025-05", 5000, "pending"));
    store->batch_unknown_at = c.create_unknown;
    store->batch_refuse_at = c.create_refused;
    store->overwrite_unknown = c.overwrite_unknown;
    store->unknown_stored = c.stored;
    auto write = std::make_shared<testsupport::fake::ImportPaymentWriter>(homes);
    write->unconfirmed_index = c.record_unknown;
    // One flag drives both fakes, since a case has at most one kind of write with an unknown
    // outcome.
    write->unconfirmed_stored = c.stored;
    auto run = NewImportPayments(write, store, homes, tenants, nullptr, clock);
    auto result = run->Execute(ctx, Input(file, StoredPayment::kOverwrite));
    ASSERT_TRUE(result) << result.error().Text();
    const BatchItemResult* four = Item(*result, 4);
    const BatchItemResult* six = Item(*result, 6);
    ASSERT_TRUE(four && six);
    EXPECT_EQ(four->error, c.error4);
    EXPECT_EQ(base::Join(NoteLines(four->notes), "; "), c.details4);
    EXPECT_EQ(four->error_note.code, c.error4.empty() ? "" : "WRITE_FAILED");
    EXPECT_EQ(four->unconfirmed, c.unconfirmed4);
    EXPECT_EQ(six->error, "");
    EXPECT_EQ(base::Join(NoteLines(six->notes), "; "), c.details6);
    EXPECT_EQ(six->unconfirmed, c.unconfirmed6);
    // Each row falls into exactly one of unconfirmed, failed or succeeded, so the three must add
    // up to 2.
    const int unconfirmed = (c.unconfirmed4 ? 1 : 0) + (c.unconfirmed6 ? 1 : 0);
    const int failed = c.error4.empty() ? 0 : 1;
    EXPECT_EQ(result->unconfirmed, unconfirmed);
    EXPECT_EQ(result->failed, failed);
    EXPECT_EQ(result->succeeded, 2 - unconfirmed - failed);
    EXPECT_EQ(result->residence_count, c.residences);
    EXPECT_EQ(result->payment_count, c.payments);
    EXPECT_EQ(result->unconfirmed_payment_count, c.unconfirmed_payments);
    // A verification that could not confirm rows never passes them as verified.
    ASSERT_TRUE(result->verification);
    std::vector<std::string> unconfirmed_findings;
    // Only this finding is compared, because a write that was not stored can cause other findings
    // as well.
    for (const auto& issue : result->verification->issues) {
      if (issue.code == verification::kUnconfirmedRows) unconfirmed_findings.push_back(issue.severity + ": " + issue.message);
    }
    // There is one finding for the whole import, carrying the number of rows, and none when that
    // number is 0.
    EXPECT_EQ(unconfirmed_findings,
              unconfirmed == 0 ? std::vector<std::string>{}
                               : std::vector<std::string>{"WARNING: " + std::to_string(unconfirmed) +
                                                          " imported rows could not be confirmed in the post-import "
                                                          "read-back"});
  }
}

// The store accepts the create but keeps nothing, so only the read-back can tell. The import
// reports success while the verification finds the total, the payment count and the sampled
// payment all wrong, in that order.
TEST_F(ImportTest, VerificationFindsWhatTheStoreDidNotKeep) {
  payments->drop_creates = true;
  auto result = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}})));
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_TRUE(result->verification);
  const auto& v = *result->verification;
  EXPECT_TRUE(v.HasCritical());
  ASSERT_EQ(v.issues.size(), 3u);
  EXPECT_EQ(v.issues[0].message, "expected total 12000 cents, found 0 cents in the post-import DynamoDB read-back");
  EXPECT_EQ(v.issues[1].message, "expected 1 payments on file for the tenant/year, found 0");
  EXPECT_EQ(v.issues[2].code, "SAMPLE_MISMATCH");
  EXPECT_EQ(v.issues[2].house_id, "1");
  EXPECT_EQ(v.issues[2].month, "2025-05");

  // A read-back that fails leaves the import's counts without a verification.
  base::log::ScopedCapture capture(base::log::Level::kWarn);
  payments->drop_creates = false;
  // fail_reads_after compares with the size of years_read, so the reads of the first import must
  // be dropped. The limit of 1 then lets the routing read through and makes the verification's
  // read fail.
  payments->years_read.clear();
  payments->fail_reads_after = 1;
  auto unverified = import->Execute(ctx, Input(Workbook({{"B4", "2"}, {"C4", "Beto"}, {"F5", "120"}})));
  ASSERT_TRUE(unverified) << unverified.error().Text();
  EXPECT_FALSE(unverified->verification);
  // This count comes from the writes and not from the read-back, so it stands even when the
  // verification is absent.
  EXPECT_EQ(unverified->payment_count, 1);
  EXPECT_EQ(capture.sink().Find("import verification failed, writes were not affected").size(), 1u);
}

// Four imports run at once through one ImportPayments object and one set of stores, to show that
// runs do not mix up their state.
TEST_F(ImportTest, OverlappingImportsShareTheInstance) {
  std::vector<std::jthread> runs;
  std::atomic<int> ok{0};
  for (int t = 0; t < 4; ++t) {
    runs.emplace_back([&, t] {
      std::vector<std::pair<std::string, std::string>> cells;
      for (int h = 0; h < 6; ++h) {
        int row = 4 + 2 * h;
        // Each thread has its own block of houses: 0 to 5, 100 to 105, 200 to 205 and 300 to 305.
        // No two imports touch the same house, so no conflicts can reduce the final count.
        cells.push_back({"B" + std::to_string(row), std::to_string(t * 100 + h)});
        cells.push_back({"C" + std::to_string(row), "Dueño"});
        for (char col = 'F'; col <= 'M'; ++col) cells.push_back({std::string(1, col) + std::to_string(row + 1), "120"});
      }
      auto r = import->Execute(ctx, Input(Workbook(cells)));
      // Each run writes 6 houses times 8 months = 48 payments, so the sample reaches its limit of
      // 10. The findings are not compared here, only that a verification was made.
      if (r && r->verification && r->verification->sampled_count == 10) ++ok;
    });
  }
  // Destroying the jthreads joins them, so the counter and the store are read after all imports
  // have ended.
  runs.clear();
  EXPECT_EQ(ok.load(), 4);
  // 4 imports, 6 houses each, 8 months from F to M: 192 payments.
  EXPECT_EQ(payments->All().size(), 4u * 6 * 8);
}

TEST_F(ImportTest, PipelineRefusesBadFilesAndParameters) {
  // A file of exactly the limit passes the size check; these bytes are no workbook, so the import
  // still fails, but with another text. One byte more, in the table below, gives the size error.
  EXPECT_NE(import->Execute(ctx, Input(std::string(kMaxImportFileBytes, 'A'))).error().Text(),
            "file size exceeds 10MB limit");
  auto year = Input(Workbook({}));
  year.target_year = 2022;
  auto fee = Input(Workbook({}));
  fee.default_monthly_fee_cents = 0;
  // Each refusal of the import and of its dry run is a validation error of the
  // field the interface words it by.
  struct Case {
    ImportPaymentsInput in;
    std::string error;  // the whole text, or its start when it ends in ": "
    const char* field;
  } cases[] = {
      {Input(std::string(kMaxImportFileBytes + 1, 'A')), "file size exceeds 10MB limit", kImportFileSizeField},
      {year, "target year 2022 out of allowed range [2023, 2026]", kImportYearField},
      {fee, "default monthly fee must be greater than zero", kImportFeeField},
      {Input("not a workbook"), "open import file: ", kImportFileField},
  };
  for (const auto& c : cases) {
    // The import and the dry run must refuse alike, so each input goes through both and is held to
    // the same text, code and field.
    for (const base::Error& err : {base::ErrorOf(import->Execute(ctx, c.in)), base::ErrorOf(dry->Execute(ctx, c.in))}) {
      ASSERT_TRUE(err) << c.error;
      // Only the start is compared where the rest of the message depends on the reason the
      // workbook could not be opened.
      if (c.error.ends_with(": ")) {
        EXPECT_TRUE(err.Text().starts_with(c.error)) << err.Text();
      } else {
        EXPECT_EQ(err.Text(), c.error);
      }
      EXPECT_EQ(err.Code(), base::ErrorCode::kValidation) << c.error;
      EXPECT_EQ(err.Field(), c.field) << c.error;
    }
  }
  // A target year of 0 stands for the current year, and the year after the current one is still
  // accepted.
  EXPECT_EQ(*ResolveTargetYear(0, 2025), 2025);
  EXPECT_TRUE(ResolveTargetYear(2026, 2025));

  std::mt19937_64 rng(7);
  auto drawn = SampleIndices(rng, 12, 10);
  // Putting the drawn indices in a set drops repeats, so a size of 10 proves that the draw is
  // without repetition. Asking for more than there are, 10 out of 3, gives all 3.
  EXPECT_EQ(std::set<int>(drawn.begin(), drawn.end()).size(), 10u);
  EXPECT_TRUE(SampleIndices(rng, 0, 10).empty());
  EXPECT_EQ(SampleIndices(rng, 3, 10).size(), 3u);
}

// Collects the progress reports of one large import and checks the order of phases and how the
// counts advance within each.
TEST_F(ImportTest, TellsItsPhasesInOrderWithCountsThatMove) {
  // More payments than one write chunk, so the count moves while they are written.
  constexpr int kHouses = 450;
  std::vector<std::pair<std::string, std::string>> cells;
  for (int k = 0; k < kHouses; ++k) {
    const int row = 4 + 2 * k;
    cells.push_back({"B" + std::to_string(row), std::to_string(k + 1)});
    cells.push_back({"C" + std::to_string(row), "Dueño " + std::to_string(k + 1)});
    cells.push_back({"F" + std::to_string(row + 1), "120"});
  }
  std::vector<ImportProgress> told;
  ImportPaymentsInput in = Input(Workbook(cells));
  // The listener appends without a lock, so this test needs the import to make its progress calls
  // one at a time, even while several workers are creating payments.
  in.progress = [&told](const ImportProgress& p) { told.push_back(p); };
  auto result = import->Execute(ctx, in);
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->succeeded, kHouses);

  std::vector<std::string> phases;
  for (const auto& p : told) {
    const std::string name(ImportPhaseName(p.phase));
    // Consecutive reports of one phase collapse into one name. A return to an earlier phase would
    // add a further entry and fail the comparison.
    if (phases.empty() || phases.back() != name) phases.push_back(name);
  }
  EXPECT_EQ(phases, (std::vector<std::string>{"reading", "analysing", "writing", "verifying"}));
  std::map<ImportPhase, std::vector<ImportProgress>> by_phase;
  for (const auto& p : told) by_phase[p.phase].push_back(p);
  for (const auto& [phase, list] : by_phase) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_LE(list[i].done, list[i].total) << ImportPhaseName(phase);
      // Within a phase each report must be higher than the one before; a repeated or lower count
      // is an error, even when it arrives late from a worker.
      if (i > 0) {
        EXPECT_GT(list[i].done, list[i - 1].done) << ImportPhaseName(phase) << " moves on";
      }
    }
  }
  const auto& analysing = by_phase[ImportPhase::kAnalysing];
  EXPECT_EQ(analysing.front().done, 0);
  EXPECT_EQ(analysing.back().done, kHouses);
  EXPECT_EQ(analysing.back().total, kHouses);
  EXPECT_GT(analysing.size(), 10u) << "the rows are counted as they go";
  // Writing: the residences and residents, then every payment.
  const auto& writing = by_phase[ImportPhase::kWriting];
  EXPECT_EQ(writing.front().done, 0);
  // Each of the 450 houses accounts for three writes, its residence, its resident and its one
  // payment, so writing ends at 1350.
  EXPECT_EQ(writing.back().done, 3 * kHouses);
  EXPECT_EQ(writing.back().total, 3 * kHouses);
  // Residences and residents make up the first 900. A report strictly between 900 and 1350 proves
  // that the payments advance in parts instead of jumping to the end.
  EXPECT_TRUE(std::any_of(writing.begin(), writing.end(),
                          [](const ImportProgress& p) { return p.done > 2 * kHouses && p.done < 3 * kHouses; }))
      << "the payments are counted while they are written";

  // A listener that faults never stops the import.
  auto again = Input(Workbook({{"B4", "900"}, {"C4", "Otra"}, {"F5", "120"}}));
  // House 900 lies outside the 1 to 450 imported above, so the row is new. The exception from the
  // listener must be swallowed and the import finished as usual.
  again.progress = [](const ImportProgress&) { throw std::runtime_error("listener gone"); };
  auto second = import->Execute(ctx, again);
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_EQ(second->succeeded, 1);
}

// Neither file has a date above its amount, so the logged date must come from the tenant's due
// day. A due day of 40 is no day of any month and falls back to 5.
TEST_F(ImportTest, UsesTheCommunityDueDay) {
  tenants->Put(entity::ReconstructTenant(kTenant, "Los Almendros", 40, 3, "", ""));
  auto pipeline = import->RunImportPipeline(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"F5", "120"}})));
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline->due_day, 5);
  tenants->Put(entity::ReconstructTenant(kTenant, "Los Almendros", 31, 3, "", ""));
  pipeline = import->RunImportPipeline(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"G5", "120"}})));
  ASSERT_TRUE(pipeline);
  // A due day of 31 is accepted, but June has 30 days, so the date is held to the last day of the
  // month.
  EXPECT_EQ(pipeline->entities[0].payments_to_create[0].DateLogged(), base::FromCivil(2025, 6, 30));
}

// One workbook with many kinds of problem. Row 4 has bad contacts, dates and amounts, row 6
// repeats house 1, row 8 is a compound house, row 10 has a phone but no house, and row 12 is in
// order.
TEST_F(ImportTest, DryRunListsEveryIssueWithItsCode) {
  payments->Put(Stored("1", "2025-06", 12000, "pending"));
  auto result = dry->Execute(ctx, Input(Workbook({
                                            {"B4", "1"}, {"C4", "Ana"}, {"D4", "123"}, {"E4", "ana@"},
                                            {"F4", "transferencia"}, {"G4", "15/06/2025"}, {"M4", "25/12/2025"},
                                            {"F5", "500"}, {"G5", "120"}, {"H5", "abc"}, {"I5", "0"}, {"M5", "120"},
                                            {"B6", "1"}, {"C6", ""}, {"F7", "120"},
                                            {"B8", "1-2"}, {"C8", "X"},
                                            {"D10", "6000-0000"},
                                            {"P11", "Activo"},
                                            {"B12", "3"}, {"C12", "Eva"}, {"D12", "6000-0000"}, {"E12", "eva@example.com"},
                                        })));
  ASSERT_TRUE(result) << result.error().Text();
  // Joins sheet row and code, for example 4:FUTURE_DATE. The lists are compared in sequence, so
  // the order of the issues is part of what is tested: rows from top to bottom.
  auto codes = [](const std::vector<ValidationIssue>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(std::to_string(i.index) + ":" + i.code);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(codes(result->errors), (V{"4:INVALID_AMOUNT", "4:FUTURE_DATE", "6:DUPLICATE_HOUSE_ID",
                                      "6:MISSING_OWNER_NAME", "6:DUPLICATE_PAYMENT", "8:COMPOUND_HOUSE_ID",
                                      "10:INVALID_HOUSE_ID"}));
  EXPECT_EQ(codes(result->warnings),
            (V{"4:INVALID_EMAIL", "4:INVALID_PHONE", "4:AMBIGUOUS_DATE", "4:OVERSIZE_PAYMENT", "4:ALREADY_EXISTS",
               "4:PHONE_CLEARED", "4:EMAIL_CLEARED", "4:AMOUNT_UNREADABLE", "4:PAYMENT_SPLIT", "4:PAYMENT_STORED",
               "6:MISSING_EMAIL", "6:MISSING_PHONE", "6:DATE_DUE_DAY"}));
  // Messages count columns from 1, so column 8 is H, column 13 is M and column 6 is F, matching
  // the cell names in the arguments checked further down.
  EXPECT_EQ(result->errors[0].message, "column 8: invalid amount \"abc\"");
  EXPECT_EQ(result->errors[1].message, "column 13: payment date 2025-12-25 is in the future");
  EXPECT_EQ(result->errors[2].message, "house ID \"1\" appears more than once in this file");
  EXPECT_EQ(result->errors[4].message, "house \"1\" already has a payment recorded for 2025-05 in this file");
  EXPECT_EQ(result->errors[6].house_id, "");
  EXPECT_EQ(result->warnings[0].message, "invalid email format");
  EXPECT_EQ(result->warnings[1].message, "phone number must have at least 7 digits");
  EXPECT_EQ(result->warnings[2].message, "column 6: could not parse a date from \"transferencia\", using due-day fallback");
  EXPECT_EQ(result->warnings[3].message, "column 6: amount 500.00 exceeds the monthly fee");
  EXPECT_EQ(result->warnings[4].message, "a payment for 2025-06 already exists");
  // Each issue names its cell and what it holds; a date, the date used.
  auto args = [](const std::vector<ValidationIssue>& list) {
    std::vector<std::string> out;
    for (const auto& i : list) out.push_back(i.code + testsupport::NoteArgsLine(i.args));
    return out;
  };
  // Amount problems point to the lower row of the pair (H5, F7), while date, house and owner
  // problems point to the upper one (M4, B6, C6).
  EXPECT_EQ(args(result->errors),
            (V{"INVALID_AMOUNT cell=H5 value=abc", "FUTURE_DATE cell=M4 value=25/12/2025 date=2025-12-25",
               "DUPLICATE_HOUSE_ID cell=B6 value=1 row=4", "MISSING_OWNER_NAME cell=C6",
               "DUPLICATE_PAYMENT cell=F7 month=2025-05", "COMPOUND_HOUSE_ID cell=B8 value=1-2",
               "INVALID_HOUSE_ID cell=B10"}));
  // Three of these can be traced. The unreadable F4 falls back to due day 5, giving 2025-05-05.
  // The 500 in F5 is four fees of 120 and a rest of 20, hence a split with count 5. That split
  // runs from May over June, which is already stored.
  EXPECT_EQ(args(result->warnings),
            (V{"INVALID_EMAIL cell=E4 value=ana@", "INVALID_PHONE cell=D4 value=123",
               "AMBIGUOUS_DATE cell=F4 value=transferencia date=2025-05-05",
               "OVERSIZE_PAYMENT cell=F5 value=500 month=2025-05 amount=50000",
               "ALREADY_EXISTS cell=G5 month=2025-06",
               // What the import will say of row 4, beforehand.
               "PHONE_CLEARED cell=D4 value=123", "EMAIL_CLEARED cell=E4 value=ana@",
               "AMOUNT_UNREADABLE cell=H5 value=abc", "PAYMENT_SPLIT month=2025-05 count=5 amount=50000",
               "PAYMENT_STORED month=2025-06", "MISSING_EMAIL cell=E6", "MISSING_PHONE cell=D6",
               "DATE_DUE_DAY cell=F7 value=120 date=2025-05-05"}));
  EXPECT_EQ(result->preview.error_rows, 4);
  EXPECT_EQ(result->preview.total_rows, 4);
  EXPECT_EQ(result->preview.valid_rows, 1) << "row 4 is built but has errors: it counts among the rows with error";
  // Houses 1 and 3. Row 6 merges into house 1, and the rows with a compound or an empty house
  // create nothing.
  EXPECT_EQ(result->preview.residences_to_create, 2);
  EXPECT_EQ(result->preview.residences_to_update, 0);
  ASSERT_EQ(result->incomplete_houses.size(), 1u);
  // House 1 appears once although two rows name it. Both its contacts count as missing because the
  // values in row 4 are unusable and would be cleared.
  EXPECT_EQ(result->incomplete_houses[0].house_id, "1");
  EXPECT_EQ(result->incomplete_houses[0].missing_fields, (V{"email", "phone"}));
  EXPECT_EQ(result->incomplete_houses[0].impact, "No podrá recibir notificaciones ni ser contactado");
  EXPECT_EQ(result->preview.incomplete_house_count, 1);
  EXPECT_TRUE(payments->All().size() == 1u) << "the dry run writes nothing";
}

// Row 4 has an address without an @ sign, which is a warning and leaves the row valid. Row 6 has a
// future date and row 8 an unreadable amount, which are errors, so 3 rows split into 2 with errors
// and 1 valid.
TEST_F(ImportTest, DryRunCountsEachRowOnceAndAMisspeltEmailAsInvalid) {
  auto result = dry->Execute(ctx, Input(Workbook({
                                            {"B4", "1"}, {"C4", "Ana"}, {"D4", "6000-0000"}, {"E4", "ana.gmail.com"},
                                            {"F5", "120"},
                                            {"B6", "2"}, {"C6", "Luis"}, {"D6", "6000-0001"}, {"E6", "luis@example.com"},
                                            {"M6", "25/12/2025"}, {"M7", "120"},
                                            {"B8", "3"}, {"C8", "Eva"}, {"D8", "6000-0002"}, {"E8", "eva@example.com"},
                                            {"H9", "abc"}, {"I9", "120"},
                                        })));
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->preview.total_rows, 3);
  EXPECT_EQ(result->preview.error_rows, 2);
  EXPECT_EQ(result->preview.valid_rows, 1);
  std::vector<std::string> contact_warnings;
  for (const auto& w : result->warnings) {
    // Keeps only the contact warnings, so that others, such as those about dates, do not matter to
    // this test.
    if (w.code.find("EMAIL") != std::string::npos || w.code.find("PHONE") != std::string::npos) {
      contact_warnings.push_back(std::to_string(w.index) + ":" + w.code);
    }
  }
  EXPECT_EQ(contact_warnings, (std::vector<std::string>{"4:INVALID_EMAIL", "4:EMAIL_CLEARED"}));
  // The import clears what is not an address: the house will have no e-mail on file.
  ASSERT_EQ(result->incomplete_houses.size(), 1u);
  EXPECT_EQ(result->incomplete_houses[0].missing_fields, (std::vector<std::string>{"email"}));

  // The import reports it as an invalid e-mail, and never takes it for a phone.
  auto imported = import->Execute(ctx, Input(Workbook({{"B4", "1"}, {"C4", "Ana"}, {"E4", "ana.gmail.com"}, {"F5", "120"}})));
  ASSERT_TRUE(imported) << imported.error().Text();
  ASSERT_EQ(imported->items.size(), 1u);
  // The phone cell is left empty here, so a phone in the item could only have come from the
  // misplaced reading of the e-mail text.
  EXPECT_EQ(imported->items[0].phone, "");
  EXPECT_EQ(NoteLines(imported->items[0].notes), Lines{"EMAIL_CLEARED cell=E4 value=ana.gmail.com"});
}

// A header problem does not make the dry run fail: it returns a normal result whose single error
// describes the problem. The index is 0 because no house row is concerned, and the preview stays
// empty, with its target year still 0.
TEST_F(ImportTest, DryRunTurnsAHeaderProblemIntoItsOnlyIssue) {
  auto result = dry->Execute(ctx, Input(Workbook({{"B3", "CASA"}})));
  ASSERT_TRUE(result) << result.error().Text();
  ASSERT_EQ(result->errors.size(), 1u);
  EXPECT_EQ(result->errors[0].code, "MISSING_HEADERS");
  EXPECT_EQ(result->errors[0].index, 0);
  EXPECT_EQ(result->errors[0].message,
            "missing required column \"NO. DE CASA\" at position 2, got \"CASA\" (sheet \"Sheet1\")");
  EXPECT_EQ(testsupport::NoteArgsLine(result->errors[0].args), " cell=B3 value=CASA sheet=Sheet1 expected=NO. DE CASA");
  EXPECT_EQ(result->preview.target_year, 0);
  EXPECT_TRUE(result->warnings.empty());
  // With no header written and a lone text in B1, the sheet ends before the header row. That gives
  // another message, and its arguments name just the sheet because there is no cell to point to.
  auto short_sheet = dry->Execute(ctx, Input(Workbook({{"B1", "x"}}, false)));
  ASSERT_TRUE(short_sheet);
  EXPECT_EQ(short_sheet->errors[0].message, "sheet does not contain a valid header row (sheet \"Sheet1\")");
  EXPECT_EQ(testsupport::NoteArgsLine(short_sheet->errors[0].args), " sheet=Sheet1");
}

}  // namespace
}  // namespace tolvia::application::payment
