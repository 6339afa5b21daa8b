#include "internal/infrastructure/sqs/client.hpp"

#include <exception>

namespace tolvia::infrastructure::sqs {

SQSAPI::~SQSAPI() = default;

const MessageAttributes& JSONContentTypeAttributes() {
  static const MessageAttributes kAttributes = {
      {"ContentType", MessageAttributeValue{"String", "application/json"}}};
  return kAttributes;
}

Client::Client(std::shared_ptr<SQSAPI> api, Config config) : api_(std::move(api)), config_(std::move(config)) {}

base::Status Client::SendMessage(const base::Context& ctx, const std::string& body) const {
  constexpr std::string_view kPrefix = "sqs: send message";
  if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, kPrefix));
  if (!api_) return base::Fail(std::string(kPrefix) + ": no queue service client");
  try {
    auto sent = api_->SendMessage(ctx, SendMessageInput{config_.QueueURL, body, JSONContentTypeAttributes()});
    if (!sent) return base::Fail(base::Wrap(sent.error(), kPrefix));
    return base::Ok();
  } catch (const std::exception& e) {
    return base::Fail(std::string(kPrefix) + ": " + e.what());
  }
}

base::Status Client::SendMessageBatch(const base::Context& ctx, const std::vector<std::string>& bodies) const {
  constexpr std::string_view kPrefix = "sqs: send message batch";
  if (bodies.empty()) return base::Ok();
  if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, kPrefix));
  if (!api_) return base::Fail(std::string(kPrefix) + ": no queue service client");
  try {
    SendMessageBatchInput input{config_.QueueURL, {}};
    input.Entries.reserve(bodies.size());
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      input.Entries.push_back({"msg-" + std::to_string(i), bodies[i], JSONContentTypeAttributes()});
    }
    auto out = api_->SendMessageBatch(ctx, input);
    if (!out) return base::Fail(base::Wrap(out.error(), kPrefix));
    if (!out->Failed.empty()) {
      std::string text = std::string(kPrefix) + ": " + std::to_string(out->Failed.size()) + " of " +
                         std::to_string(bodies.size()) + " entries failed: ";
      for (std::size_t i = 0; i < out->Failed.size(); ++i) {
        const auto& f = out->Failed[i];
        if (i > 0) text += ", ";
        text += f.Id + " (" + f.Code + ": " + f.Message + ")";
      }
      return base::Fail(std::move(text));
    }
    return base::Ok();
  } catch (const std::exception& e) {
    return base::Fail(std::string(kPrefix) + ": " + e.what());
  }
}

}  // namespace tolvia::infrastructure::sqs
