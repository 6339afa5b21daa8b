/*
 * Drives a batch from request to last record against fakes for the repositories, renderer and
 * sender, then checks what was reported against what was handed over. The fixture stocks one
 * community with 25 houses; a test adjusts the request, calls Execute and drains the progress
 * queue, which blocks until the background batch closes it. The last record carries the final
 * counts, and the mails, manager and captured log are then compared with it. The sender is shared
 * with the batch's worker threads, so its lists are read under its mutex. The last tests cover the
 * subject, status text and batch ID functions on their own.
 */
#include "internal/application/communication/send_communication.hpp"

#include <gtest/gtest.h>

#include <functional>

#include <atomic>
#include <set>
#include <stdexcept>

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/application/ports/template_renderer.hpp"
#include "internal/base/log.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/sender.hpp"
#include "internal/testsupport/fake/template_renderer.hpp"
#include "internal/testsupport/fake/template_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::application::communication {
namespace {

namespace entity = domain::entity;
using namespace std::chrono_literals;

// Holds the fakes and a use case wired to them. GoogleTest builds a fresh fixture for each test,
// so batch IDs, sent mails and lookup counters start anew and "COMM-1" can be used again in the
// next test.
class SendCommunicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tenants_->Put(entity::ReconstructTenant("t1", "Villa Sol", 5, 3, "", ""));
    for (int i = 1; i <= 25; ++i) {
      const std::string house = "H" + std::to_string(i);
      domain::vo::Email email;
      if (i != 7) email = *domain::vo::NewEmail("owner" + std::to_string(i) + "@example.com");
      residences_->Put(entity::ReconstructResidence("t1", house, "Dueño " + std::to_string(i), email, {},
                                                    domain::vo::MoneyFromCents(5000), entity::kResidenceStatusActive,
                                                    "x"));
    }
    registry_->Register(sender_);
    // The dependencies are given by position, in the order the struct declares them. The last one
    // shortens the ticker from two seconds to 20 ms, so the number of "sending" records varies
    // with timing and tests can only set a lower bound on it.
    use_case_ = NewSendCommunication({registry_, renderer_, manager_,
                                      NewVariableResolver(residences_, tenants_, payments_, clock_), templates_,
                                      20ms});
  }

  // Index counts from 0 and houses from 1, so index 6 is H7. Addresses and owner names stay empty,
  // which makes the use case complete them from the residences. WorkerCount stays 0, meaning the
  // default of five workers, unless a test sets it.
  SendCommInput Input(int houses) {
    SendCommInput in;
    in.BatchID = "COMM-1";
    in.TenantID = "t1";
    in.Channel = "email";
    in.Subject = "Aviso {{houseID}} de {{tenantName}}";
    in.BodyMD = "Hola {{ownerName}}, debes {{amount}}.";
    for (int i = 0; i < houses; ++i) in.Recipients.push_back({i, "H" + std::to_string(i + 1), "", ""});
    return in;
  }

  // Returns only once the queue is closed and emptied, so a batch that never closed its queue
  // would hang the test. Checks made afterwards on the manager or the log need the batch to have
  // updated both before closing.
  static std::vector<SendProgress> Drain(const std::shared_ptr<ProgressQueue>& q) {
    std::vector<SendProgress> out;
    while (auto p = q->Receive()) out.push_back(std::move(*p));
    return out;
  }

  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  std::shared_ptr<testsupport::fake::CommunicationTemplateRepo> templates_ =
      std::make_shared<testsupport::fake::CommunicationTemplateRepo>();
  // A fixed date keeps values that depend on the clock the same on every run.
  std::shared_ptr<testsupport::fake::FixedClock> clock_ = testsupport::fake::NewFixedClock(2025, 3, 10);
  // Built without takes_groups, so messages reach it one at a time. The tests about groups build
  // their own sender, registry and use case.
  std::shared_ptr<testsupport::fake::Sender> sender_ = std::make_shared<testsupport::fake::Sender>();
  // Fills the body the way the subject is filled; "FAIL" in a body fails.
  std::shared_ptr<testsupport::fake::TemplateRenderer> renderer_ =
      std::make_shared<testsupport::fake::TemplateRenderer>(RenderSubject);
  std::shared_ptr<ports::SenderRegistry> registry_ = ports::NewSenderRegistry();
  std::shared_ptr<BatchManager> manager_ = std::make_shared<BatchManager>();
  // Declared last and therefore destroyed first: its destructor cancels running batches and waits
  // for their tasks before the fixture lets go of the fakes.
  std::shared_ptr<SendCommunication> use_case_;
};

