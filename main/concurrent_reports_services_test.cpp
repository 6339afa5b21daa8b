// Many staff asking for reports at once, through the composition root on the
// local services: a real sign-in (user pool, then identity-pool keys that sign
// every store request), then fifty collection reports of a 100-house community
// started together. Every one reaches ready and none fails for want of keys:
// the generations share the process's keys instead of each renewing them, and
// each reads the community's payments in one query rather than one per house.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>

#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/cloud/config.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/testsupport/services.hpp"
#include "main/composition.hpp"

namespace tolvia::main {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

constexpr int kHouses = 100;
constexpr int kGenerations = 50;
constexpr const char* kPassword = "Reports-Pass1!";

// The terminal event ("report:ready" or "report:error") of each generation:
// "ready" or the error's text, by generation.
std::map<std::string, std::string> Ended(const testsupport::fake::Runtime::Events& events) {
  std::map<std::string, std::string> ended;
  for (const auto& [name, payload] : events) {
    if (name != "report:ready" && name != "report:error") continue;
    ended[payload.value("generationId", "")] = name == "report:ready" ? "ready" : payload.value("error", "");
  }
  return ended;
}

TEST(ConcurrentReportsServicesTest, FiftyCollectionReportsAtOnceAllReachReadyWithoutWantingKeys) {
  TOLVIA_REQUIRE_SERVICES();
  const base::Context ctx = base::Background();

  // The community, seeded with the services' own keys.
  auto pool = infrastructure::cognito::LoadConfigFromEnv();
  auto seeding = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
  ASSERT_TRUE(seeding) << seeding.error().Text();
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
  auto store = infrastructure::dynamodb::NewClient(ctx, table, *seeding);
  ASSERT_TRUE(store) << store.error().Text();
  auto sdk = store->SDK();
  const std::string tenant = testsupport::UniqueName("t-reports-load");
  ASSERT_TRUE(infrastructure::dynamodb::NewTenantRepo(sdk, table)
                  ->Create(ctx, entity::ReconstructTenant(tenant, "Villa Concurrida", 5, 3, "", "")));
  auto residences = infrastructure::dynamodb::NewResidenceRepo(sdk, table);
  auto payments = infrastructure::dynamodb::NewPaymentRepo(sdk, table);
  auto owner = vo::NewEmail("dueno@example.com");
  ASSERT_TRUE(owner);
  for (int h = 1; h <= kHouses; ++h) {
    const std::string house = "H" + std::to_string(h);
    ASSERT_TRUE(residences->Create(ctx, entity::ReconstructResidence(tenant, house, "Dueño " + house, *owner, {},
                                                                     vo::MoneyFromCents(5000),
                                                                     entity::kResidenceStatusActive, "")));
    if (h % 3 == 0) {
      ASSERT_TRUE(payments->Create(
          ctx, entity::ReconstructPayment("PAY-" + house + "-01", tenant, house, vo::MoneyFromCents(5000), "2025-01",
                                          base::FromCivil(2025, 1, 10), entity::kPaymentStatusConfirmed, "", "")));
    }
  }
  const std::string email = testsupport::UniqueName("reports-admin") + "@example.com";
  auto address = vo::NewEmail(email);
  ASSERT_TRUE(address);
  ASSERT_TRUE(infrastructure::dynamodb::NewStaffRepo(sdk, table)
                  ->Create(ctx, entity::ReconstructStaff(tenant, "Administradora", *address, entity::kStaffRoleAdmin,
                                                         entity::kStaffStatusActive)));
  auto accounts = infrastructure::cognito::NewClient(*seeding, pool);
  ASSERT_TRUE(accounts->CreateUser(ctx, email, "Temp-Pass1!", "admin", tenant));
  ASSERT_TRUE(accounts->SetUserPassword(ctx, email, kPassword, true));

  // The program as it starts, signed in through its own sign-in call.
  Composition program = NewApp();
  auto events = std::make_shared<testsupport::fake::Runtime>();
  const base::Context shell_ctx = shell::WithRuntime(ctx, events);
  program.app->Startup(shell_ctx);
  auto login = program.bindings->Call("AuthController", "Login", Json::array({email, kPassword}));
  ASSERT_TRUE(login) << login.error().Text();
  const std::string token = login->value("idToken", "");
  ASSERT_FALSE(token.empty()) << login->dump();

  const auto burst = std::chrono::steady_clock::now();
  const Json request{{"token", token}, {"startMonth", 1}, {"startYear", 2025}, {"endMonth", 12}, {"endYear", 2025}};
  std::vector<std::string> ids;
  for (int i = 0; i < kGenerations; ++i) {
    auto started = program.bindings->Call("ReportController", "GenerateDelinquencyReport", Json::array({request}));
    ASSERT_TRUE(started) << started.error().Text();
    ids.push_back(started->value("generationId", ""));
  }
  // Until every generation has ended, or a bound far beyond their own 60-second
  // deadline has passed (then what has ended so far).
  events->WaitUntil([&](const auto& so_far) { return Ended(so_far).size() >= ids.size(); }, std::chrono::minutes(5));
  const auto ended = Ended(events->All());
  // For the log only: how long the burst took on this machine.
  std::printf("%d generations of %d houses ended in %.1f s\n", kGenerations, kHouses,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - burst).count());
  int ready = 0;
  std::map<std::string, int> failures;
  for (const auto& id : ids) {
    auto it = ended.find(id);
    if (it == ended.end()) {
      failures["no terminal event"]++;
    } else if (it->second == "ready") {
      ++ready;
    } else {
      failures[it->second]++;
    }
  }
  // Every generation reaches ready; none ends for want of keys.
  std::printf("%d of %d generations ready; other endings: %s\n", ready, kGenerations, Json(failures).dump().c_str());
  EXPECT_EQ(ready, kGenerations) << Json(failures).dump();
  for (const auto& [error, count] : failures) {
    EXPECT_EQ(error.find("credentials"), std::string::npos) << count << " generations: " << error;
  }
  program.app->Shutdown(shell_ctx);
}

}  // namespace
}  // namespace tolvia::main
