/*
 * Checks how the queue address is resolved, one table row per combination of settings. Each row
 * builds a guard that replaces the queue variables of the whole process, resolves the address and
 * compares it; the guard's destructor puts the old values back before the next row starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "internal/infrastructure/sqs/config.hpp"

namespace tolvia::infrastructure::sqs {
namespace {

// Sets the queue settings for one case and restores the environment after.
class QueueEnv {
 public:
  // Must list every variable that LoadConfigFromEnv reads itself; one left out would let the
  // developer's own shell change the results.
  static constexpr const char* kNames[] = {"SQS_NOTIFICATION_QUEUE_URL", "SQS_QUEUE_NAME", "AWS_ACCOUNT_ID",
                                           "SQS_REGION", "AWS_REGION"};
  explicit QueueEnv(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* old = std::getenv(name);
      // Keeps "not set" apart from "set but empty", since the destructor unsets the first and
      // writes the second back. The text is copied because a later setenv may invalidate the
      // pointer from getenv.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      auto it = values.find(name);
      // A variable the row does not mention is removed, so leaving it out of a row means unset.
      if (it != values.end()) {
        ::setenv(name, it->second.c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~QueueEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(LoadConfigFromEnv, ResolutionOrder) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::string want;
  };
  // The last row expects DefaultQueueURL() and not a fixed text, so it holds for whatever default
  // the build sets.
  std::vector<Case> cases = {
      {"explicit address wins over name",
       {{"SQS_NOTIFICATION_QUEUE_URL", "http://127.0.0.1:5000/1/q"}, {"SQS_QUEUE_NAME", "n"}, {"AWS_ACCOUNT_ID", "9"}},
       "http://127.0.0.1:5000/1/q"},
      {"name without account: no queue", {{"SQS_QUEUE_NAME", "emails"}}, ""},
      {"name with account, default region",
       {{"SQS_QUEUE_NAME", "emails"}, {"AWS_ACCOUNT_ID", "123456789012"}},
       "https://sqs.us-west-2.amazonaws.com/123456789012/emails"},
      {"SQS_REGION wins over AWS_REGION",
       {{"SQS_QUEUE_NAME", "emails"}, {"AWS_ACCOUNT_ID", "1"}, {"SQS_REGION", "eu-west-1"}, {"AWS_REGION", "us-east-1"}},
       "https://sqs.eu-west-1.amazonaws.com/1/emails"},
      {"AWS_REGION used", {{"SQS_QUEUE_NAME", "emails"}, {"AWS_ACCOUNT_ID", "1"}, {"AWS_REGION", "us-east-1"}},
       "https://sqs.us-east-1.amazonaws.com/1/emails"},
      {"empty values count as unset",
       {{"SQS_NOTIFICATION_QUEUE_URL", ""}, {"SQS_QUEUE_NAME", "q"}, {"AWS_ACCOUNT_ID", "1"}, {"SQS_REGION", ""}},
       "https://sqs.us-west-2.amazonaws.com/1/q"},
      {"values used untrimmed", {{"SQS_NOTIFICATION_QUEUE_URL", " http://x/1/q "}}, " http://x/1/q "},
      {"nothing set: built-in default", {}, DefaultQueueURL()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueueEnv env(c.env);
    EXPECT_EQ(LoadConfigFromEnv(), c.want);
  }
}

}  // namespace
}  // namespace tolvia::infrastructure::sqs