// Both refusals come back as the error of Execute itself, not as a "failed" record on a queue. The
// manager answers (0, 0) for an ID it does not hold, which shows that the checks come before the
// batch is registered.
TEST_F(SendCommunicationTest, RefusesARequestWithoutRecipientsOrSender) {
  auto in = Input(0);
  auto empty = use_case_->Execute(base::Background(), in);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "send communication: at least one recipient is required");
  in = Input(1);
  in.Channel = "sms";
  auto no_sender = use_case_->Execute(base::Background(), in);
  ASSERT_FALSE(no_sender);
  EXPECT_EQ(no_sender.error().Text(), "send communication: no sender registered for channel: sms");
  EXPECT_EQ(manager_->Stats("COMM-1"), std::make_pair(0, 0)) << "nothing is registered";
}

// Covers the whole road with five workers. Of 25 recipients, H7 fails for want of an address and
// 24 are sent; the records must open with "accepted" and close with "completed".
TEST_F(SendCommunicationTest, SendsOneFilledMailPerHouseAndReportsTheHouseWithoutEmail) {
  auto q = use_case_->Execute(base::Background(), Input(25));
  ASSERT_TRUE(q) << q.error().Text();
  auto records = Drain(*q);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front().status, SendStatus::kAccepted);
  EXPECT_EQ(records.front().total, 25);
  const SendProgress& last = records.back();
  EXPECT_EQ(last.status, SendStatus::kCompleted);
  EXPECT_EQ(last.sent, 24);
  EXPECT_EQ(last.failed, 1);
  EXPECT_EQ(last.total, 25);
  ASSERT_EQ(last.errors.size(), 1u);
  EXPECT_EQ(last.errors[0].index, 6);
  EXPECT_EQ(last.errors[0].houseId, "H7");
  EXPECT_EQ(last.errors[0].error, "no contact email for residence");
  int sending = 0;
  // Skips the first and last records. Writing i + 1 < size() instead of subtracting from the
  // unsigned size avoids wrapping round on an empty list.
  for (std::size_t i = 1; i + 1 < records.size(); ++i) {
    EXPECT_EQ(records[i].status, SendStatus::kSending);
    ++sending;
  }
  // The tenth and twentieth recipients each cause a record whatever the speed of the run; the
  // ticker may add more, hence no exact number.
  EXPECT_GE(sending, 2) << "at processed 10 and 20 at least";

  std::lock_guard lock(sender_->mu);
  ASSERT_EQ(sender_->mails.size(), 24u);
  bool found = false;
  for (const auto& m : sender_->mails) {
    if (m.to != "owner3@example.com") continue;
    found = true;
    EXPECT_EQ(m.subject, "Aviso H3 de Villa Sol");
    EXPECT_EQ(m.body, "Hola Dueño 3, debes $50.00.");
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(manager_->IsCompleted("COMM-1"));
  EXPECT_EQ(manager_->Stats("COMM-1"), std::make_pair(24, 1));
  // These counters guard against one query per house: 25 recipients cost one tenant read and two
  // batch reads of residences, and a lookup inside a worker would show up here.
  EXPECT_EQ(tenants_->lookups.load(), 1) << "the community is read once for the batch";
  EXPECT_EQ(residences_->lookups.load(), 0) << "no house is read on its own";
  EXPECT_EQ(residences_->batch_lookups.load(), 2) << "once to complete the recipients, once for their values";
}

