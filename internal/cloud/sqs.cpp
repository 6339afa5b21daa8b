/*
 * Puts the queue operations on the shared JSON transport: each method passes its request through
 * unchanged, signed, and hands back the decoded answer or the transport's error. What separates
 * them is the resend rule. The two sends use Resend::kUnsentOnly, while the rest go through Call
 * and get the default, kAlways.
 */
#include "internal/cloud/sqs.hpp"

namespace tolvia::cloud {

using base::Json;
using base::Result;

SQSClient::SQSClient(Config config, std::string endpoint)
    : transport_(std::move(config), SQSSpec(), std::move(endpoint)) {}

SQSClient::~SQSClient() = default;

// Passes no resend rule, so a send made through here by name would be retried after a lost answer
// and could be queued twice.
Result<Json> SQSClient::Call(const base::Context& ctx, std::string_view operation, const Json& request) const {
  return transport_.Invoke(ctx, operation, request, Signing::kSigned);
}

// A send whose request may have reached the queue is never sent again here:
// the message could be queued twice. Its caller counts it as unconfirmed.
Result<Json> SQSClient::SendMessage(const base::Context& ctx, const Json& request) const {
  return transport_.Invoke(ctx, "SendMessage", request, Signing::kSigned, Resend::kUnsentOnly);
}
Result<Json> SQSClient::SendMessageBatch(const base::Context& ctx, const Json& request) const {
  return transport_.Invoke(ctx, "SendMessageBatch", request, Signing::kSigned, Resend::kUnsentOnly);
}
// A receive whose answer was lost may already have hidden messages; they return after their
// visibility timeout, so the retry can bring different ones.
Result<Json> SQSClient::ReceiveMessage(const base::Context& ctx, const Json& request) const {
  return Call(ctx, "ReceiveMessage", request);
}
Result<Json> SQSClient::DeleteMessage(const base::Context& ctx, const Json& request) const {
  return Call(ctx, "DeleteMessage", request);
}
Result<Json> SQSClient::GetQueueUrl(const base::Context& ctx, const Json& request) const {
  return Call(ctx, "GetQueueUrl", request);
}
Result<Json> SQSClient::CreateQueue(const base::Context& ctx, const Json& request) const {
  return Call(ctx, "CreateQueue", request);
}
Result<Json> SQSClient::DeleteQueue(const base::Context& ctx, const Json& request) const {
  return Call(ctx, "DeleteQueue", request);
}

}  // namespace tolvia::cloud
