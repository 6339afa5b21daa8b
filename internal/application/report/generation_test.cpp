// The generation pipeline through the account statement: event order, validation,
// read failures, cancellation, faults and a reader that stops reading.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "internal/application/report/account_statement.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/text.hpp"

namespace tolvia::application::report {
namespace {

namespace ent = domain::entity;
using domain::vo::MoneyFromCents;

// Blocks until the queue is closed and emptied, which the runner guarantees on each path out of a
// task. On return the task has therefore finished, and a test may change its fakes again without
// racing the thread.
std::vector<GenerationEvent> Drain(const Generation& g) {
  std::vector<GenerationEvent> out;
  while (auto e = g.events->Receive()) out.push_back(*e);
  return out;
}

// One house, its tenant and one confirmed payment for 2025-01, all under tenant "t1". The
// repositories are shared pointers so that a test can still flip their failure switches after
// handing them to the use case.
struct Fixture {
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants = std::make_shared<testsupport::fake::TenantRepo>();
  Fixture() {
    residences->Put(*ent::NewResidence("t1", "A12", "Ana Pérez", "ana@example.com", MoneyFromCents(5000), ""));
    // The ampersand is there on purpose: the first test looks for its escaped form in the HTML.
    tenants->Put(ent::ReconstructTenant("t1", "Villa & Sol", 5, 3, "", ""));
    payments->Put(ent::ReconstructPayment("P1", "t1", "A12", MoneyFromCents(5000), "2025-01",
                                          base::FromCivil(2025, 1, 10), ent::kPaymentStatusConfirmed, "", "u"));
  }
  // The empty identifier makes the runner form one, and the period covers the twelve months of
  // 2025.
  AccountStatementInput Input() const { return {"", "t1", "A12", 1, 2025, 12, 2025}; }
};

TEST(GenerationTest, AccountStatementEventsInOrderWithOneIdentifier) {
  Fixture f;
  GenerateAccountStatement uc(f.residences, f.payments, f.tenants, nullptr, nullptr);
  auto g = uc.Execute(base::Background(), f.Input());
  ASSERT_TRUE(g);
  auto events = Drain(*g);
  ASSERT_EQ(events.size(), 4u);
  // Percentages must match exactly, so a new progress step in the account statement has to be
  // added here and to the expected size of 4.
  const std::pair<const char*, int> want[] = {{"started", 0}, {"generating", 20}, {"generating", 60}, {"ready", 100}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(events[i].status, want[i].first);
    EXPECT_EQ(events[i].percentage, want[i].second);
    EXPECT_EQ(events[i].generation_id, events[0].generation_id);
  }
  EXPECT_TRUE(events[0].generation_id.starts_with("ACC-"));
  EXPECT_EQ(events[3].file_name, "estado_cuenta_A12_2025-01_2025-12.xlsx");
  auto bytes = base::Base64Decode(events[3].file_base64);
  ASSERT_TRUE(bytes);
  // An .xlsx workbook is a ZIP archive, and those begin with the letters PK; this shows that real
  // file bytes survived the Base64 step.
  EXPECT_TRUE(bytes->starts_with("PK"));
  EXPECT_NE(events[3].email_html.find("Villa &amp; Sol"), std::string::npos);
}

TEST(GenerationTest, InvalidInputsGiveStartedThenTheRuleMessage) {
  Fixture f;
  GenerateAccountStatement uc(f.residences, f.payments, f.tenants, nullptr, nullptr);
  struct Case {
    AccountStatementInput in;
    const char* message;
  };
  // Each refused case breaks a single rule, so the expected message does not depend on the order
  // of the checks. The seventh has its months reversed within one year, the eighth has its years
  // reversed.
  const Case cases[] = {
      {{"G1", "", "A12", 1, 2025, 12, 2025}, "identificador de inquilino requerido"},
      {{"G1", "t1", "", 1, 2025, 12, 2025}, "identificador de residencia requerido"},
      {{"G1", "t1", "A12", 0, 2025, 12, 2025}, "el mes de inicio debe estar entre 1 y 12"},
      {{"G1", "t1", "A12", 1, 2025, 13, 2025}, "el mes final debe estar entre 1 y 12"},
      {{"G1", "t1", "A12", 1, 1999, 12, 2025}, "el año de inicio está fuera de rango"},
      {{"G1", "t1", "A12", 1, 2025, 12, 2101}, "el año final está fuera de rango"},
      {{"G1", "t1", "A12", 6, 2025, 5, 2025}, "la fecha de inicio debe ser anterior a la fecha final"},
      {{"G1", "t1", "A12", 1, 2026, 12, 2025}, "la fecha de inicio debe ser anterior a la fecha final"},
      {{"G1", "t1", "A12", 6, 2025, 6, 2025}, nullptr},  // one month is a valid period
  };
  for (const auto& c : cases) {
    // Execute still yields a generation for invalid input; the refusal arrives through the queue
    // as an event, which is why the result is dereferenced without a check.
    auto events = Drain(*uc.Execute(base::Background(), c.in));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().status, "started");
    EXPECT_EQ(events.front().generation_id, "G1");
    if (c.message == nullptr) {
      EXPECT_EQ(events.back().status, "ready");
    } else {
      // Exactly two events means that no progress was reported before the refusal.
      ASSERT_EQ(events.size(), 2u) << c.message;
      EXPECT_EQ(events.back().status, "error");
      EXPECT_EQ(events.back().error, c.message);
      EXPECT_EQ(events.back().percentage, 0);
    }
  }
  // This input type has no house field, so the overload for it must accept the request without
  // one; an empty error converts to false.
  DelinquencyReportInput no_house{"G2", "t1", 1, 2025, 12, 2025};
  EXPECT_FALSE(Validate(no_house));
}

TEST(GenerationTest, ReadFailuresAndMissingHouseEndWithTheirMessage) {
  Fixture f;
  GenerateAccountStatement uc(f.residences, f.payments, f.tenants, nullptr, nullptr);
  auto in = f.Input();
  in.house_id = "Z9";
  // A house that does not exist is refused before a generation starts.
  auto refused = uc.Execute(base::Background(), in);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Code(), base::ErrorCode::kNotFound);
  EXPECT_EQ(refused.error().Text(), "residencia no encontrada");

