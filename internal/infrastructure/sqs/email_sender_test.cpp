// The queue e-mail sender against the local queue service: every e-mail kind
// is sent, received back from a queue this test creates, and compared whole
// (keys, their order, the escaping of the JSON text, the message attribute).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/json.hpp"
#include "internal/base/log.hpp"
#include "internal/base/text.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/infrastructure/sqs/cloud_api.hpp"
#include "internal/infrastructure/sqs/email_sender.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/infrastructure/sqs/layouts.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::sqs {
namespace {

namespace ports = application::ports;
using domain::vo::MoneyFromCents;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// One message as taken off the queue. The body stays raw text so that tests can compare it byte
// for byte before any parsing.
struct Received {
  std::string body;
  base::Json attributes;
};

// A queue of its own on the local service, deleted at the end, with the
// senders on it.
class LocalQueue {
 public:
  // A constructor cannot use gtest's ASSERT macros, so a failed configuration is recorded with
  // EXPECT and the constructor returns early, leaving sqs_ and queue_ null and url_ empty. ok()
  // reports that state, and nothing else here may be called until it has returned true.
  LocalQueue() {
    auto cfg = cloud::LoadDefaultConfig();
    EXPECT_TRUE(cfg.has_value()) << (cfg ? "" : cfg.error().Text());
    if (!cfg) return;
    config_ = *cfg;
    // One client serves both the queue that receives and the senders made by Sender(), so both
    // sides talk to the same endpoint with the same configuration.
    sqs_ = std::make_shared<const cloud::SQSClient>(config_);
    queue_ = std::make_unique<testsupport::OwnQueue>("tolvia-mail", sqs_);
    url_ = queue_->url();
  }

  // Receives until `want` messages arrived and nothing else is waiting (or 15
  // seconds passed).
  std::vector<Received> Receive(std::size_t want) {
    std::vector<Received> out;
    for (const auto& m : queue_->ReceiveMessages(want, std::chrono::seconds(15))) {
      // A message that arrives without attributes gets a default Json, so the comparison in
      // ReceiveByRecipient fails with the body shown instead of at() throwing.
      out.push_back({base::JsonString(m, "Body"), m.contains("MessageAttributes") ? m.at("MessageAttributes") : base::Json()});
    }
    return out;
  }

  // The default download page is the same text that EveryKindIsQueuedWithItsSubjectLayoutAndShape
  // passes to the renderers; change both together. A zone that fails to load becomes nullptr,
  // which the sender takes as UTC, and the receipt hour expected there (14:05) would then come out
  // as 19:05.
  std::shared_ptr<EmailSender> Sender(const std::string& download_url = "https://tolvia.example/descargas") {
    auto zone = base::LoadZone("America/Panama");
    auto client = std::make_shared<const Client>(std::make_shared<CloudSQSAPI>(sqs_), Config{url_});
    return NewEmailSender(client, zone.value_or(nullptr), download_url);
  }

  // A sender whose queue calls go to `endpoint`, on connections of its own.
  std::shared_ptr<EmailSender> SenderThrough(const std::string& endpoint) {
    // A copy, so that replacing the HTTP client leaves config_ and the clients already built from
    // it alone. The new HTTP client holds no connection opened by another sender, which is what
    // lets a test decide whether a send uses a new connection or a kept one.
    cloud::Config through = config_;
    through.http = cloud::NewHttpClient();
    auto sqs = std::make_shared<const cloud::SQSClient>(through, endpoint);
    auto client = std::make_shared<const Client>(std::make_shared<CloudSQSAPI>(sqs), Config{url_});
    // No zone and no download page: receipts show UTC and account e-mails have an empty link
    // target, so this sender suits tests that count messages rather than compare their HTML.
    return NewEmailSender(client, nullptr, "");
  }

  const std::string& url() const { return url_; }
  // Dereferences sqs_, so it is valid only once ok() has returned true.
  std::string endpoint() const { return sqs_->endpoint(); }
  const cloud::Config& config() const { return config_; }
  // Both parts are needed: sqs_ shows that the configuration loaded, and a non-empty url_ shows
  // that the queue was really created.
  bool ok() const { return sqs_ && !url_.empty(); }

 private:
  cloud::Config config_;
  std::shared_ptr<const cloud::SQSClient> sqs_;
  // Declared after sqs_, so it is destroyed first, while this object still holds the client.
  std::unique_ptr<testsupport::OwnQueue> queue_;
  std::string url_;
};

// gtest builds a new fixture for every test, so each test has its own queue and the exact message
// counts below cannot be disturbed by what another test sent.
class EmailSenderQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    queue_ = std::make_unique<LocalQueue>();
    // A fatal failure in SetUp keeps the test body from running, which is why the tests use queue_
    // and sender_ without checking them.
    ASSERT_TRUE(queue_->ok());
    sender_ = queue_->Sender();
    // The same zone as the one Sender() gives its sender; the expected receipt HTML is rendered
    // with it and would differ in the payment time otherwise.
    zone_ = base::LoadZone("America/Panama").value_or(nullptr);
  }

  // The received messages by recipient; each must carry exactly the one attribute.
  std::map<std::string, base::OrderedJson> ReceiveByRecipient(std::size_t want) {
    // Keyed by recipient, so two messages to one address collapse into one entry. The check on
    // got.size() below counts raw messages, while the callers' own check on the map's size shows
    // that every recipient was distinct; together they rule out a duplicate standing in for a
    // missing message.
    std::map<std::string, base::OrderedJson> out;
    auto got = queue_->Receive(want);
    EXPECT_EQ(got.size(), want);
    for (const auto& m : got) {
      EXPECT_EQ(m.attributes, base::Json::parse(R"({"ContentType":{"DataType":"String","StringValue":"application/json"}})"))
          << m.body;
      // Compact JSON with the markup characters escaped: no raw < > & anywhere.
      EXPECT_EQ(m.body.find_first_of("<>&\n"), std::string::npos) << m.body.substr(0, 200);
      // Parsed into the ordered type because the order of the keys is part of the wire format, and
      // Keys() and the EncodeCompact comparisons depend on it.
      auto parsed = base::ParseOrderedJson(m.body);
      EXPECT_TRUE(parsed.has_value()) << m.body;
      if (parsed) out[base::JsonString(base::Json(*parsed), "recipient")] = *parsed;
      EXPECT_EQ(base::EncodeCompact(*parsed), m.body);  // byte for byte the canonical form
    }
    return out;
  }

  // The keys in the order they stood in the message, so comparing the result with a list checks
  // presence, absence and order at once.
  static std::vector<std::string> Keys(const base::OrderedJson& obj) {
    std::vector<std::string> keys;
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    return keys;
  }

  std::unique_ptr<LocalQueue> queue_;
  std::shared_ptr<EmailSender> sender_;
  base::Zone zone_ = nullptr;
};

