#pragma once
// The queue service contract served by the project's cloud client: the two
// send operations translated to and from the service's JSON protocol.

#include <memory>

#include "internal/infrastructure/sqs/client.hpp"

namespace tolvia::cloud {
class SQSClient;
}

namespace tolvia::infrastructure::sqs {

class CloudSQSAPI : public SQSAPI {
 public:
  explicit CloudSQSAPI(std::shared_ptr<const cloud::SQSClient> client);

  base::Status SendMessage(const base::Context& ctx, const SendMessageInput& input) override;
  // The answer's "Successful" identifiers and "Failed" entries.
  base::Result<SendMessageBatchOutput> SendMessageBatch(const base::Context& ctx,
                                                        const SendMessageBatchInput& input) override;

 private:
  std::shared_ptr<const cloud::SQSClient> client_;
};

}  // namespace tolvia::infrastructure::sqs