  // The house read before the start is the generation's: read once.
  const int lookups = f.residences->lookups;
  auto events = Drain(*uc.Execute(base::Background(), f.Input()));
  EXPECT_EQ(events.back().status, "ready");
  EXPECT_EQ(f.residences->lookups, lookups + 1);

  // When that read fails, the generation starts, reads again and reports it.
  f.residences->fail_reads = true;
  auto started = uc.Execute(base::Background(), f.Input());
  ASSERT_TRUE(started) << started.error().Text();
  events = Drain(*started);
  EXPECT_EQ(events.back().error, "error al obtener residencia: residence get failed: store down");
  f.residences->fail_reads = false;

  // The 20 event comes before the payment read and the 60 event after it, so a failing read leaves
  // three events: started, 20 and the error.
  f.payments->fail_reads = true;
  events = Drain(*uc.Execute(base::Background(), f.Input()));
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].percentage, 20);
  EXPECT_EQ(events.back().error, "error al obtener pagos: payment list failed: store down");

  // The payment store is still failing here too. Getting the tenant's message shows that the
  // tenant failure is reported ahead of the payment one.
  f.tenants->fail_reads = true;
  events = Drain(*uc.Execute(base::Background(), f.Input()));
  EXPECT_EQ(events.back().error, "error al obtener información de la barriada: tenant get failed: store down");
}

// A payment store that throws, or that cancels the generation while its read runs.
class OddPayments final : public testsupport::fake::PaymentRepo {
 public:
  // Runs on the generation's thread at the start of each payment read. It must be set before
  // Execute, because calling an empty std::function throws.
  std::function<void(const base::Context&)> during;
  base::Result<std::vector<ent::Payment>> FindByResidenceAndDateRange(const base::Context& ctx, std::string_view t,
                                                                     std::string_view h, std::string_view a,
                                                                     std::string_view b) override {
    during(ctx);
    return PaymentRepo::FindByResidenceAndDateRange(ctx, t, h, a, b);
  }
};

TEST(GenerationTest, FaultBecomesInternalErrorAndCancellationIsReported) {
  Fixture f;
  auto odd = std::make_shared<OddPayments>();
  // The exception leaves the task and is caught in the runner, which puts "error interno: " before
  // its text and sends it as the last event.
  odd->during = [](const base::Context&) { throw std::runtime_error("builder exploded"); };
  GenerateAccountStatement uc(f.residences, odd, f.tenants, nullptr, nullptr);
  auto events = Drain(*uc.Execute(base::Background(), f.Input()));
  EXPECT_EQ(events.back().status, "error");
  EXPECT_EQ(events.back().error, "error interno: builder exploded");

  // Cancelled during the read that precedes the 60 event: "generación cancelada" follows it.
  auto [parent, cancel_parent] = base::WithCancel(base::Background());
  // Cancelling the parent also ends the context derived from it for the generation. The read then
  // goes on normally, and the last two events still arrive because the queue of 10 has room, which
  // Send tries before it looks at the context.
  odd->during = [cancel = cancel_parent](const base::Context&) { cancel(); };
  events = Drain(*uc.Execute(parent, f.Input()));
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2].percentage, 60);
  EXPECT_EQ(events[3].error, "generación cancelada");
}

