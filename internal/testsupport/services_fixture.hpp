#pragma once
// What the services tests set up alike, each helper on the local services'
// settings (call TOLVIA_REQUIRE_SERVICES() first); a helper that cannot be
// built fails the calling test and is answered empty.
//
//   auto config = testsupport::ServicesConfig();
//   ASSERT_TRUE(config);
//   table_ = testsupport::ConnectTableBehindProxy();
//   queue_ = std::make_unique<testsupport::TestQueue>(*config, "resend");
//   ASSERT_FALSE(queue_->url().empty());
//   tenant_ = testsupport::AddCommunity(*tenants, "resend", "Las Lomas", 5, 2);
//   ASSERT_FALSE(tenant_.empty());

#include <memory>
#include <optional>
#include <string>

#include "internal/cloud/config.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/queue_mail.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::cloud {
class SQSClient;
}

namespace tolvia::testsupport {

// The shared cloud configuration: the region of AWS_REGION (us-east-1 when
// unset), the default credentials and HTTP client.
std::optional<cloud::Config> ServicesConfig();

// The table twice: directly, and through a proxy in front of the table's
// service that forwards every request and loses the answers it is told to.
struct TableBehindProxy {
  Store direct;
  std::unique_ptr<AnswerLosingProxy> proxy;
  Store through;
};
TableBehindProxy ConnectTableBehindProxy();

// A queue of the test's own (named after `prefix`), deleted with the object, and
// the queue's e-mail sender on it (payment times in UTC, no download link).
class TestQueue : public OwnQueue {
 public:
  TestQueue(const cloud::Config& config, const std::string& prefix);

  // Both the e-mail contract and the channel's sender.
  const QueueEmailSender& sender() const { return sender_; }

 private:
  QueueEmailSender sender_;
};

// Stores a community with an id of its own (made from `prefix`) and the given
// name, due day and grace months; answers the id ("" when it was not stored).
std::string AddCommunity(domain::repository::TenantRepository& tenants, const std::string& prefix,
                         const std::string& name, int due_day, int months);

}  // namespace tolvia::testsupport
