#include "internal/infrastructure/sqs/client.hpp"

#include <exception>
#include <memory>

#include "internal/application/ports/sender.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::infrastructure::sqs {

SQSAPI::~SQSAPI() = default;

const MessageAttributes& JSONContentTypeAttributes() {
  static const MessageAttributes kAttributes = {
      {"ContentType", MessageAttributeValue{"String", "application/json"}}};
  return kAttributes;
}

Client::Client(std::shared_ptr<SQSAPI> api, Config config) : api_(std::move(api)), config_(std::move(config)) {}

namespace {
constexpr std::string_view kBatchPrefix = "sqs: send message batch";

// True when a call that was made failed in a way that leaves the queue
// possibly holding its messages: the context ended or the connection broke
// while it was under way, or the service answered with a fault of its own
// (5xx) after it may have taken them. A refusal of the request (4xx) is never
// that, nor a fault that kept the request from leaving (nothing listening on
// the queue's port).
bool AnswerLost(const base::Error& err) { return cloud::MaybeSent(err); }

// The failure of a call, under `prefix`: one whose answer was lost carries
// the mark of an unknown outcome (FateOf: kUnknown), so that no caller counts
// it as sent or failed or sends it again; any other is not sent (kNotStored).
base::Error Failure(const base::Error& err, std::string_view prefix) {
  if (!AnswerLost(err)) return base::Wrap(err, prefix);
  return domain::repository::MarkOutcomeUnknown(err, std::string(prefix) + ": " + err.Text());
}
}  // namespace

base::Status Client::SendMessage(const base::Context& ctx, const std::string& body) const {
  constexpr std::string_view kPrefix = "sqs: send message";
  if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, kPrefix));
  if (!api_) return base::Fail(std::string(kPrefix) + ": no queue service client");
  try {
    auto sent = api_->SendMessage(ctx, SendMessageInput{config_.QueueURL, body, JSONContentTypeAttributes()});
    if (!sent) return base::Fail(Failure(sent.error(), kPrefix));
    return base::Ok();
  } catch (const std::exception& e) {
    return base::Fail(std::string(kPrefix) + ": " + e.what());
  }
}


base::Result<std::vector<base::Error>> Client::SendMessageBatchEntries(const base::Context& ctx,
                                                                       const std::vector<std::string>& bodies) const {
  std::vector<base::Error> outcomes(bodies.size());
  if (bodies.empty()) return outcomes;
  if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, kBatchPrefix));
  if (!api_) return base::Fail(std::string(kBatchPrefix) + ": no queue service client");
  try {
    SendMessageBatchInput input{config_.QueueURL, {}};
    input.Entries.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      input.Entries.push_back({"msg-" + std::to_string(i), bodies[i], JSONContentTypeAttributes()});
    }
    auto out = api_->SendMessageBatch(ctx, input);
    if (!out) return base::Fail(Failure(out.error(), kBatchPrefix));
    for (const auto& f : out->Failed) {
      // "msg-<position>", as made above.
      std::size_t pos = bodies.size();
      if (f.Id.starts_with("msg-")) {
        try {
          pos = std::stoul(f.Id.substr(4));
        } catch (const std::exception&) {
        }
      }
      if (pos >= bodies.size()) continue;
      outcomes[pos] = base::Error::New(std::string(kBatchPrefix) + ": " + f.Id + " (" + f.Code + ": " + f.Message + ")");
    }
    return outcomes;
  } catch (const std::exception& e) {
    return base::Fail(std::string(kBatchPrefix) + ": " + e.what());
  }
}

}  // namespace tolvia::infrastructure::sqs
