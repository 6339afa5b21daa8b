/*
 * Seeds one community and two staff members for each test and signs both in, so that the tests
 * call controllers with ID tokens the verifier can check. SetUp works in dependency order:
 * configuration and app client, repositories, the seeded rows, the verifier with its two wrappers,
 * the queue and the sender, and last the sign-ins. An account and its membership row meet only in
 * the e-mail address and the community's id, so Member comes before SignIn. Request, Ok and Err
 * then shape the calls and their answers, while RawItem and ReceiveMail read back what a call left
 * behind.
 */
#pragma once
// The fixture of the ledger's roads on the local services: a community with an
// administrator and a treasurer signed in through the real user pool, the real
// token verifier and access wrappers, the repositories on the real table, the
// real queue e-mail sender, and the means to read items and queued e-mails
// back. Each test builds the controllers it drives from these parts.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/testsupport/mail.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/payment_history.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/base/env.hpp"
#include "internal/cloud/attr.hpp"
#include "internal/cloud/cognito.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/dynamodb.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/auth_middleware.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/session_store.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/testsupport/services.hpp"

#include "internal/application/ports/email_sender.hpp"

namespace tolvia::adapters::controller {

namespace cognito = infrastructure::cognito;
namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace payment = application::payment;
namespace residence = application::residence;
using base::Json;

// Only the password an account is created with. Cognito answers a sign-in on a temporary password
// with a challenge instead of tokens, so SignIn replaces it with kPassword before logging in.
inline constexpr const char* kTempPassword = "Temp-Pass1!";
inline constexpr const char* kPassword = "Ledger-Pass1!";

class LedgerServicesFixture : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp at once: GoogleTest then skips the test body but still runs
  // TearDown, with the later members still null.
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto pool = cognito::LoadConfigFromEnv();
    ASSERT_FALSE(pool.user_pool_id.empty());
    auto config = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
    ASSERT_TRUE(config) << config.error().Text();
    config_ = *config;
    // Needs config_, from which the admin client is built. The id replaces the configured one
    // before users_ and the verifier take it, because an ID token carries its app client's id as
    // audience and both sides must agree on it.
    pool.client_id = ReadingAppClient(pool.user_pool_id);
    ASSERT_FALSE(pool.client_id.empty());
    users_ = cognito::NewClient(config_, pool);

    table_ = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = dynamodb::NewClient(ctx_, table_, config_);
    ASSERT_TRUE(store) << store.error().Text();
    auto sdk = store->SDK();
    sdk_ = sdk;
    residences_ = dynamodb::NewResidenceRepo(sdk, table_);
    payments_ = dynamodb::NewPaymentRepo(sdk, table_);
    tenants_ = dynamodb::NewTenantRepo(sdk, table_);
    staff_ = dynamodb::NewStaffRepo(sdk, table_);
    auto notifications = dynamodb::NewNotificationRepo(sdk, table_);
    // A client beside the repositories' own, so that RawItem sees the stored attributes and not
    // what a repository makes of them.
    dynamo_ = std::make_shared<cloud::DynamoDBClient>(config_);
    sqs_ = std::make_shared<cloud::SQSClient>(config_);

