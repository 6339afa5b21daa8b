/*
 * Assembles the local-service pieces a test needs: configuration, a table reached by two routes, a
 * queue with its sender, and a stored community. A failed configuration load or community write is
 * reported to gtest and answered empty, so the caller has to check the result before using it.
 */
#include "internal/testsupport/services_fixture.hpp"

#include <gtest/gtest.h>

#include "internal/base/context.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::testsupport {

std::optional<cloud::Config> ServicesConfig() {
  auto config = cloud::LoadDefaultConfig({.region = base::GetenvOr("AWS_REGION", "us-east-1"),
                                          .credentials = nullptr, .http = nullptr});
  if (!config) {
    ADD_FAILURE() << config.error().Text();
    return std::nullopt;
  }
  return *config;
}

TableBehindProxy ConnectTableBehindProxy() {
  TableBehindProxy t;
  t.direct = ConnectStore();
  t.proxy = std::make_unique<AnswerLosingProxy>(TableEndpoint());
  // The proxy must exist first, since this connection is made to its URL.
  t.through = ConnectStoreThrough(t.proxy->Url());
  return t;
}

// The base class is built before sender_, so sqs() and url() already hold the queue's values when
// the sender is made from them.
TestQueue::TestQueue(const cloud::Config& config, const std::string& prefix)
    : OwnQueue(prefix, std::make_shared<cloud::SQSClient>(config)), sender_(NewQueueEmailSender(sqs(), url())) {}

std::string AddCommunity(domain::repository::TenantRepository& tenants, const std::string& prefix,
                         const std::string& name, int due_day, int months) {
  std::string id = UniqueName(prefix);
  auto stored = tenants.Create(base::Background(),
                               domain::entity::ReconstructTenant(id, name, due_day, months, "", ""));
  if (!stored) {
    ADD_FAILURE() << stored.error().Text();
    return "";
  }
  return id;
}

}  // namespace tolvia::testsupport