TEST(GenerationTest, AStoreThatWasNeverBuiltIsAnInternalError) {
  GenerateAccountStatement uc(nullptr, nullptr, nullptr, nullptr, nullptr);
  // The null stores must not bring down the process: the failure surfaces inside the task, after
  // "started", and takes the same path as other faults.
  auto events = Drain(*uc.Execute(base::Background(), {"G", "t1", "A12", 1, 2025, 12, 2025}));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back().error, "error interno: data store not configured");
}

TEST(GenerationTest, AFullQueueWaitsUntilTheContextEndsThenDropsTheEvent) {
  auto queue = std::make_shared<EventQueue>(kEventQueueSize);
  auto [ctx, cancel] = base::WithCancel(base::Background());
  GenerationSink sink(queue, ctx, "G");
  // Ending the context before anything is sent separates the two conditions: an ended context
  // alone does not stop an event, only an ended context together with a full queue does.
  cancel();
  for (int i = 0; i < 10; ++i) sink.Progress(i);  // room: sent at once even after the end
  EXPECT_EQ(queue->Size(), 10u);
  // The eleventh event finds all 10 places taken and nothing left to wait for, so it is thrown
  // away and the size stays at 10.
  EXPECT_THROW(sink.Progress(11), GenerationSink::Dropped);
  EXPECT_EQ(queue->Size(), 10u);

  auto [live, stop] = base::WithCancel(base::Background());
  GenerationSink waiting(queue, live, "G");
  // Takes one event after a pause, long enough for the send below to normally find the queue full
  // first. The thread is joined when the test's scope ends.
  std::jthread reader([q = queue] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    q->Receive();
  });
  waiting.Progress(12);  // waits for the freed place
  // One event out and one in: 10 - 1 + 1 = 10. A dropped event would have thrown instead, since
  // the live context never ended during the wait.
  EXPECT_EQ(queue->Size(), 10u);
  stop();
}

TEST(GenerationTest, AReadyReportIsHeldForItsCommunityAndStaffUntilTheNextOfItsKind) {
  ReadyReports held;
  // The defaults describe the owner used in most checks, so a call names only the identifier; the
  // file name and HTML are built from it to tell reports apart.
  auto report = [](const char* id, const char* tenant = "t1", const char* staff = "ana@example.com") {
    return ReadyReport{id, tenant, staff, "eGxzeA==", std::string(id) + ".xlsx", "<p>" + std::string(id) + "</p>", ""};
  };
  // Started comes first for both kinds, since Ready ignores a generation that was not announced.
  held.Started("report", "REP-1");
  held.Started("income", "INC-1");
  held.Ready("report", report("REP-1"));
  held.Ready("income", report("INC-1"));
  ASSERT_TRUE(held.Find("REP-1", "t1", "ana@example.com"));
  EXPECT_EQ(held.Find("REP-1", "t1", "ana@example.com")->email_html, "<p>REP-1</p>");
  EXPECT_FALSE(held.Find("REP-1", "t2", "ana@example.com")) << "another community";
  EXPECT_FALSE(held.Find("REP-1", "t1", "luis@example.com")) << "another staff member";
  EXPECT_FALSE(held.Find("REP-9", "t1", "ana@example.com"));

  // The next generation of the kind takes the place at its start; the other kinds keep theirs.
  held.Started("report", "REP-2");
  // REP-1 is gone as soon as REP-2 starts, although REP-2 has no report yet; in between, the kind
  // holds nothing.
  EXPECT_FALSE(held.Find("REP-1", "t1", "ana@example.com"));
  EXPECT_TRUE(held.Find("INC-1", "t1", "ana@example.com"));
  // A late report of an earlier generation is not what the card follows.
  held.Ready("report", report("REP-1"));
  // The slot's latest is REP-2 by now, so the late REP-1 was discarded and the slot stayed empty
  // for the report that follows.
  EXPECT_FALSE(held.Find("REP-1", "t1", "ana@example.com"));
  held.Ready("report", report("REP-2"));
  EXPECT_TRUE(held.Find("REP-2", "t1", "ana@example.com"));
  // A report for a kind that never started is not held.
  held.Ready("account", report("ACC-1"));
  // Ready looks the kind up without creating a slot, so "account" remains unknown and there is
  // nothing to find.
  EXPECT_FALSE(held.Find("ACC-1", "t1", "ana@example.com"));
}

}  // namespace
}  // namespace tolvia::application::report
