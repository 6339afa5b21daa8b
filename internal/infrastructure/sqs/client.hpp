#pragma once
// The queue client: puts message bodies on the one e-mail queue. It knows
// nothing of e-mail. Every message carries exactly one message attribute,
// "ContentType" (String) = "application/json", and nothing else (no delay,
// group or deduplication values). No retry and no time-out of its own: the
// call's context bounds each call. Holds no mutable state after construction.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/sqs/config.hpp"

namespace tolvia::infrastructure::sqs {

struct MessageAttributeValue {
  std::string DataType;
  std::string StringValue;
};
using MessageAttributes = std::map<std::string, MessageAttributeValue>;

struct SendMessageInput {
  std::string QueueUrl;
  std::string MessageBody;
  MessageAttributes Attributes;
};

struct SendMessageBatchEntry {
  std::string Id;
  std::string MessageBody;
  MessageAttributes Attributes;
};

struct SendMessageBatchInput {
  std::string QueueUrl;
  std::vector<SendMessageBatchEntry> Entries;
};

// An entry the service refused inside a batch call that itself succeeded.
struct BatchResultErrorEntry {
  std::string Id;
  std::string Code;
  std::string Message;
  bool SenderFault = false;
};

struct SendMessageBatchOutput {
  std::vector<std::string> SuccessfulIds;
  std::vector<BatchResultErrorEntry> Failed;
};

// The two operations of the queue service the client uses.
class SQSAPI {
 public:
  virtual ~SQSAPI();
  virtual base::Status SendMessage(const base::Context& ctx, const SendMessageInput& input) = 0;
  virtual base::Result<SendMessageBatchOutput> SendMessageBatch(const base::Context& ctx,
                                                                const SendMessageBatchInput& input) = 0;
};

class Client {
 public:
  Client(std::shared_ptr<SQSAPI> api, Config config);

  // One message with `body` unchanged; failures come back as
  // "sqs: send message: <cause>". When the call went out and its answer was
  // lost (the context ended or the connection broke under way) or was a
  // fault of the service's own (5xx) the error carries
  // ports::DeliveryUnknown: the queue may hold the message. A call
  // that never left (nothing listens on the queue's port) is a plain failure.
  base::Status SendMessage(const base::Context& ctx, const std::string& body) const;

  // The bodies (at most 10) in one batch call, entry identifiers "msg-0",
  // "msg-1", ... in list order; an empty list succeeds without a call. The
  // answer is one outcome per body, in order: empty when
  // the service queued it, else that entry's refusal ("sqs: send message
  // batch: msg-1 (Code: message)"). Only the call's own failure is the error
  // ("sqs: send message batch: <cause>");
  // when the call went out and its answer was lost (the context ended or the
  // connection broke under way, or a 5xx came back) that error carries
  // ports::DeliveryUnknown, as
  // the queue may hold every body of it. A context ended before the call
  // makes no call and is a plain failure, as is a call that never left.
  // Neither operation sends a call again once its request may have left.
  base::Result<std::vector<base::Error>> SendMessageBatchEntries(const base::Context& ctx,
                                                                 const std::vector<std::string>& bodies) const;

  const Config& config() const { return config_; }

 private:
  std::shared_ptr<SQSAPI> api_;
  Config config_;
};

// The single attribute every message carries.
const MessageAttributes& JSONContentTypeAttributes();

}  // namespace tolvia::infrastructure::sqs