// Every send goes to an address of its own, which is how a received message is matched to its call
// whatever order the queue delivers in. The expected HTML comes from the same Render functions the
// layouts provide, so this test pins which layout is used and with which arguments, not what the
// layout looks like.
TEST_F(EmailSenderQueueTest, EveryKindIsQueuedWithItsSubjectLayoutAndShape) {
  const base::Context ctx = base::Background();
  ports::ReceiptData receipt{"Villa Sol", "12B", "Ana", "2025-03", MoneyFromCents(2550),
                             base::FromCivil(2025, 3, 15, 19, 5), "PAY-12B-2503-AB12", "Pago de mensualidad", false};
  ports::ConsolidatedReceiptData consolidated{"Villa Sol", "7", "Luis", {"2025-01", "2025-02", "2025-03"},
                                              MoneyFromCents(7500), base::FromCivil(2025, 3, 15, 19, 5),
                                              {"PAY-1", "PAY-2", "PAY-3"}, false};
  ports::ReminderData reminder{"Villa Sol", "3", "Eva", "2025-03", MoneyFromCents(5000), "2025-03-05", ""};
  ports::DelinquencyData notice{"Villa Sol", "4", "Raúl", 3, MoneyFromCents(15000), "Debe {deuda_total}"};
  std::vector<ports::Attachment> attachments = {{"estado.xlsx", "application/vnd.ms-excel", "abc"}};

  ASSERT_TRUE(sender_->SendReceipt(ctx, "receipt@x.pa", receipt));
  ASSERT_TRUE(sender_->SendConsolidatedReceipt(ctx, "consolidated@x.pa", consolidated));
  ASSERT_TRUE(sender_->SendReminder(ctx, "reminder@x.pa", reminder));
  ASSERT_TRUE(sender_->SendDelinquencyNotice(ctx, "notice@x.pa", notice));
  ASSERT_TRUE(sender_->SendWelcome(ctx, "welcome@x.pa", "Ana", "Villa Sol", "Tmp-Pass-1"));
  ASSERT_TRUE(sender_->SendPasswordReset(ctx, "reset@x.pa", "Ana", "Villa Sol", "Tmp-Pass-2"));
  ASSERT_TRUE(sender_->SendInvitation(ctx, "invite@x.pa", "Ana", "Villa Sol", "admin@x.pa", "Tmp-Pass-3"));
  ASSERT_TRUE(sender_->SendInvitationToExistingUser(ctx, "existing@x.pa", "Ana", "Villa Sol", "admin@x.pa"));
  ASSERT_TRUE(sender_->SendReport(ctx, "report@x.pa", "Estado de cuenta", "<p>informe</p>", attachments));
  ASSERT_TRUE(sender_->SendReport(ctx, "report-plain@x.pa", "Informe", "<p>sin adjuntos</p>", {}));
  // The second recipient field, the content type and the extra values must leave no trace in the
  // record: expect_generic below accepts exactly three keys.
  ASSERT_TRUE(sender_->Send(ctx, {"send@x.pa", "+50760000000"},
                            {"Aviso general", "<p>hola</p>", "text/html", {{"k", std::string("v")}}}));

  auto got = ReceiveByRecipient(11);
  ASSERT_EQ(got.size(), 11u);
  const std::vector<std::string> generic = {"recipient", "subject", "message"};
  // "recipient" and "to" both carry the address, and expect_account checks each of them, so
  // dropping either one as redundant breaks the record.
  const std::vector<std::string> account = {"type", "recipient", "to", "name", "tenantName",
                                            "password", "subject", "message"};
  auto expect_generic = [&](const std::string& to, const std::string& subject, const std::string& html) {
    SCOPED_TRACE(to);
    // operator[] on a recipient that never arrived adds an empty entry instead of failing; the key
    // comparison on the next line then reports it under the traced address.
    const auto& m = got[to];
    EXPECT_EQ(Keys(m), generic);
    EXPECT_EQ(m.at("subject"), subject);
    EXPECT_EQ(m.at("message"), html);
  };
  expect_generic("receipt@x.pa", "Recibo de pago — Villa Sol — 2025-03", RenderReceiptHTML(receipt, zone_));
  expect_generic("consolidated@x.pa", "Recibo consolidado — Villa Sol — 3 meses",
                 RenderConsolidatedReceiptHTML(consolidated, zone_));
  expect_generic("reminder@x.pa", "Recordatorio de pago — Villa Sol — 2025-03", RenderReminderHTML(reminder));
  expect_generic("notice@x.pa", "Aviso de morosidad — Villa Sol", RenderDelinquencyHTML(notice));
  expect_generic("report-plain@x.pa", "Informe", "<p>sin adjuntos</p>");
  expect_generic("send@x.pa", "Aviso general", "<p>hola</p>");
  // Checked apart from the HTML comparison above, which uses the same renderer on both sides and
  // so could not notice a wrong zone. 19:05 in the fixture's time is 14:05 in Panama, five hours
  // behind UTC.
  EXPECT_THAT(std::string(got["receipt@x.pa"]["message"]), HasSubstr("15/03/2025 14:05"));  // Panama time

  // Attachments add a fourth key after "message"; the plain report above, sent with an empty list,
  // must not have the key at all. The file's bytes travel as base64, so the three bytes "abc"
  // become "YWJj".
  const auto& report = got["report@x.pa"];
  EXPECT_EQ(Keys(report), (std::vector<std::string>{"recipient", "subject", "message", "attachments"}));
  EXPECT_EQ(base::EncodeCompact(report.at("attachments")),
            R"([{"fileName":"estado.xlsx","contentType":"application/vnd.ms-excel","data":"YWJj"}])");

  auto expect_account = [&](const std::string& to, const std::string& type, const std::string& password,
                            const std::string& subject, const std::string& html) {
    SCOPED_TRACE(to);
    const auto& m = got[to];
    EXPECT_EQ(Keys(m), account);
    EXPECT_EQ(m.at("type"), type);
    EXPECT_EQ(m.at("recipient"), to);
    EXPECT_EQ(m.at("to"), to);
    EXPECT_EQ(m.at("name"), "Ana");
    EXPECT_EQ(m.at("tenantName"), "Villa Sol");
    EXPECT_EQ(m.at("password"), password);
    EXPECT_EQ(m.at("subject"), subject);
    EXPECT_EQ(m.at("message"), html);
  };
  // Only the welcome and the new-user invitation take this page; the password reset and the
  // invitation to an existing user are rendered without it.
  const std::string dl = "https://tolvia.example/descargas";
  expect_account("welcome@x.pa", "welcome", "Tmp-Pass-1", "Bienvenido a Villa Sol",
                 RenderWelcomeHTML("Ana", "Villa Sol", "welcome@x.pa", "Tmp-Pass-1", dl));
  expect_account("reset@x.pa", "password-reset", "Tmp-Pass-2", "Contraseña restablecida — Villa Sol",
                 RenderPasswordResetHTML("Ana", "Villa Sol", "reset@x.pa", "Tmp-Pass-2"));
  expect_account("invite@x.pa", "invitation", "Tmp-Pass-3", "Invitación a Villa Sol",
                 RenderInvitationHTML("Ana", "Villa Sol", "admin@x.pa", "invite@x.pa", "Tmp-Pass-3", dl));
  // Someone who already has an account gets no password, yet the "password" key stays in the
  // record with an empty value, because account records keep all eight keys. Type and subject are
  // the same as for a new user; only the password and the HTML tell the two invitations apart.
  expect_account("existing@x.pa", "invitation", "", "Invitación a Villa Sol",
                 RenderExistingUserInvitationHTML("Ana", "Villa Sol", "admin@x.pa"));
}

