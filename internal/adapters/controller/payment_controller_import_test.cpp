/*
 * Checks the yearly import from the controller's side: time-outs, access, progress events,
 * decoding of the workbook and the shape of the JSON answers. The real import is replaced by a
 * recorder that keeps the context and input it was given, while the dry run uses the actual
 * pipeline over fake repositories and a fixed clock. Requests go in as JSON text, so the wrappers
 * and the request parsing are exercised too. An empty tenant in the recorder is the sign that an
 * import never ran.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/dto/import_dto.hpp"
#include "internal/adapters/mapper/import_mapper.hpp"
#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/xlsx/writer.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
namespace entity = domain::entity;
namespace payment = application::payment;
using base::Json;

// The access wrapper: admits as the community's administrator with the token
// "tok", or refuses with "forbidden".
std::shared_ptr<testsupport::fake::MemberWrapper> Admit(bool admit) {
  // The tenant "t-1" and the email return in later expectations, as the input's tenant and
  // creator.
  auto w = testsupport::fake::AdmitAs(*entity::NewStaff("t-1", "Admin", "admin@example.com", entity::kStaffRoleAdmin));
  w->token = "tok";
  w->refuse = !admit;
  return w;
}

// Records the context and input the import ran with.
class RecordingImport final : public payment::ImportPaymentsUseCase {
 public:
  // Stores what it was called with and answers a fixed batch, so the tests can examine both the
  // way in and the way out.
  base::Result<payment::BatchResult> Execute(const base::Context& ctx, const payment::ImportPaymentsInput& in) override {
    deadline = ctx.Deadline();
    token = ctx.StringValue(cognito::kTokenKey);
    input = in;
    // The callback is empty when the page gave no usable name, and calling an empty std::function
    // would throw.
    if (in.progress) {
      for (const auto& p : tell) in.progress(p);
    }
    payment::BatchResult r;
    r.total = 1;
    r.succeeded = 1;
    namespace note = payment::note;
    // A row that went through but carries two notes, each filling different fields; this shows
    // that unused fields are dropped from the JSON.
    r.items.push_back({4, "", "A1", "Ana", "", "", "", false,
                       {},
                       {{note::kPaymentSplit, {.month = "2025-05", .count = 3, .amount_cents = 36000}},
                        {note::kDateDefaulted, {.cell = "F4", .value = "pagado", .date = "2025-05-05"}}}});
    // A failed row, with an error text and an error note but no resident name and no notes.
    r.items.push_back({6, "batch write failed", "B2", "", "", "", "", false, {note::kWriteFailed, {}}, {}});
    r.created_by = in.created_by;
    return r;
  }
  std::optional<base::Context::Clock::time_point> deadline;
  std::string token;
  payment::ImportPaymentsInput input;
  // What the import tells while it runs.
  std::vector<payment::ImportProgress> tell;
};

class ScopedEnv {
 public:
  // A null value removes the variable, which is how the "unset" case is produced. The name is kept
  // as a bare pointer, so it has to outlive the object; the tests pass literals.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Leaves the variable unset whatever it held before, so the next test starts from the default.
  ~ScopedEnv() { unsetenv(name_); }

 private:
  const char* name_;
};

// Builds a small workbook with its headings in row 3 and one house, "1" with resident Ana, in row
// 4. Phone and email are left blank on purpose, and the only amount, 120, stands under MAYO in row
// 5. The dry-run test counts on exactly this: one payment, one incomplete house and a warning at
// E4.
std::string Workbook() {
  xlsx::SheetWriter w;
  const char* header[][2] = {{"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},    {"D3", "CELULAR"},   {"E3", "CORREO"},
                             {"F3", "MAYO"},        {"G3", "JUNIO"},     {"H3", "JULIO"},     {"I3", "AGOSTO"},
                             {"J3", "SEPTIEMBRE"},  {"K3", "OCTUBRE"},   {"L3", "NOVIEMBRE"}, {"M3", "DICIEMBRE"},
                             {"P3", "ESTADO"},      {"B4", "1"},         {"C4", "Ana"},       {"F5", "120"}};
  for (auto& h : header) (void)w.SetCellText(h[0], h[1]);
  return base::Base64Encode(*w.WriteToBuffer());
}

TEST(ImportTimeout, ComesFromTheSettingAndTheRequest) {
  struct Case {
    const char* setting;
    // The cases cover the fallback (unset, empty, text, zero, negative, trailing letter), the cap
    // (600 becomes 300) and a usable value (90).
    int seconds;
  } cases[] = {{nullptr, 120}, {"", 120}, {"abc", 120}, {"0", 120}, {"-5", 120}, {"600", 300}, {"90", 90}, {"9x", 120}};
  for (const auto& c : cases) {
    // Declared inside the loop so that each setting is removed before the next case begins.
    ScopedEnv env("IMPORT_TIMEOUT_SECONDS", c.setting);
    EXPECT_EQ(ImportDefaultTimeoutSeconds(), c.seconds) << (c.setting ? c.setting : "unset");
  }
  // The second argument varies between 120 and 90 to show that the fallback is the value passed in
  // and not a fixed number.
  EXPECT_EQ(ImportRequestTimeoutSeconds(0, 120), 120);
  EXPECT_EQ(ImportRequestTimeoutSeconds(-3, 90), 90);
  EXPECT_EQ(ImportRequestTimeoutSeconds(1000, 120), 300);
  EXPECT_EQ(ImportRequestTimeoutSeconds(45, 120), 45);
}

// Gives each test a fresh controller whose import is the recorder and whose dry run is real. The
// clock stands at 20 December 2025, so results that depend on today's date do not change over
// time.
class ImportControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PaymentUseCases uc;
    uc.import.import_payments = recorder_;
    uc.import.validate_import = payment::NewValidateImport(
        payment::NewImportPipeline(payments_, residences_, nullptr, nullptr,
                                   testsupport::fake::NewFixedClock(2025, 12, 20)));
    // The import gets its own wrapper, separate from the one passed to the constructor, so the
    // call counters tell which of the two was asked.
    uc.import.admin_auth = admin_;
    controller_ = NewPaymentController(uc, staff_);
  }
  std::shared_ptr<testsupport::fake::MemberWrapper> admin_ = Admit(true);
  std::shared_ptr<testsupport::fake::MemberWrapper> staff_ = Admit(true);
  std::shared_ptr<RecordingImport> recorder_ = std::make_shared<RecordingImport>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<PaymentController> controller_;
};

TEST_F(ImportControllerTest, ImportRunsUnderTheRequestsTimeOutWithTheCallersValues) {
  // 90 differs from both the built-in 120 and the request's 45, so a deadline shows where it came
  // from.
  ScopedEnv env("IMPORT_TIMEOUT_SECONDS", "90");
  // The time out counts from the moment the call began, which lies between two readings.
  auto started = base::Context::Clock::now();
  // The recorder does not read the workbook, so any valid base64 will do. The split month 13 is
  // out of range on purpose.
  auto got = controller_->ImportPayments(
      Json{{"fileBase64", "eA=="}, {"defaultMonthlyFeeCents", 12000}, {"splitStartMonth", 13}, {"timeoutSeconds", 45}}
          .dump());
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_TRUE(recorder_->deadline);
  // The deadline must lie between the start plus 45 s and the present plus 45 s. The default of 90
  // s would break the upper bound, as long as the call itself is quick.
  EXPECT_GE(*recorder_->deadline, started + std::chrono::seconds(45));
  EXPECT_LE(*recorder_->deadline, base::Context::Clock::now() + std::chrono::seconds(45));
  // The import ran in a context not derived from the call's, so the token is there only because it
  // was copied over.
  EXPECT_EQ(recorder_->token, "tok");
  EXPECT_EQ(recorder_->input.created_by, "admin@example.com");
  EXPECT_EQ(recorder_->input.tenant_id, "t-1");
  // The 13 sent above was replaced by January.
  EXPECT_EQ(recorder_->input.split_start_month, 1);
  EXPECT_EQ((*got)["createdBy"], "admin@example.com");
  // The notes travel as codes with the values they name, each left out when empty.
  EXPECT_EQ((*got)["items"][0],
            (Json{{"index", 4},
                  {"houseId", "A1"},
                  {"residentName", "Ana"},
                  {"notes", Json::array({Json{{"code", "PAYMENT_SPLIT"}, {"month", "2025-05"}, {"count", 3},
                                              {"amountCents", 36000}},
                                         Json{{"code", "AMBIGUOUS_DATE"}, {"cell", "F4"}, {"value", "pagado"},
                                              {"date", "2025-05-05"}}})}}));
  EXPECT_EQ((*got)["items"][1], (Json{{"index", 6},
                                      {"error", "batch write failed"},
                                      {"houseId", "B2"},
                                      {"errorNote", Json{{"code", "WRITE_FAILED"}}}}));
  // Counters and sections the batch did not fill are left out of the answer, not sent as zero or
  // null.
  EXPECT_FALSE(got->contains("residenceCount"));
  EXPECT_FALSE(got->contains("verification"));
  EXPECT_FALSE(got->contains("skipped"));

  // Without a time-out in the request, the setting's 90 s applies. The start is read again because
  // the lower bound has to belong to this second call.
  started = base::Context::Clock::now();
  ASSERT_TRUE(controller_->ImportPayments(Json{{"fileBase64", "eA=="}}.dump()));
  EXPECT_GE(*recorder_->deadline, started + std::chrono::seconds(90));
  EXPECT_LE(*recorder_->deadline, base::Context::Clock::now() + std::chrono::seconds(90));
}

// Calls the mapper directly, without a controller, since only the shape of the answer is in
// question.
TEST(ImportResponse, AnUnconfirmedRowAndTheUnconfirmedCountsTravelOnlyWhenThereAreAny) {
  payment::BatchResult r;
  r.total = 2;
  r.succeeded = 1;
  r.unconfirmed = 1;
  r.payment_count = 8;
  r.unconfirmed_payment_count = 8;
  r.items.push_back({4, "", "A1", "Ana", "", "", ""});
  // The eighth value marks the row as unconfirmed; the row before it leaves that at its default,
  // and its JSON has no status.
  r.items.push_back({6, "", "A2", "Beto", "", "", "", true, {}, {{payment::note::kPaymentUnconfirmed, {.month = "2025-05"}}}});
  const Json got = mapper::ToImportPaymentsResponse(r);
  EXPECT_EQ(got["unconfirmed"], 1);
  EXPECT_EQ(got["unconfirmedPaymentCount"], 8);
  EXPECT_EQ(got["items"][0], (Json{{"index", 4}, {"houseId", "A1"}, {"residentName", "Ana"}}));
  EXPECT_EQ(got["items"][1], (Json{{"index", 6},
                                   {"houseId", "A2"},
                                   {"residentName", "Beto"},
                                   {"status", "unconfirmed"},
                                   {"notes", Json::array({Json{{"code", "PAYMENT_UNCONFIRMED"}, {"month", "2025-05"}}})}}));

  // The same batch with its counts at zero and the mark removed. The keys must disappear entirely,
  // which rules out an answer that always sends them.
  r.unconfirmed = 0;
  r.unconfirmed_payment_count = 0;
  r.items.back().unconfirmed = false;
  const Json plain = mapper::ToImportPaymentsResponse(r);
  EXPECT_FALSE(plain.contains("unconfirmed"));
  EXPECT_FALSE(plain.contains("unconfirmedPaymentCount"));
  EXPECT_FALSE(plain["items"][1].contains("status"));
}

TEST_F(ImportControllerTest, ImportTellsItsProgressUnderThePagesNameOnly) {
  auto runtime = std::make_shared<testsupport::fake::Runtime>();
  // The events leave through the runtime held in the controller's shell context, so it has to be
  // set before the import is called.
  controller_->SetShellContext(shell::WithRuntime(base::Background(), runtime));
  using payment::ImportPhase;
  // Each entry holds a phase, the amount done and the total. Reading and verifying have 0 of 0,
  // which must still be told as an event.
  recorder_->tell = {{ImportPhase::kReading, 0, 0}, {ImportPhase::kAnalysing, 400, 400},
                     {ImportPhase::kWriting, 120, 400}, {ImportPhase::kVerifying, 0, 0}};
  ASSERT_TRUE(controller_->ImportPayments(
      Json{{"fileBase64", "eA=="}, {"defaultMonthlyFeeCents", 12000}, {"progressId", "imp-1a_B"}}.dump()));
  const auto events = runtime->All();
  // ASSERT and not EXPECT, because the checks below index the four events directly.
  ASSERT_EQ(events.size(), 4u);
  for (const auto& [name, payload] : events) EXPECT_EQ(name, "import:progress");
  EXPECT_EQ(events[0].second,
            (Json{{"progressId", "imp-1a_B"}, {"phase", "reading"}, {"completed", 0}, {"total", 0}}));
  EXPECT_EQ(events[1].second["phase"], "analysing");
  EXPECT_EQ(events[2].second,
            (Json{{"progressId", "imp-1a_B"}, {"phase", "writing"}, {"completed", 120}, {"total", 400}}));
  EXPECT_EQ(events[3].second["phase"], "verifying");

  // Without a name, or with one the page could not have made, nothing is told.
  for (const Json& id : {Json(nullptr), Json(""), Json("a b"), Json("<x>"), Json(std::string(65, 'a'))}) {
    // Drops the events of the previous round, so the emptiness check concerns this request alone.
    runtime->Clear();
    Json request{{"fileBase64", "eA=="}, {"defaultMonthlyFeeCents", 12000}};
    if (!id.is_null()) request["progressId"] = id;
    ASSERT_TRUE(controller_->ImportPayments(request.dump()));
    // Checked as well as the events: the callback itself must be absent, not merely silent.
    EXPECT_FALSE(recorder_->input.progress) << id.dump();
    EXPECT_TRUE(runtime->All().empty()) << id.dump();
  }
}

TEST_F(ImportControllerTest, ImportAndDryRunAreForAdministratorsOnly) {
  ASSERT_TRUE(controller_->ValidatePaymentsImport(Json{{"fileBase64", Workbook()}, {"defaultMonthlyFeeCents", 12000}}.dump()));
  // The dry run asked the administrators' wrapper once, and the next line shows that the staff
  // wrapper was not asked at all.
  EXPECT_EQ(admin_->calls, 1);
  EXPECT_EQ(staff_->calls, 0) << "the staff wrapper, which admits treasurers, is not the import's";

  PaymentUseCases uc;
  // The shared recorder is reused so that the last check can tell whether the import was reached.
  uc.import.import_payments = recorder_;
  uc.import.admin_auth = Admit(false);
  auto refused = NewPaymentController(uc, staff_);
  EXPECT_EQ(refused->ImportPayments(Json{{"fileBase64", "x"}}.dump()).error().Text(), "forbidden");
  // This controller has no dry-run use case, yet the answer is "forbidden" and not the
  // not-configured error: access is decided before the use case is looked up.
  EXPECT_EQ(refused->ValidatePaymentsImport("{}").error().Text(), "forbidden");
  EXPECT_TRUE(recorder_->input.tenant_id.empty()) << "the import did not run";
}

TEST_F(ImportControllerTest, DryRunAnswersEveryListAndCounter) {
  auto got = controller_->ValidatePaymentsImport(
      Json{{"fileBase64", Workbook()}, {"defaultMonthlyFeeCents", 12000}, {"targetYear", 2025}}.dump());
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_TRUE((*got)["errors"].is_array());
  // The 120 in the sheet equals one monthly fee of 12000 cents, so a single payment is expected.
  EXPECT_EQ((*got)["preview"]["paymentsToCreate"], 1);
  EXPECT_EQ((*got)["preview"]["targetYear"], 2025);
  EXPECT_EQ((*got)["preview"]["incompleteHouseCount"], 1);
  // Ana's row has neither email nor phone, and the order of the two names is part of the
  // comparison.
  EXPECT_EQ((*got)["incompleteHouses"][0]["missingFields"], (Json{"email", "phone"}));
  // The index is the row in the sheet, 4, and the cell is where the missing email belongs, under
  // the heading CORREO in column E.
  EXPECT_EQ((*got)["warnings"][0], (Json{{"index", 4},
                                         {"houseId", "1"},
                                         {"code", "MISSING_EMAIL"},
                                         {"message", "no email on file"},
                                         {"cell", "E4"}}));

  auto no_fee = controller_->ValidatePaymentsImport(Json{{"fileBase64", Workbook()}}.dump());
  // The fee is left out of the request, and the dry run refuses that instead of calculating with
  // zero.
  ASSERT_FALSE(no_fee);
  EXPECT_EQ(no_fee.error().Text(), "default monthly fee must be greater than zero");
  // The interface words the refusal by its field.
  EXPECT_EQ(no_fee.error().Code(), base::ErrorCode::kValidation);
  EXPECT_EQ(no_fee.error().Field(), "defaultMonthlyFeeCents");
  // A number in place of the base64 text is refused as well.
  EXPECT_FALSE(controller_->ValidatePaymentsImport(Json{{"fileBase64", 5}}.dump()));
}

// The workbook is decoded with the request: the import receives its bytes,
// and a text that is not a workbook's base64 is refused with the import's own
// texts before the import runs.
TEST_F(ImportControllerTest, TheRequestDecodesTheWorkbook) {
  const std::string file = Workbook();
  // The reference for the decoding checks: the same bytes the workbook was encoded from.
  const std::string bytes = *base::Base64Decode(file);
  struct Case {
    std::string name;
    std::string file_base64;
    std::string want_bytes;  // when decoded
    std::string want_error;  // the refusal's text, or its start after "decode"
    std::string want_field = {};  // the validation field the interface words it by
  };
  // The two long texts sit on either side of the size limit. Neither length is a multiple of four,
  // so both are also bad base64; the longer one must still be refused for its size, which shows
  // that size is checked before decoding. The absent workbook is no error at this level and
  // decodes to no bytes.
  const std::vector<Case> cases = {
      {"plain", file, bytes, ""},
      {"data URL with spaces", "data:application/octet-stream;base64, " + file + "\n", bytes, ""},
      {"absent", "", "", ""},
      {"not base64", "@@@", "", "decode base64 payload: ", "fileBase64"},
      {"bad length", "x", "", "decode base64 payload: ", "fileBase64"},
      {"just over 10 MB", std::string(13981015, 'A'), "", "file size exceeds 10MB limit", "fileSize"},
      {"at the limit, bad length", std::string(13981014, 'A'), "", "decode base64 payload: ", "fileBase64"},
  };
  for (const Case& c : cases) {
    auto got = dto::WorkbookBytes(c.file_base64);
    if (c.want_error.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Text();
      // Compared inside EXPECT_TRUE so that a mismatch prints the case's name and not the raw
      // workbook.
      EXPECT_TRUE(*got == c.want_bytes) << c.name;
    } else {
      ASSERT_FALSE(got) << c.name;
      // Only the start is compared, since the decoder's own words follow the prefix.
      EXPECT_TRUE(got.error().Text().starts_with(c.want_error)) << c.name << ": " << got.error().Text();
      EXPECT_EQ(got.error().Code(), base::ErrorCode::kValidation) << c.name;
      EXPECT_EQ(got.error().Field(), c.want_field) << c.name;
    }
  }
  // Just under 10 MB of bytes is not refused for its size.
  auto at_limit = dto::WorkbookBytes(std::string(13981012, 'A'));
  // 13981012 is a multiple of four, and 13981012 / 4 * 3 gives 10485759 bytes, one short of 10 *
  // 1024 * 1024.
  ASSERT_TRUE(at_limit) << at_limit.error().Text();
  EXPECT_LE(at_limit->size(), payment::kMaxImportFileBytes);

  // Clears the recorder so that the empty tenant checked below can only mean that this import was
  // not run.
  recorder_->input = {};
  auto refused = controller_->ImportPayments(Json{{"fileBase64", "@@@"}}.dump());
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Text().starts_with("decode base64 payload: ")) << refused.error().Text();
  EXPECT_TRUE(recorder_->input.tenant_id.empty()) << "the import did not run";
  // The dry run decodes by the same rules, so an oversized file gets the same text there.
  EXPECT_EQ(controller_->ValidatePaymentsImport(Json{{"fileBase64", std::string(13981015, 'A')}}.dump()).error().Text(),
            "file size exceeds 10MB limit");

  // The counterpart of the refusals above: a good workbook passes through the controller and
  // reaches the import byte for byte.
  ASSERT_TRUE(controller_->ImportPayments(Json{{"fileBase64", file}}.dump()));
  EXPECT_TRUE(recorder_->input.file_bytes == bytes) << "the import receives the workbook's bytes";
}

TEST_F(ImportControllerTest, TemplateNeedsNoSignIn) {
  PaymentUseCases none;
  // Built with no use cases and no access wrapper, so the download can succeed only if it depends
  // on neither.
  auto bare = NewPaymentController(none, nullptr);
  auto got = bare->DownloadImportTemplate("{}");
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ((*got)["fileName"], "plantilla_importacion.xlsx");
  auto bytes = base::Base64Decode((*got)["fileBase64"].get<std::string>());
  ASSERT_TRUE(bytes);
  // Feeds the template to the import's own reader. This ties the two together: if the template's
  // layout or the reader's expectations change alone, the test fails.
  auto sheet = payment::ReadImportRows(*bytes, 12000, 5, 1, 2025);
  ASSERT_TRUE(sheet) << sheet.error().Text();
  // The template contains one row that the reader accepts.
  EXPECT_EQ(sheet->rows.size(), 1u);
}

}  // namespace
}  // namespace tolvia::adapters::controller
