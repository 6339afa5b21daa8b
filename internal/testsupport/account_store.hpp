#pragma once
// The repositories on the local services' table, for tests (call
// TOLVIA_REQUIRE_SERVICES() first), and a clock the test sets. Test-only.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "internal/base/context.hpp"
#include "internal/base/env.hpp"
#include "internal/base/time.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::testsupport {

// A table of the test's own, with the layout of the application's table (keys
// and the four secondary indexes), deleted when the last copy of the store goes.
// The local services' transactions copy the whole table they write to, which
// other tests writing into the same shared table at the same time can break.
class OwnTable {
 public:
  OwnTable(std::shared_ptr<cloud::DynamoDBClient> service, std::string name)
      : service_(std::move(service)), name_(std::move(name)) {}
  ~OwnTable() { (void)service_->Call(base::Background(), "DeleteTable", base::Json{{"TableName", name_}}); }
  OwnTable(const OwnTable&) = delete;
  OwnTable& operator=(const OwnTable&) = delete;
  const std::string& name() const { return name_; }

 private:
  std::shared_ptr<cloud::DynamoDBClient> service_;
  std::string name_;
};

inline base::Status CreateTestTable(const cloud::DynamoDBClient& service, const std::string& name) {
  base::Json attributes = base::Json::array();
  base::Json indexes = base::Json::array();
  for (const char* key : {"PK", "SK"}) attributes.push_back({{"AttributeName", key}, {"AttributeType", "S"}});
  for (const auto& [index, projection] : {std::pair{"GSI1", "ALL"}, {"GSI3", "ALL"}, {"GSI4", "KEYS_ONLY"},
                                          {"GSI5", "ALL"}}) {
    const std::string pk = std::string(index) + "PK", sk = std::string(index) + "SK";
    attributes.push_back({{"AttributeName", pk}, {"AttributeType", "S"}});
    attributes.push_back({{"AttributeName", sk}, {"AttributeType", "S"}});
    indexes.push_back({{"IndexName", index},
                       {"KeySchema", base::Json::array({{{"AttributeName", pk}, {"KeyType", "HASH"}},
                                                        {{"AttributeName", sk}, {"KeyType", "RANGE"}}})},
                       {"Projection", {{"ProjectionType", projection}}}});
  }
  base::Json request{{"TableName", name},
                     {"BillingMode", "PAY_PER_REQUEST"},
                     {"AttributeDefinitions", attributes},
                     {"KeySchema", base::Json::array({{{"AttributeName", "PK"}, {"KeyType", "HASH"}},
                                                      {{"AttributeName", "SK"}, {"KeyType", "RANGE"}}})},
                     {"GlobalSecondaryIndexes", indexes}};
  TOLVIA_TRY(service.Call(base::Background(), "CreateTable", request));
  return base::Ok();
}

struct TestStore {
  std::shared_ptr<OwnTable> own_table;
  std::shared_ptr<infrastructure::dynamodb::TableClient> client;
  std::string table;
  std::shared_ptr<testsupport::fake::FixedClock> clock;  // UTC, moved by the test
  std::shared_ptr<infrastructure::dynamodb::StaffRepo> staff;
  std::shared_ptr<infrastructure::dynamodb::TenantRepo> tenants;
  std::shared_ptr<infrastructure::dynamodb::InvitationRepo> invitations;
  std::shared_ptr<infrastructure::dynamodb::NotificationRepo> notifications;
};

// The store on the local services, on a table of its own; fails the test (and answers nullopt) when it
// cannot be built.
inline std::optional<TestStore> OpenTestStore() {
  auto cfg = cloud::LoadDefaultConfig({});
  if (!cfg) {
    ADD_FAILURE() << "cloud config: " << cfg.error().Text();
    return std::nullopt;
  }
  auto service = std::make_shared<cloud::DynamoDBClient>(*cfg);
  const std::string table = testsupport::UniqueName("tolvia-signin");
  if (auto made = CreateTestTable(*service, table); !made) {
    ADD_FAILURE() << "create table: " << made.error().Text();
    return std::nullopt;
  }
  auto own_table = std::make_shared<OwnTable>(service, table);
  auto client = infrastructure::dynamodb::NewClient(base::Background(), table, *cfg);
  if (!client) {
    ADD_FAILURE() << "dynamodb client: " << client.error().Text();
    return std::nullopt;
  }
  TestStore s;
  s.own_table = own_table;
  s.client = client->SDK();
  s.table = table;
  s.clock = std::make_shared<testsupport::fake::FixedClock>(base::TruncateToSeconds(base::Now()), nullptr);
  s.staff = infrastructure::dynamodb::NewStaffRepo(s.client, table);
  s.tenants = infrastructure::dynamodb::NewTenantRepo(s.client, table);
  s.invitations = infrastructure::dynamodb::NewInvitationRepo(s.client, table, s.clock);
  s.notifications = infrastructure::dynamodb::NewNotificationRepo(s.client, table);
  return s;
}

// Stores a community with a unique id and the given name; answers its id.
inline std::string AddTenant(TestStore& s, const std::string& name, int due_day = 5, int months = 3,
                             const std::string& reminder = "", const std::string& delinquency = "") {
  std::string id = testsupport::UniqueName("t");
  auto st = s.tenants->Create(base::Background(),
                              domain::entity::ReconstructTenant(id, name, due_day, months, reminder, delinquency));
  EXPECT_TRUE(st) << (st ? "" : st.error().Text());
  return id;
}

// A unique address.
inline std::string UniqueEmail(const std::string& who) { return testsupport::UniqueName(who) + "@example.com"; }

}  // namespace tolvia::testsupport