    tenant_id_ = testsupport::UniqueName("t-ledger");
    tenant_name_ = "Villa " + testsupport::UniqueName("Ledger");
    ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(tenant_id_, tenant_name_, 5, 3, "", "")));
    // Member writes through staff_ under tenant_id_, so both must be set by now.
    admin_email_ = Member("admin", entity::kStaffRoleAdmin);
    treasurer_email_ = Member("tesorera", entity::kStaffRoleTreasurer);

    // The composition of these parts, as at start-up.
    auto verifier = cognito::NewCognitoVerifier(pool.user_pool_id, pool.client_id, pool.region);
    // Kept for TearDown, which has to stop it.
    verifier_ = verifier;
    auto session = std::make_shared<cognito::SessionStore>();
    session_ = session;
    // The two wrappers differ in their role lists alone: the treasurer is named in the second and
    // not in the first.
    auto admin_auth = cognito::NewAuthMiddleware(verifier, staff_, {entity::kStaffRoleAdmin}, session);
    auto staff_auth = cognito::NewAuthMiddleware(
        verifier, staff_, {entity::kStaffRoleAdmin, entity::kStaffRoleTreasurer}, session);
    own_queue_ = std::make_unique<testsupport::OwnQueue>("mail", sqs_);
    // Must come before the sender and queue_url_ are made: both are read from the settings, and
    // would otherwise follow whatever queue was named there before.
    own_queue_->NameInSettings();
    ASSERT_FALSE(own_queue_->url().empty());
    auto zone = base::LoadZone("America/Panama");
    // A zone that cannot be loaded does not end the set-up; the sender is then given a null zone.
    auto sender = infrastructure::sqs::NewEmailSenderFromEnv(config_, zone ? *zone : nullptr);
    ASSERT_TRUE(sender) << "the services settings name a queue";
    queue_url_ = infrastructure::sqs::LoadConfigFromEnv();

    admin_auth_ = admin_auth;
    staff_auth_ = staff_auth;
    sender_ = sender;
    notifications_ = notifications;

    admin_token_ = SignIn(admin_email_);
    treasurer_token_ = SignIn(treasurer_email_);
  }

  void TearDown() override {
    // Null when SetUp ended before the verifier was made.
    if (verifier_) verifier_->Stop();
  }

  // An app client of the shared pool that puts the e-mail address into ID
  // tokens, as the deployed one does. Made once per test process.
  std::string ReadingAppClient(const std::string& pool_id) {
    // Statics, so that the fixtures of all tests in the process share one client id; the first
    // successful call fixes it, and later calls return it without looking at pool_id.
    static std::mutex mu;
    static std::string id;
    std::lock_guard lock(mu);
    if (id.empty()) {
      cloud::CognitoIdentityProviderClient admin(config_);
      // Without a client secret the sign-in calls need no secret hash. The password flow has to be
      // allowed explicitly, and the tenant attribute must be readable, like the address, to appear
      // in ID tokens.
      auto made = admin.Call(ctx_, "CreateUserPoolClient",
                             {{"UserPoolId", pool_id},
                              {"ClientName", testsupport::UniqueName("ledger-tests")},
                              {"GenerateSecret", false},
                              {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"}},
                              {"ReadAttributes", {"email", "custom:tenant_id"}}},
                             cloud::Signing::kSigned);
      if (!made) {
        // The id stays empty after a failure, so the next test tries again; the caller's ASSERT on
        // the empty answer ends this set-up.
        ADD_FAILURE() << made.error().Text();
        return "";
      }
      id = base::JsonString((*made)["UserPoolClient"], "ClientId");
    }
    return id;
  }

  // A user-pool account and an active membership of the community.
  std::string Member(const std::string& who, const entity::StaffRole& role) {
    // The address is returned because SignIn must create the account under the same one.
    const std::string email = testsupport::UniqueName(who) + "@example.com";
    auto address = domain::vo::NewEmail(email);
    EXPECT_TRUE(address);
    EXPECT_TRUE(staff_->Create(ctx_, entity::ReconstructStaff(tenant_id_, "Staff " + who, *address, role,
                                                              entity::kStaffStatusActive)));
    return email;
  }

  // The ID token of a real sign-in (account made, password made permanent).
  std::string SignIn(const std::string& email) {
    // Both accounts are created with "admin" here, the treasurer's too; their roles differ in the
    // rows Member wrote.
    auto created = users_->CreateUser(ctx_, email, kTempPassword, "admin", tenant_id_);
    EXPECT_TRUE(created) << (created ? "" : created.error().Text());
    EXPECT_TRUE(users_->SetUserPassword(ctx_, email, kPassword, true));
    auto tokens = users_->Login(ctx_, email, kPassword);
    EXPECT_TRUE(tokens) << (tokens ? "" : tokens.error().Text());
    // The EXPECTs above are not fatal, so after a failed sign-in the test is marked failed but
    // still runs, with an empty token.
    return tokens ? tokens->id_token : "";
  }

  // Takes the fields by value, so the caller's object stays as it was; a "token" already among
  // them is replaced.
  Json Request(const std::string& token, Json fields = Json::object()) {
    fields["token"] = token;
    return fields;
  }
  // A failed call marks the test as failed and yields a null value, so the lines after it still
  // run.
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  // The reverse of Ok: an unexpected success is the failure, printed with its answer, and yields
  // an empty text.
  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }

  Json RawItem(const std::string& pk, const std::string& sk) {
    // The consistent read makes a write that has just been acknowledged visible. A missing item is
    // no failure: the answer is then null, which lets a test check for absence.
    auto got = dynamo_->GetItem(ctx_, {{"TableName", table_}, {"Key", cloud::attr::Key(pk, sk)}, {"ConsistentRead", true}});
    EXPECT_TRUE(got) << (got ? "" : got.error().Text());
    return got && got->contains("Item") ? (*got)["Item"] : Json();
  }

  Json ReceiveMail(const std::string& recipient, const std::string& subject) {
    return testsupport::ReceiveMail(*sqs_, queue_url_, recipient, subject);
  }

  base::Context ctx_ = base::Background();
  cloud::Config config_;
  std::string table_;
  std::shared_ptr<cognito::Client> users_;
  std::shared_ptr<cognito::CognitoVerifier> verifier_;
  std::shared_ptr<dynamodb::ResidenceRepo> residences_;
  std::shared_ptr<dynamodb::PaymentRepo> payments_;
  std::shared_ptr<dynamodb::TenantRepo> tenants_;
  std::shared_ptr<dynamodb::StaffRepo> staff_;
  std::shared_ptr<cloud::DynamoDBClient> dynamo_;
  std::shared_ptr<cloud::SQSClient> sqs_;
  // Declared after sqs_ and so destroyed before it, while the fixture still holds the client.
  std::unique_ptr<testsupport::OwnQueue> own_queue_;
  std::string queue_url_;
  std::string tenant_id_, tenant_name_, admin_email_, treasurer_email_, admin_token_, treasurer_token_;
  base::HandlerWrapperPtr admin_auth_, staff_auth_;
  // The sign-in state both wrappers read (the calls carry their tokens).
  std::shared_ptr<cognito::SessionStore> session_;
  std::shared_ptr<application::ports::EmailSender> sender_;
  std::shared_ptr<dynamodb::NotificationRepo> notifications_;
  // The table client the repositories share, for a test that builds another one on it.
  std::shared_ptr<dynamodb::TableClient> sdk_;
};


}  // namespace tolvia::adapters::controller