// The typed subject and body of Input are ignored once TemplateID is set. Variables are keyed by
// bare name ("title"), while the text holds the name in double braces.
TEST_F(SendCommunicationTest, ATemplateReplacesTheTypedTextsAndAMissingOneFailsTheBatch) {
  templates_->Put(entity::ReconstructCommunicationTemplate(
      "tpl1", "t1", "Aviso", entity::kTemplateCategoryGeneral, "Guardado {{title}}", "Cuerpo {{title}}", false, "a",
      base::Now(), base::Now()));
  auto in = Input(1);
  in.TemplateID = "tpl1";
  in.FreeFormVars = {{"title", "<b>&"}};
  auto records = Drain(*use_case_->Execute(base::Background(), in));
  EXPECT_EQ(records.back().status, SendStatus::kCompleted);
  {
    std::lock_guard lock(sender_->mu);
    ASSERT_EQ(sender_->mails.size(), 1u);
    EXPECT_EQ(sender_->mails[0].subject, "Guardado <b>&") << "a subject is plain text";
    // The fake renderer fills bodies with RenderSubject, so the value arrives unescaped here too.
    // This says nothing about how a real Markdown renderer treats it.
    EXPECT_EQ(sender_->mails[0].body, "Cuerpo <b>&");
  }

  // A separate ID makes the IsCompleted check below speak of this run alone. The missing template
  // is found after Execute has returned its queue, so the error arrives as a single "failed"
  // record under the house "ALL", with no "accepted" before it.
  in.BatchID = "COMM-2";
  in.TemplateID = "nope";
  records = Drain(*use_case_->Execute(base::Background(), in));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].status, SendStatus::kFailed);
  EXPECT_EQ(records[0].failed, 1);
  EXPECT_EQ(records[0].total, 1);
  ASSERT_EQ(records[0].errors.size(), 1u);
  EXPECT_EQ(records[0].errors[0].houseId, "ALL");
  EXPECT_EQ(records[0].errors[0].error, "load template: template not found");
  EXPECT_FALSE(manager_->IsCompleted("COMM-2"));
}

TEST_F(SendCommunicationTest, FailuresOfOneRecipientAreCountedAndTheBatchGoesOn) {
  sender_->throw_for = "owner2@example.com";
  auto in = Input(4);
  in.Recipients[2].HouseID = "Z9";             // no such house: resolve fails
  in.Recipients[3].Email = "given@example.com";  // the request's address is kept
  auto records = Drain(*use_case_->Execute(base::Background(), in));
  const auto& last = records.back();
  EXPECT_EQ(last.status, SendStatus::kCompleted);
  EXPECT_EQ(last.sent, 2);
  EXPECT_EQ(last.failed, 2);
  std::map<std::string, std::string> errors;
  for (const auto& e : last.errors) errors[e.houseId] = e.error;
  // An exception thrown by the sender is caught and becomes this recipient's error text; it must
  // not escape a worker thread, which would end the process.
  EXPECT_EQ(errors["H2"], "error interno: boom");
  EXPECT_EQ(errors["Z9"], "no contact email for residence") << "no residence, so no address either";
  std::lock_guard lock(sender_->mu);
  std::set<std::string> to;
  for (const auto& m : sender_->mails) to.insert(m.to);
  EXPECT_EQ(to, (std::set<std::string>{"owner1@example.com", "given@example.com"}));
}

// Giving Z9 an address takes it past the address check that stopped it in the test above, on to
// the resolving of its values. Its body would fail to render too, yet the resolve error is
// reported, so resolving comes before rendering.
TEST_F(SendCommunicationTest, ARenderOrResolveFailureIsTheRecipientsError) {
  auto in = Input(2);
  in.BodyMD = "FAIL {{ownerName}}";
  in.Recipients[1].Email = "x@example.com";
  in.Recipients[1].HouseID = "Z9";
  auto last = Drain(*use_case_->Execute(base::Background(), in)).back();
  EXPECT_EQ(last.failed, 2);
  std::map<std::string, std::string> errors;
  for (const auto& e : last.errors) errors[e.houseId] = e.error;
  EXPECT_EQ(errors["H1"], "render: render communication: broken");
  EXPECT_EQ(errors["Z9"], "resolve: resolve residence Z9: residence not found");
}

// Two workers each hold one slow message when the abort comes. Those two count as failed; the
// other 23 recipients are never reached and appear in no count, so sent plus failed is 2 of 25.
TEST_F(SendCommunicationTest, AbortDuringASlowSendEndsAbortedWithTheCountsSoFar) {
  sender_->slow = true;
  auto in = Input(25);
  in.WorkerCount = 2;
  auto q = use_case_->Execute(base::Background(), in);
  ASSERT_TRUE(q);
  // Waits up to 30 seconds (6000 times 5 ms) for both workers to be inside the sender. Aborting
  // earlier could catch a worker before its hand-over and change the failed count.
  for (int i = 0; i < 6000 && sender_->started.load() < 2; ++i) std::this_thread::sleep_for(5ms);
  ASSERT_EQ(sender_->started.load(), 2);
  EXPECT_FALSE(manager_->Abort(ports::JobOwner{"t2", "", {}}, "COMM-1")) << "another community cannot stop it";
  EXPECT_TRUE(manager_->Abort(ports::JobOwner{"t1", "", {}}, "COMM-1"));
  auto records = Drain(*q);
  const auto& last = records.back();
  EXPECT_EQ(last.status, SendStatus::kAborted);
  EXPECT_EQ(last.sent, 0);
  EXPECT_EQ(last.failed, 2) << "the two e-mails being handed over get the ended context";
  for (const auto& e : last.errors) EXPECT_EQ(e.error, "send: sqs: send message: context canceled");
  EXPECT_LT(last.sent + last.failed, last.total);
}

