#pragma once
// Test support of the controllers' services tests: the shared cloud configuration of the
// services settings and the store client on the settings' table. Test-only.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/env.hpp"
#include "internal/cloud/config.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

namespace tolvia::testsupport {

// The configuration, the store and the ledger's repositories on it.
struct LocalStore {
  cloud::Config config;
  infrastructure::dynamodb::Client store;
  std::shared_ptr<infrastructure::dynamodb::ResidenceRepo> residences;
  std::shared_ptr<infrastructure::dynamodb::PaymentRepo> payments;
  std::shared_ptr<infrastructure::dynamodb::ChargeRepo> charges;
  std::shared_ptr<infrastructure::dynamodb::TenantRepo> tenants;
  std::shared_ptr<infrastructure::dynamodb::TransactionRepo> transactions;
  std::shared_ptr<infrastructure::dynamodb::NotificationRepo> notifications;
};

// The configuration, the store and the repositories, or none after failing the calling test.
inline std::optional<LocalStore> OpenLocalStore(const base::Context& ctx) {
  auto config = cloud::LoadDefaultConfig({.region = base::GetenvOr("COGNITO_REGION", "us-east-1"),
                                          .credentials = nullptr, .http = nullptr});
  if (!config) {
    ADD_FAILURE() << config.error().Text();
    return std::nullopt;
  }
  auto store = infrastructure::dynamodb::NewClient(ctx, base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia"), *config);
  if (!store) {
    ADD_FAILURE() << store.error().Text();
    return std::nullopt;
  }
  namespace dynamodb = infrastructure::dynamodb;
  const auto& sdk = store->SDK();
  const std::string& table = store->TableName();
  return LocalStore{*config,
                    *store,
                    dynamodb::NewResidenceRepo(sdk, table),
                    dynamodb::NewPaymentRepo(sdk, table),
                    dynamodb::NewChargeRepo(sdk, table),
                    dynamodb::NewTenantRepo(sdk, table),
                    dynamodb::NewTransactionRepo(sdk, table),
                    dynamodb::NewNotificationRepo(sdk, table)};
}

}  // namespace tolvia::testsupport