// Receipts, consolidated receipts and communications sent together reach the
// queue exactly as sent one by one; a message refused before sending fails alone.
TEST_F(EmailSenderQueueTest, MessagesSentTogetherAreTheSameMessages) {
  const auto ctx = base::Background();
  ports::ReceiptData receipt{"Villa Sol", "12B", "Ana", "2025-03", MoneyFromCents(2550),
                             base::FromCivil(2025, 3, 15, 19, 5), "PAY-12B-2503-AB12", "Pago de mensualidad", false};
  ports::ConsolidatedReceiptData consolidated{"Villa Sol", "12B", "Ana", {"2025-01", "2025-02"}, MoneyFromCents(5100),
                                              base::FromCivil(2025, 3, 15, 19, 5), {"PAY-1", "PAY-2"}, true};
  std::vector<ports::ReceiptMessage> receipts;
  std::vector<ports::ConsolidatedReceiptMessage> consolidated_receipts;
  std::vector<ports::SendBatchEntry> notices;
  // Twelve of each, one of them spoiled below, leaves eleven good messages per kind. That is more
  // than one batch call of 10 can carry, so the results must be put back in place across calls.
  for (int i = 0; i < 12; ++i) {
    receipts.push_back({"r" + std::to_string(i) + "@x.pa", receipt});
    consolidated_receipts.push_back({"c" + std::to_string(i) + "@x.pa", consolidated});
    notices.push_back({{"n" + std::to_string(i) + "@x.pa", ""}, {"Aviso " + std::to_string(i), "<p>hola</p>", "text/html", {}}});
  }
  // The spoiled entries sit at different positions, 4, 10 and 7, with good ones after each. If a
  // refused entry shifted the results behind it, the index checks below would fail.
  receipts[4].to = "  ";
  consolidated_receipts[10].to = "";
  notices[7].content.body = " ";
  // SendReceipts, SendConsolidatedReceipts and SendEach return one status per input in input
  // order, including the entries that never reach the queue.
  auto sent_receipts = sender_->SendReceipts(ctx, receipts);
  auto sent_consolidated = sender_->SendConsolidatedReceipts(ctx, consolidated_receipts);
  auto sent_notices = sender_->SendEach(ctx, notices);
  ASSERT_TRUE(sender_->SendReceipt(ctx, "single@x.pa", receipt));
  ASSERT_TRUE(sender_->SendConsolidatedReceipt(ctx, "single-consolidated@x.pa", consolidated));
  ASSERT_TRUE(sender_->Send(ctx, {"single-notice@x.pa", ""}, notices[0].content));
  // Sizes are asserted before the loop, since indexing a shorter result would be out of range.
  ASSERT_EQ(sent_receipts.size(), 12u);
  ASSERT_EQ(sent_consolidated.size(), 12u);
  ASSERT_EQ(sent_notices.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(static_cast<bool>(sent_receipts[i]), i != 4) << i;
    EXPECT_EQ(static_cast<bool>(sent_consolidated[i]), i != 10) << i;
    EXPECT_EQ(static_cast<bool>(sent_notices[i]), i != 7) << i;
  }
  EXPECT_EQ(sent_receipts[4].error().Text(), "sqs email sender: recipient email is empty");
  EXPECT_EQ(sent_consolidated[10].error().Text(), "sqs email sender: recipient email is empty");
  // Send and SendEach name the blank field "body", while SendReport calls it "message"; both
  // wordings are pinned by tests.
  EXPECT_EQ(sent_notices[7].error().Text(), "sqs email sender: body is empty");

  // Eleven good messages of each of the three kinds make 33, and the three sent singly make 36.
  auto got = ReceiveByRecipient(36);
  ASSERT_EQ(got.size(), 36u);
  auto single = got["single@x.pa"];
  auto single_consolidated = got["single-consolidated@x.pa"];
  auto single_notice = got["single-notice@x.pa"];
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    if (i != 4) {
      // A copy with the recipient overwritten: assigning to an existing key keeps its place, so
      // after this the whole record must equal the single one, and the address is the only field
      // allowed to differ.
      auto m = got["r" + std::to_string(i) + "@x.pa"];
      m["recipient"] = "single@x.pa";
      EXPECT_EQ(base::EncodeCompact(m), base::EncodeCompact(single));
    }
    if (i != 10) {
      auto m = got["c" + std::to_string(i) + "@x.pa"];
      m["recipient"] = "single-consolidated@x.pa";
      EXPECT_EQ(base::EncodeCompact(m), base::EncodeCompact(single_consolidated));
    }
    if (i != 7) {
      auto m = got["n" + std::to_string(i) + "@x.pa"];
      // Notices are compared field by field because each has a subject of its own, while the
      // single one was sent with the content of notice 0.
      EXPECT_EQ(m.at("subject"), "Aviso " + std::to_string(i));
      EXPECT_EQ(m.at("message"), single_notice.at("message"));
    }
  }
}