// With one worker the groups are predictable. Dropping H7 leaves 24 messages, grouped as 10, 10
// and 4: groups are filled with messages, not recipients, or the first would hold 9. The first
// group is H1 to H6 and H8 to H11; with owner3 refused, an abort after it leaves 9 sent and 2
// failed.
TEST_F(SendCommunicationTest, MessagesGoInGroupsAndAnAbortCountsWhatTheQueueTook) {
  auto group_sender = std::make_shared<testsupport::fake::Sender>(/*takes_groups=*/true);
  auto registry = ports::NewSenderRegistry();
  registry->Register(group_sender);
  auto use_case = NewSendCommunication({registry, renderer_, manager_,
                                        NewVariableResolver(residences_, tenants_, payments_, clock_), templates_,
                                        20ms});
  struct Case {
    std::string name;
    bool abort_after_first;
    SendStatus status;
    int sent, failed;
    std::vector<std::size_t> groups;
  };
  // H7 has no address; owner3's message is refused by the queue.
  const std::vector<Case> cases = {
      {"to the end", false, SendStatus::kCompleted, 23, 2, {10, 10, 4}},
      {"aborted after the first group", true, SendStatus::kAborted, 9, 2, {10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    group_sender->groups.clear();
    group_sender->refuse = "owner3@example.com";
    auto in = Input(25);
    in.BatchID = "COMM-" + c.name;  // each run its own batch
    in.WorkerCount = 1;
    // The ID is captured by value because the hook runs on a worker thread. The case without an
    // abort installs an empty function.
    group_sender->after_group = c.abort_after_first
                                    ? std::function<void()>([this, id = in.BatchID] { manager_->Abort(ports::JobOwner{"t1", "", {}}, id); })
                                    : std::function<void()>();
    auto records = Drain(*use_case->Execute(base::Background(), in));
    const auto& last = records.back();
    EXPECT_EQ(last.status, c.status);
    EXPECT_EQ(last.sent, c.sent) << "every message the queue took counts as sent";
    EXPECT_EQ(last.failed, c.failed);
    std::map<std::string, std::string> errors;
    for (const auto& e : last.errors) errors[e.houseId] = e.error;
    EXPECT_EQ(errors["H3"], "send: queue refused the entry");
    EXPECT_EQ(errors["H7"], "no contact email for residence");
    std::lock_guard lock(group_sender->mu);
    EXPECT_EQ(group_sender->groups, c.groups);
  }
}

// A message whose answer was lost may be queued or not: it counts as
// unconfirmed, neither among the sent nor among the failed, in the records and
// in the summary line, and its house is logged.
TEST_F(SendCommunicationTest, ALostAnswerCountsAsUnconfirmedNeitherSentNorFailed) {
  // A separate sender that takes groups, since lost answers are simulated per message within a
  // group. Of 24 messages one is refused and, in the second case, two are lost: 21 sent, 2 failed
  // and 2 unconfirmed make up the 25.
  auto group_sender = std::make_shared<testsupport::fake::Sender>(/*takes_groups=*/true);
  auto registry = ports::NewSenderRegistry();
  registry->Register(group_sender);
  auto use_case = NewSendCommunication({registry, renderer_, manager_,
                                        NewVariableResolver(residences_, tenants_, payments_, clock_), templates_,
                                        20ms});
  struct Case {
    std::string name;
    std::set<std::string> lose;
    int sent, failed;
    base::log::Level level;
    std::string unconfirmed;
    std::string houses;  // logged as unconfirmed
  };
  // H7 has no address; owner3's message is refused by the queue.
  const std::vector<Case> cases = {
      {"every answer arrived", {}, 23, 2, base::log::Level::kInfo, "0", ""},
      {"two answers lost", {"owner5@example.com", "owner12@example.com"}, 21, 2, base::log::Level::kWarn, "2",
       "H5,H12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    group_sender->refuse = "owner3@example.com";
    group_sender->lose = c.lose;
    auto in = Input(25);
    in.BatchID = "COMM-" + c.name;
    in.WorkerCount = 1;
    // Must be in place before Execute, because the batch logs from its own threads.
    base::log::ScopedCapture capture(base::log::Level::kInfo);
    auto records = Drain(*use_case->Execute(base::Background(), in));
    const auto& last = records.back();
    EXPECT_EQ(last.status, SendStatus::kCompleted);
    EXPECT_EQ(last.sent, c.sent);
    EXPECT_EQ(last.failed, c.failed);
    EXPECT_EQ(std::to_string(last.unconfirmed), c.unconfirmed);
    // Holds for a batch that ran to its end; an aborted one leaves the recipients it never reached
    // out of all three counts.
    EXPECT_EQ(last.sent + last.failed + last.unconfirmed, last.total);
    // H5 travels in the first group and H12 opens the second, so their houses can come on separate
    // log lines; joining them gives "H5,H12". The single worker keeps that order fixed.
    std::string logged;
    for (const auto& line : capture.sink().Find("communication messages unconfirmed")) {
      EXPECT_EQ(line.level, base::log::Level::kWarn);
      EXPECT_EQ(line.Get("error"), "sqs: send message batch: connection reset");
      logged += (logged.empty() ? "" : ",") + line.Get("houses");
    }
    EXPECT_EQ(logged, c.houses);
    {
      std::lock_guard lock(group_sender->mu);
      // A resend of a lost message would show as an extra or larger group.
      EXPECT_EQ(group_sender->groups, (std::vector<std::size_t>{10, 10, 4})) << "nothing is handed over twice";
      group_sender->groups.clear();
    }
    std::set<std::string> failed_houses;
    for (const auto& e : last.errors) failed_houses.insert(e.houseId);
    EXPECT_EQ(failed_houses, (std::set<std::string>{"H3", "H7"}));
    auto summary = capture.sink().Find("communication batch finished");
    ASSERT_EQ(summary.size(), 1u);
    // Two ordinary failures leave the summary at info level, as the first case shows; unconfirmed
    // messages raise it to a warning.
    EXPECT_EQ(summary[0].level, c.level);
    EXPECT_EQ(summary[0].Get("batchID"), in.BatchID);
    EXPECT_EQ(summary[0].Get("status"), "completed");
    EXPECT_EQ(summary[0].Get("sent"), std::to_string(c.sent));
    EXPECT_EQ(summary[0].Get("failed"), std::to_string(c.failed));
    EXPECT_EQ(summary[0].Get("unconfirmed"), c.unconfirmed);
    EXPECT_EQ(manager_->Unconfirmed(in.BatchID), std::stoi(c.unconfirmed));
  }
}

// The caller's context governs the batch even after Execute has returned. The cancel call waits
// until the queue is drained, so that the 100 ms deadline, not the cancel, is what ends the batch.
TEST_F(SendCommunicationTest, TheCallersDeadlineEndsTheBatchAborted) {
  sender_->slow = true;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100ms);
  auto records = Drain(*use_case_->Execute(ctx, Input(3)));
  cancel();
  EXPECT_EQ(records.back().status, SendStatus::kAborted);
}

TEST(RenderSubjectTest, OnePassWithTheLongestKey) {
  // The value put in for the first key looks like the second key. A second pass would turn it into
  // X as well and give "X y X".
  EXPECT_EQ(RenderSubject("{{a}} y {{ab}}", {{"{{a}}", "{{ab}}"}, {"{{ab}}", "X"}}), "{{ab}} y X");
  EXPECT_EQ(RenderSubject("sin", {}), "sin");
}

// The texts the interface receives.
TEST(SendStatusTextTest, EveryStatusHasItsText) {
  EXPECT_EQ(SendStatusText(SendStatus::kAccepted), "accepted");
  EXPECT_EQ(SendStatusText(SendStatus::kSending), "sending");
  EXPECT_EQ(SendStatusText(SendStatus::kCompleted), "completed");
  EXPECT_EQ(SendStatusText(SendStatus::kAborted), "aborted");
  EXPECT_EQ(SendStatusText(SendStatus::kFailed), "failed");
}

TEST(NewSendBatchIDTest, SixteenHexDigits) {
  auto id = NewSendBatchID();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->size(), 16u);
  // npos means that no character lies outside the lower-case hexadecimal digits.
  EXPECT_EQ(id->find_first_not_of("0123456789abcdef"), std::string::npos);
}

}  // namespace
}  // namespace tolvia::application::communication
