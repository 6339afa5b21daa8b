#pragma once
// Test support of the controllers' services tests: the e-mail a use case put on
// the local queue, received back (a queue of the test's own: OwnQueue in
// queue_mail.hpp). Test-only.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::testsupport {

// Receives from the queue until the message with this subject and
// recipient arrives (or `wait` passes). Other messages are left on the queue
// untouched (hidden for two seconds, so that later receives reach past them,
// then visible again); ours is deleted. Null when none came.
inline base::Json ReceiveMail(cloud::SQSClient& sqs, const std::string& queue_url, const std::string& recipient,
                              const std::string& subject, std::chrono::seconds wait = std::chrono::seconds(30)) {
  const base::Context ctx = base::Background();
  auto until = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < until) {
    auto got = sqs.ReceiveMessage(ctx, {{"QueueUrl", queue_url},
                                        {"MaxNumberOfMessages", 10},
                                        {"WaitTimeSeconds", 1},
                                        {"VisibilityTimeout", 2}});
    if (!got) {
      ADD_FAILURE() << got.error().Text();
      return base::Json();
    }
    for (const auto& m : got->value("Messages", base::Json::array())) {
      auto body = base::ParseJson(base::JsonString(m, "Body"));
      if (!body || !body->is_object()) continue;
      if (base::JsonString(*body, "recipient") == recipient && base::JsonString(*body, "subject") == subject) {
        (void)sqs.DeleteMessage(ctx, {{"QueueUrl", queue_url}, {"ReceiptHandle", m.value("ReceiptHandle", "")}});
        return *body;
      }
    }
  }
  return base::Json();
}

}  // namespace tolvia::testsupport
