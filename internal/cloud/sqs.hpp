#pragma once
// SQS over the JSON protocol (signed, service "sqs").
//
//   cloud::SQSClient sqs(config);
//   auto sent = sqs.SendMessage(ctx, {{"QueueUrl", url}, {"MessageBody", body},
//       {"MessageAttributes", {{"ContentType", {{"DataType", "String"},
//                                               {"StringValue", "application/json"}}}}}});
//   auto batch = sqs.SendMessageBatch(ctx, {{"QueueUrl", url}, {"Entries", entries}});
//   // (*batch)["Successful"] / (*batch)["Failed"] (per-entry refusals)
//
// Errors: see errors.hpp (QueueDoesNotExist, ...).

#include <string>
#include <string_view>

#include "internal/cloud/transport.hpp"

namespace tolvia::cloud {

class SQSClient {
 public:
  explicit SQSClient(Config config, std::string endpoint = "");
  virtual ~SQSClient();

  virtual base::Result<base::Json> SendMessage(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> SendMessageBatch(const base::Context& ctx,
                                                    const base::Json& request) const;
  virtual base::Result<base::Json> ReceiveMessage(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> DeleteMessage(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> GetQueueUrl(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> CreateQueue(const base::Context& ctx, const base::Json& request) const;
  virtual base::Result<base::Json> DeleteQueue(const base::Context& ctx, const base::Json& request) const;

  base::Result<base::Json> Call(const base::Context& ctx, std::string_view operation,
                                const base::Json& request) const;

  const std::string& endpoint() const { return transport_.endpoint(); }

 private:
  JsonProtocolClient transport_;
};

}  // namespace tolvia::cloud