// Compares the raw body, since parsing would undo the escapes under test. In the subject literal
// the strings are split after \xa8 and \xa9 because the letters that follow are hex digits and
// would be read as part of the escape.
TEST_F(EmailSenderQueueTest, JsonTextEscapesExactly) {
  // The subject's control characters become spaces before encoding (a header line);
  // the body keeps its own, escaped.
  std::string subject = "A<b>&c\xe2\x80\xa8" "d\xe2\x80\xa9" "e \"q\" \\ \x01 \xff ñ";
  ASSERT_TRUE(sender_->Send(base::Background(), {"esc@x.pa", ""}, {subject, "<table>\n\x01</table>", "", {}}));
  auto got = queue_->Receive(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body,
            "{\"recipient\":\"esc@x.pa\",\"subject\":\"A\\u003cb\\u003e\\u0026c\\u2028d\\u2029e \\\"q\\\" \\\\ "
            "  \xef\xbf\xbd ñ\",\"message\":\"\\u003ctable\\u003e\\n\\u0001\\u003c/table\\u003e\"}");
}

// Blank means more than empty: spaces, tabs, line feeds and the ideographic space U+3000 are
// refused too. Each refusal has to come from the sender itself, before the queue is called.
TEST_F(EmailSenderQueueTest, BlankFieldsAreRefusedBeforeTheQueue) {
  const base::Context ctx = base::Background();
  const std::string r = "sqs email sender: recipient email is empty";
  const std::string s = "sqs email sender: subject is empty";
  const std::string m = "sqs email sender: message is empty";
  ports::ReceiptData receipt{"Villa Sol", "1", "Ana", "2025-03", MoneyFromCents(100), {}, "P", "", false};
  struct Case {
    std::string name;
    base::Status got;
    std::string want;
  };
  // The sends run while this list is being built, so all of them are over before the loop looks at
  // the first result. Default-constructed data is enough for the recipient cases, because the
  // address is what must be reported.
  std::vector<Case> cases = {
      {"receipt", sender_->SendReceipt(ctx, "   ", receipt), r},
      {"consolidated", sender_->SendConsolidatedReceipt(ctx, " \t", {}), r},
      {"reminder", sender_->SendReminder(ctx, "", {}), r},
      {"notice", sender_->SendDelinquencyNotice(ctx, "\n", {}), r},
      {"welcome", sender_->SendWelcome(ctx, "  ", "Ana", "Villa Sol", "pw"), r},
      {"reset", sender_->SendPasswordReset(ctx, "  ", "Ana", "Villa Sol", "pw"), r},
      {"invitation", sender_->SendInvitation(ctx, "  ", "Ana", "Villa Sol", "a@x.pa", "pw"), r},
      {"existing", sender_->SendInvitationToExistingUser(ctx, "  ", "Ana", "Villa Sol", "a@x.pa"), r},
      {"report recipient", sender_->SendReport(ctx, "   ", "S", "<p>b</p>", {}), r},
      {"report subject", sender_->SendReport(ctx, "a@x.pa", " ", "<p>b</p>", {}), s},
      {"report body", sender_->SendReport(ctx, "a@x.pa", "S", "\u3000", {}), m},
      {"send recipient", sender_->Send(ctx, {" ", ""}, {"S", "B", "", {}}), r},
      {"send subject", sender_->Send(ctx, {"a@x.pa", ""}, {"  ", "B", "", {}}), s},
      {"send body", sender_->Send(ctx, {"a@x.pa", ""}, {"S", " ", "", {}}),
       "sqs email sender: body is empty"},
      {"batch recipient", sender_->SendEach(ctx, {{{" ", ""}, {"S", "B", "", {}}}}).at(0),
       "sqs email sender: recipient email is empty"},
      {"batch body", sender_->SendEach(ctx, {{{"a@x.pa", ""}, {"S", "", "", {}}}}).at(0),
       "sqs email sender: body is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    EXPECT_EQ(c.got.error().Text(), c.want);
  }
  // Asking for zero messages still collects whatever is waiting, so an empty result shows that no
  // refused e-mail slipped through.
  EXPECT_TRUE(queue_->Receive(0).empty());
}

// Calls the function directly and needs no queue, so it is a plain TEST outside the fixture and
// runs without the local service.
TEST(QueueMessageHeadersTest, OneValidRecipientAndASubjectWithoutControlCharacters) {
  struct Case {
    std::string recipient;
    bool accepted;
  };
  // The NUL case passes its length, 10, explicitly: eight characters of address, the NUL and one
  // more. Built from a plain C string it would end at the NUL and look like a valid address.
  const std::vector<Case> recipients = {
      {"ana@x.pa", true},
      {" Ana@X.pa ", true},  // kept as given; the service trims and folds case itself
      {"", true},            // blank: left for the caller's "is empty" refusal
      {"ana@x.pa\r\nBcc: spy@y.z", false},
      {"ana@x.pa\n", false},
      {"ana@x.pa\r", false},
      {"ana@x.pa\tbcc@y.z", false},
      {"ana@x.pa, luis@x.pa", false},
      {"ana@x.pa luis@x.pa", false},
      {"ana@x.pa;luis@x.pa", false},
      {"Ana <ana@x.pa>", false},
      {"ana.x.pa", false},
      {"ana@@x.pa", false},
      {"ana@x", false},
      {std::string("ana@x.pa\0b", 10), false},
  };
  for (const auto& c : recipients) {
    SCOPED_TRACE(base::Quote(c.recipient));
    auto got = QueueMessageHeaders(c.recipient, "Asunto");
    // Fatal, because the branches below read either the value or the error, and reading the wrong
    // one would be invalid.
    ASSERT_EQ(got.has_value(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(got->recipient, c.recipient);
    } else {
      EXPECT_EQ(got.error().Text(),
                "sqs email sender: recipient " + base::Quote(c.recipient) + " is not one valid email address");
    }
  }

  struct Subject {
    std::string given, sent;
  };
  // Each control character becomes exactly one space and runs are not merged, so "\r\n" gives two.
  // Replacement goes by character, not by byte: U+0085 takes two bytes in UTF-8 but leaves one
  // space. U+2028 is a separator, not a control character, and stays.
  const std::vector<Subject> subjects = {
      {"Aviso — Villa Sol", "Aviso — Villa Sol"},
      {"Hola\r\nBcc: spy@y.z", "Hola  Bcc: spy@y.z"},
      {"a\tb\vc\fd", "a b c d"},
      {std::string("x\0y", 3), "x y"},
      {"del\x7f", "del "},
      {"nel\xc2\x85" "end", "nel end"},          // U+0085, a C1 control
      {"línea\xe2\x80\xa8" "dos", "línea\xe2\x80\xa8" "dos"},  // not a control character: kept (escaped in JSON)
      {"\r\n", "  "},                               // blank after all: the caller refuses it
      {"bad\xff" "byte", "bad\xff" "byte"},          // left to the encoder's U+FFFD
  };
  for (const auto& c : subjects) {
    SCOPED_TRACE(base::Quote(c.given));
    auto got = QueueMessageHeaders("ana@x.pa", c.given);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->subject, c.sent);
  }
}

// Complements the table test above by showing that each kind of send really passes its recipient
// and subject through QueueMessageHeaders, on the single and the batch path alike.
TEST_F(EmailSenderQueueTest, EveryKindRefusesABadRecipientAndCleansItsSubject) {
  const base::Context ctx = base::Background();
  // Begins with a valid address on purpose: a check that stopped at the first line would accept
  // it.
  const std::string bad = "ana@x.pa\r\nBcc: spy@y.z";
  const std::string refused = "sqs email sender: recipient " + base::Quote(bad) + " is not one valid email address";
  // The line break is in the community name, which the receipt's subject is built from. The data
  // is used twice: refused with the bad recipient, then sent with a good one to look at the
  // subject.
  ports::ReceiptData receipt{"Villa\r\nSol", "1", "Ana", "2025-03", MoneyFromCents(100), {}, "P", "", false};
  struct Case {
    std::string name;
    base::Status got;
  };
  std::vector<Case> cases = {
      {"receipt", sender_->SendReceipt(ctx, bad, receipt)},
      {"consolidated", sender_->SendConsolidatedReceipt(ctx, bad, {})},
      {"reminder", sender_->SendReminder(ctx, bad, {})},
      {"notice", sender_->SendDelinquencyNotice(ctx, bad, {})},
      {"welcome", sender_->SendWelcome(ctx, bad, "Ana", "Villa Sol", "pw")},
      {"reset", sender_->SendPasswordReset(ctx, bad, "Ana", "Villa Sol", "pw")},
      {"invitation", sender_->SendInvitation(ctx, bad, "Ana", "Villa Sol", "a@x.pa", "pw")},
      {"existing", sender_->SendInvitationToExistingUser(ctx, bad, "Ana", "Villa Sol", "a@x.pa")},
      {"report", sender_->SendReport(ctx, bad, "S", "<p>b</p>", {})},
      {"send", sender_->Send(ctx, {bad, ""}, {"S", "B", "", {}})},
      {"send list", sender_->Send(ctx, {"a@x.pa,b@x.pa", ""}, {"S", "B", "", {}})},
      {"batch", sender_->SendEach(ctx, {{{bad, ""}, {"S", "B", "", {}}}}).at(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    EXPECT_THAT(c.got.error().Text(), ::testing::StartsWith("sqs email sender: recipient \""));
    // The list case has another address in its error, so only the common beginning is compared for
    // it.
    if (c.name != "send list") {
      EXPECT_EQ(c.got.error().Text(), refused);
    }
  }
  // Has to stay before the good sends below, or their messages would be found here.
  EXPECT_TRUE(queue_->Receive(0).empty());

  // Subjects built from user text (a community name, a typed report or communication subject).
  ASSERT_TRUE(sender_->SendReceipt(ctx, "receipt@x.pa", receipt));
  ASSERT_TRUE(sender_->SendReport(ctx, "report@x.pa", "Informe\r\nBcc: spy@y.z", "<p>b</p>", {}));
  ASSERT_TRUE(sender_->Send(ctx, {"send@x.pa", ""}, {"Aviso\nBcc: spy@y.z", "<p>b</p>", "", {}}));
  ASSERT_TRUE(sender_->SendWelcome(ctx, "welcome@x.pa", "Ana", "Villa\r\nSol", "pw"));
  ASSERT_TRUE(sender_->SendEach(ctx, {{{"batch@x.pa", ""}, {"Lote\r\nBcc: spy@y.z", "<p>b</p>", "", {}}}}).at(0));
  auto got = ReceiveByRecipient(5);
  EXPECT_EQ(got["receipt@x.pa"].at("subject"), "Recibo de pago — Villa  Sol — 2025-03");
  EXPECT_EQ(got["report@x.pa"].at("subject"), "Informe  Bcc: spy@y.z");
  EXPECT_EQ(got["send@x.pa"].at("subject"), "Aviso Bcc: spy@y.z");
  EXPECT_EQ(got["welcome@x.pa"].at("subject"), "Bienvenido a Villa  Sol");
  EXPECT_EQ(got["batch@x.pa"].at("subject"), "Lote  Bcc: spy@y.z");
}

TEST_F(EmailSenderQueueTest, ReportSizeWarningAboveTheLimitOnly) {
  base::log::ScopedCapture capture;
  // {"recipient":"big@x.pa","subject":"S","message":"<n bytes>"}: 47 bytes around the body.
  const std::string frame = R"({"recipient":"big@x.pa","subject":"S","message":""})";
  // The body is made of "x", which needs no escaping, so each character adds one byte to the
  // record. The frame measures 51 bytes, giving a body of 204749 and a record of exactly 204800,
  // which must not warn; one more byte must.
  const std::size_t at_limit = 204800 - frame.size();
  ASSERT_TRUE(sender_->SendReport(base::Background(), "big@x.pa", "S", std::string(at_limit, 'x'), {}));
  EXPECT_TRUE(capture.sink().Find("sqs: report message approaching size limit").empty());
  ASSERT_TRUE(sender_->SendReport(base::Background(), "big@x.pa", "S", std::string(at_limit + 1, 'x'), {}));
  auto warned = capture.sink().Find("sqs: report message approaching size limit");
  ASSERT_EQ(warned.size(), 1u);
  EXPECT_EQ(warned[0].level, base::log::Level::kWarn);
  EXPECT_EQ(warned[0].Get("recipient"), "big@x.pa");
  // The logged size is that of the whole JSON record, not of the HTML body alone.
  EXPECT_EQ(warned[0].Get("sizeBytes"), "204801");
  auto got = queue_->Receive(2);
  ASSERT_EQ(got.size(), 2u);  // sent all the same
  std::vector<std::size_t> sizes = {got[0].body.size(), got[1].body.size()};
  // Sorted because the queue may hand the two messages over in either order.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_THAT(sizes, ElementsAre(204800u, 204801u));
}

// The queue takes messages up to 1 MiB, counting the "ContentType" attribute (33 bytes):
// a report of exactly that much is queued; one byte more is refused before anything is
// sent, with its size and the limit.
TEST_F(EmailSenderQueueTest, AReportLargerThanTheQueueTakesIsRefusedBeforeSending) {
  const std::string frame = R"({"recipient":"huge@x.pa","subject":"S","message":""})";
  // The name, type and value of the attribute count towards the queue's limit: 11 + 6 + 16 = 33
  // bytes.
  const std::size_t attribute = std::string("ContentType").size() + std::string("String").size() +
                                std::string("application/json").size();
  // With a frame of 52 bytes this is 1048491. The record is then 1048543 bytes and, with the
  // attribute's 33, exactly 1048576.
  const std::size_t fits = 1048576 - attribute - frame.size();
  ASSERT_TRUE(sender_->SendReport(base::Background(), "huge@x.pa", "S", std::string(fits, 'x'), {}));
  auto refused = sender_->SendReport(base::Background(), "huge@x.pa", "S", std::string(fits + 1, 'x'), {});
  ASSERT_FALSE(refused);
  // Callers recognise this refusal by its type, which carries the numbers, so the type has to
  // survive any wrapping of the error.
  const auto* big = base::As<application::ports::MessageTooLarge>(refused.error());
  ASSERT_NE(big, nullptr) << refused.error().Text();
  // Includes the attribute's bytes; the record alone would be 1048544.
  EXPECT_EQ(big->size, 1048577u);
  EXPECT_EQ(big->limit, 1048576u);
  // Asks for two although one is expected, so that a second message would be waited for and seen.
  auto got = queue_->Receive(2);
  ASSERT_EQ(got.size(), 1u) << "only the one that fits";
  EXPECT_EQ(got[0].body.size(), 1048576u - attribute);
}

// The password must reach the queue but no log line or error text. The last send is refused on
// purpose, to cover the error path as well.
TEST_F(EmailSenderQueueTest, AccountMailsNeverLogThePassword) {
  // Created before the first send; only what is logged while it exists can be checked.
  base::log::ScopedCapture capture;
  const std::string password = "S3cret-Temp-Pw";
  ASSERT_TRUE(sender_->SendWelcome(base::Background(), "w@x.pa", "Ana", "Villa Sol", password));
  ASSERT_TRUE(sender_->SendPasswordReset(base::Background(), "p@x.pa", "Ana", "Villa Sol", password));
  ASSERT_TRUE(sender_->SendInvitation(base::Background(), "i@x.pa", "Ana", "Villa Sol", "a@x.pa", password));
  auto refused = sender_->SendWelcome(base::Background(), " ", "Ana", "Villa Sol", password);
  ASSERT_FALSE(refused);
  EXPECT_THAT(refused.error().Text(), Not(HasSubstr(password)));
  for (const auto& record : capture.sink().Records()) {
    EXPECT_THAT(record.message, Not(HasSubstr(password)));
    for (const auto& f : record.fields) EXPECT_THAT(f.value, Not(HasSubstr(password))) << f.key;
  }
  auto got = queue_->Receive(3);
  ASSERT_EQ(got.size(), 3u);
  // Shows that the password did travel, so the log checks above cannot pass merely because it was
  // lost on the way. It holds no character that JSON would escape, which lets it be searched for
  // literally.
  for (const auto& m : got) EXPECT_THAT(m.body, HasSubstr("\"password\":\"" + password + "\""));
}

// With 25 entries and one refused, 24 are queued, which takes at least three calls of up to 10.
// The bad entry lies in the middle, so entries before and after it must keep their own results.
TEST_F(EmailSenderQueueTest, BatchQueuesEveryGoodEntryAndRefusesABadOneAlone) {
  std::vector<ports::SendBatchEntry> entries;
  for (int i = 0; i < 25; ++i) {
    entries.push_back({{"b" + std::to_string(i) + "@x.pa", ""}, {"Asunto " + std::to_string(i), "<p>x</p>", "", {}}});
  }
  entries[12].content.subject = "  ";
  auto sent = sender_->SendEach(base::Background(), entries);
  ASSERT_EQ(sent.size(), entries.size());
  for (int i = 0; i < 25; ++i) {
    if (i == 12) continue;
    EXPECT_TRUE(sent[i]) << i << ": " << sent[i].error().Text();
  }
  ASSERT_FALSE(sent[12]);
  EXPECT_EQ(sent[12].error().Text(), "sqs email sender: subject is empty");
  auto got = ReceiveByRecipient(24);
  // Twenty-four distinct recipients among 24 messages: none was queued twice and none was dropped.
  ASSERT_EQ(got.size(), 24u);
  EXPECT_FALSE(got.contains("b12@x.pa"));
  for (int i = 0; i < 25; ++i) {
    if (i == 12) continue;
    std::string to = "b" + std::to_string(i) + "@x.pa";
    ASSERT_TRUE(got.contains(to)) << to;
    EXPECT_EQ(base::EncodeCompact(got[to]),
              "{\"recipient\":\"" + to + "\",\"subject\":\"Asunto " + std::to_string(i) +
                  "\",\"message\":\"\\u003cp\\u003ex\\u003c/p\\u003e\"}");
  }
  // No entries give an empty result, not an error.
  EXPECT_TRUE(sender_->SendEach(base::Background(), {}).empty());
}

// A reminder or a receipt whose queue answer is lost is queued once: neither
// the sender, the cloud client nor the HTTP library sends it again, whether
// the answer was cut off on a new connection or on one kept from an earlier
// send. The failure says the message may have been delivered.
TEST_F(EmailSenderQueueTest, AMessageWhoseAnswerWasLostIsQueuedOnce) {
  using Loss = testsupport::AnswerLosingProxy::Loss;
  // Stands between the sender and the real queue: requests reach the queue, and chosen answers are
  // withheld from the caller.
  testsupport::AnswerLosingProxy proxy(queue_->endpoint());
  // Without this the "kept" cases would not be sent over the connection of the earlier send, and
  // would only repeat the "new" ones.
  proxy.KeepCallerConnections();
  const base::Context ctx = base::Background();
  ports::ReceiptData receipt{"Villa Sol", "12B", "Ana", "2025-03", MoneyFromCents(2550),
                             base::FromCivil(2025, 3, 15, 19, 5), "PAY-12B-2503-AB12", "Pago de mensualidad", false};
  ports::ReminderData reminder{"Villa Sol", "3", "Eva", "2025-03", MoneyFromCents(5000), "2025-03-05", ""};
  struct Case {
    std::string to;
    bool after_another_send;  // on the connection that send used
    std::function<base::Status(EmailSender&, const std::string&)> send;
  };
  const std::vector<Case> cases = {
      {"reminder-new@x.pa", false, [&](EmailSender& s, const std::string& to) { return s.SendReminder(ctx, to, reminder); }},
      {"reminder-kept@x.pa", true, [&](EmailSender& s, const std::string& to) { return s.SendReminder(ctx, to, reminder); }},
      {"receipt-new@x.pa", false, [&](EmailSender& s, const std::string& to) { return s.SendReceipt(ctx, to, receipt); }},
      {"receipt-kept@x.pa", true, [&](EmailSender& s, const std::string& to) { return s.SendReceipt(ctx, to, receipt); }},
  };
  std::size_t queued = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    // A new sender for each case brings its own HTTP client, so no connection from the previous
    // case can be reused by accident.
    auto sender = queue_->SenderThrough(proxy.Url());
    // Clears the loss set up by the previous case, so that the preliminary send below gets its
    // answer.
    proxy.PassAll();
    if (c.after_another_send) {
      ASSERT_TRUE(sender->Send(ctx, {"before-" + c.to, ""}, {"Antes", "<p>antes</p>", "text/html", {}}));
      ++queued;
    }
    // Armed only after the preliminary send, so that the answer lost is the one to the message
    // under test.
    proxy.LoseAnswers("SendMessage", Loss::kDrop, 0, 1);
    auto sent = c.send(*sender, c.to);
    // Counted although the send reports failure, because the queue has already taken the message
    // when the answer is lost.
    ++queued;
    ASSERT_FALSE(sent);
    // This type tells a caller that the outcome is unknown. Treating it as an ordinary failure and
    // sending again could deliver the e-mail twice.
    EXPECT_NE(base::As<ports::DeliveryUnknown>(sent.error()), nullptr) << sent.error().Text();
    EXPECT_EQ(sent.error().Text().rfind("sqs: send message: ", 0), 0u) << sent.error().Text();
  }
  auto got = queue_->Receive(queued);
  std::map<std::string, int> copies;
  for (const auto& m : got) {
    auto body = base::ParseJson(m.body);
    ASSERT_TRUE(body);
    ++copies[base::JsonString(*body, "recipient")];
  }
  // Six in all: one per case and one preliminary send for each of the two "kept" cases. Any hidden
  // resend would make it more.
  EXPECT_EQ(got.size(), queued);
  for (const Case& c : cases) EXPECT_EQ(copies[c.to], 1) << c.to;
}

// The queue takes the message(s) and then answers 500: like a lost answer,
// the send is unconfirmed and never made again, one message per recipient.
TEST_F(EmailSenderQueueTest, AServerFaultAfterTheQueueTookItIsNeverSentAgain) {
  using Loss = testsupport::AnswerLosingProxy::Loss;
  testsupport::AnswerLosingProxy proxy(queue_->endpoint());
  const base::Context ctx = base::Background();
  ports::ReminderData reminder{"Villa Sol", "3", "Eva", "2025-03", MoneyFromCents(5000), "2025-03-05", ""};
  auto sender = queue_->SenderThrough(proxy.Url());

  proxy.LoseAnswers("SendMessage", Loss::kServerError, 0, 1);
  auto one = sender->SendReminder(ctx, "one@x.pa", reminder);
  ASSERT_FALSE(one);
  EXPECT_NE(base::As<ports::DeliveryUnknown>(one.error()), nullptr) << one.error().Text();
  // Counts the requests that went through the proxy, so a repeated attempt would show here even
  // before the queue is read.
  EXPECT_EQ(proxy.Forwarded("SendMessage"), 1);

  proxy.LoseAnswers("SendMessageBatch", Loss::kServerError, 0, 1);
  std::vector<ports::SendBatchEntry> entries;
  for (int i = 0; i < 3; ++i) {
    entries.push_back({{"many" + std::to_string(i) + "@x.pa", ""}, {"Aviso", "<p>hola</p>", "text/html", {}}});
  }
  auto many = sender->SendEach(ctx, entries);
  ASSERT_EQ(many.size(), entries.size());
  // One answer covers the whole batch call, so its loss leaves each of the three messages
  // unconfirmed; none may be reported as sent or as plainly refused.
  for (const auto& st : many) {
    ASSERT_FALSE(st);
    EXPECT_NE(base::As<ports::DeliveryUnknown>(st.error()), nullptr) << st.error().Text();
  }
  EXPECT_EQ(proxy.Forwarded("SendMessageBatch"), 1);

  // One reminder and three batched notices: four messages, one for each recipient.
  auto got = queue_->Receive(4);
  std::map<std::string, int> copies;
  for (const auto& m : got) {
    auto body = base::ParseJson(m.body);
    ASSERT_TRUE(body);
    ++copies[base::JsonString(*body, "recipient")];
  }
  EXPECT_EQ(got.size(), 4u);
  EXPECT_EQ(copies["one@x.pa"], 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(copies["many" + std::to_string(i) + "@x.pa"], 1);
}

// Uses the address of a queue that does not exist, so the service itself refuses the call. The
// prefix names the operation, "send message" or "send message batch", and the batch failure is
// handed to the entry it carried.
TEST_F(EmailSenderQueueTest, QueueFailuresComeBackWrapped) {
  auto missing = std::make_shared<const Client>(
      std::make_shared<CloudSQSAPI>(std::make_shared<const cloud::SQSClient>(queue_->config())),
      Config{queue_->url() + "-missing"});
  auto sender = NewEmailSender(missing, nullptr, "");
  auto one = sender->Send(base::Background(), {"a@x.pa", ""}, {"S", "B", "", {}});
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text().rfind("sqs: send message: ", 0), 0u) << one.error().Text();
  auto many = sender->SendEach(base::Background(), {{{"a@x.pa", ""}, {"S", "B", "", {}}}});
  ASSERT_EQ(many.size(), 1u);
  ASSERT_FALSE(many[0]);
  EXPECT_EQ(many[0].error().Text().rfind("sqs: send message batch: ", 0), 0u) << many[0].error().Text();
}

// Sets queue settings for one test and restores them after.
class ScopedEnv {
 public:
  // A null value means the variable is unset for the scope. List each name once: a second entry
  // would save the value the first had just set, and the destructor, going in the same order,
  // would leave that behind. The environment belongs to the whole process, so this affects
  // everything running meanwhile.
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto [name, value] : values) {
      const char* old = std::getenv(name);
      // Copied into a string at once, since the pointer from getenv may stop being valid when the
      // variable is changed below.
      saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  // nullopt records that the variable was not set, which is restored by unsetting it and is
  // different from an empty value.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(EmailSenderQueueTest, FactoryBuildsASenderOnlyWithAQueueAddress) {
  {
    // A queue name alone is not enough: with neither the full address nor the account id the
    // factory returns null, and callers have to allow for that. The enclosing block restores the
    // environment before the next settings are applied.
    ScopedEnv env({{"SQS_NOTIFICATION_QUEUE_URL", nullptr}, {"SQS_QUEUE_NAME", "emails"}, {"AWS_ACCOUNT_ID", nullptr}});
    EXPECT_EQ(NewEmailSenderFromEnv(queue_->config(), nullptr), nullptr);
  }
  ScopedEnv env({{"SQS_NOTIFICATION_QUEUE_URL", queue_->url().c_str()}, {"TOLVIA_DOWNLOAD_URL", "https://d.example/x"}});
  auto sender = NewEmailSenderFromEnv(queue_->config(), nullptr);
  ASSERT_NE(sender, nullptr);
  // The factory's result also has to work through the Sender port, where a channel is known by its
  // name.
  std::shared_ptr<ports::Sender> channel = sender;
  EXPECT_EQ(channel->Channel(), "email");
  ASSERT_TRUE(sender->SendWelcome(base::Background(), "f@x.pa", "Ana", "Villa Sol", "pw"));
  auto got = queue_->Receive(1);
  ASSERT_EQ(got.size(), 1u);
  // Looks for the download address as the link's visible text, between the escaped ">" and "</a>",
  // where it stands without its scheme.
  EXPECT_THAT(got[0].body, HasSubstr("\\u003ed.example/x\\u003c/a\\u003e"));

  // Without a loaded cloud configuration the sender still exists; its sends fail.
  auto unconfigured = NewEmailSenderFromEnv(cloud::Config{}, nullptr);
  ASSERT_NE(unconfigured, nullptr);
  auto failed = unconfigured->Send(base::Background(), {"a@x.pa", ""}, {"S", "B", "", {}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Text().rfind("sqs: send message: ", 0), 0u) << failed.error().Text();
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
