#pragma once
// The queue service's calls (infrastructure::sqs::SQSAPI) in memory: records
// every call and answers what the test set: one entry refused in one batch
// call, the entries whose body holds a text refused, one batch call failing as
// a whole, every call failing, or single sends refused.

#include <cstddef>
#include <string>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/infrastructure/sqs/client.hpp"

namespace tolvia::testsupport::fake {

class QueueAPI final : public infrastructure::sqs::SQSAPI {
 public:
  std::vector<infrastructure::sqs::SendMessageInput> singles;
  std::vector<infrastructure::sqs::SendMessageBatchInput> batches;

  // The entry `refuse_id` of batch call number `refuse_in_call` (1 first) is
  // refused ("InvalidParameterValue").
  std::string refuse_id;
  std::size_t refuse_in_call = 0;
  // Entries whose body holds this text are refused ("InvalidMessageContents").
  std::string refuse_text;
  // Batch call number `fail_call` (1 first) fails as a whole ("network down").
  std::size_t fail_call = 0;
  // When set, every call fails with it.
  base::Error fail_with;
  // Single sends fail ("no single sends expected").
  bool refuse_singles = false;

  base::Status SendMessage(const base::Context&, const infrastructure::sqs::SendMessageInput& input) override {
    singles.push_back(input);
    if (fail_with) return base::Fail(fail_with);
    if (refuse_singles) return base::Fail("no single sends expected");
    return base::Ok();
  }
  base::Result<infrastructure::sqs::SendMessageBatchOutput> SendMessageBatch(
      const base::Context&, const infrastructure::sqs::SendMessageBatchInput& input) override {
    batches.push_back(input);
    if (fail_with) return base::Fail(fail_with);
    if (batches.size() == fail_call) return base::Fail("network down");
    infrastructure::sqs::SendMessageBatchOutput out;
    for (const auto& e : input.Entries) {
      if (refuse_id == e.Id && batches.size() == refuse_in_call) {
        out.Failed.push_back({e.Id, "InvalidParameterValue", "refused", true});
      } else if (!refuse_text.empty() && e.MessageBody.find(refuse_text) != std::string::npos) {
        out.Failed.push_back({e.Id, "InvalidMessageContents", "refused", true});
      } else {
        out.SuccessfulIds.push_back(e.Id);
      }
    }
    return out;
  }
};

}  // namespace tolvia::testsupport::fake
