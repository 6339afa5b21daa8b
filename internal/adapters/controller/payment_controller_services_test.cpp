// The ledger's road on the local services: signed-in staff (real user pool,
// real token verifier and access wrappers), the residence and payment
// controllers over the real store, and the real queue e-mail sender, whose
// receipt is received back from the queue.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/adapters/controller/mail_test_support.hpp"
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

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
namespace payment = application::payment;
namespace residence = application::residence;
using base::Json;

constexpr const char* kTempPassword = "Temp-Pass1!";
constexpr const char* kPassword = "Ledger-Pass1!";

class LedgerRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    auto pool = cognito::LoadConfigFromEnv();
    ASSERT_FALSE(pool.user_pool_id.empty());
    auto config = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
    ASSERT_TRUE(config) << config.error().Text();
    config_ = *config;
    pool.client_id = ReadingAppClient(pool.user_pool_id);
    ASSERT_FALSE(pool.client_id.empty());
    users_ = cognito::NewClient(config_, pool);

    table_ = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = dynamodb::NewClient(ctx_, table_, config_);
    ASSERT_TRUE(store) << store.error().Text();
    auto sdk = store->SDK();
    residences_ = dynamodb::NewResidenceRepo(sdk, table_);
    payments_ = dynamodb::NewPaymentRepo(sdk, table_);
    tenants_ = dynamodb::NewTenantRepo(sdk, table_);
    staff_ = dynamodb::NewStaffRepo(sdk, table_);
    auto notifications = dynamodb::NewNotificationRepo(sdk, table_);
    dynamo_ = std::make_shared<cloud::DynamoDBClient>(config_);
    sqs_ = std::make_shared<cloud::SQSClient>(config_);

    tenant_id_ = testsupport::UniqueName("t-ledger");
    tenant_name_ = "Villa " + testsupport::UniqueName("Ledger");
    ASSERT_TRUE(tenants_->Create(ctx_, entity::ReconstructTenant(tenant_id_, tenant_name_, 5, 3, "", "")));
    admin_email_ = Member("admin", entity::kStaffRoleAdmin);
    treasurer_email_ = Member("tesorera", entity::kStaffRoleTreasurer);

    // The composition of these parts, as at start-up.
    auto verifier = cognito::NewCognitoVerifier(pool.user_pool_id, pool.client_id, pool.region);
    verifier_ = verifier;
    auto session = std::make_shared<cognito::SessionStore>();
    auto admin_auth = cognito::NewAuthMiddleware(verifier, staff_, {entity::kStaffRoleAdmin}, session);
    auto staff_auth = cognito::NewAuthMiddleware(
        verifier, staff_, {entity::kStaffRoleAdmin, entity::kStaffRoleTreasurer}, session);
    auto zone = base::LoadZone("America/Panama");
    auto sender = infrastructure::sqs::NewEmailSenderFromEnv(config_, zone ? *zone : nullptr);
    ASSERT_TRUE(sender) << "the services settings name a queue";
    queue_url_ = infrastructure::sqs::LoadConfigFromEnv();

    residence_controller_ = NewResidenceController(
        {residence::NewCreateResidence(residences_), residence::NewListResidencesByTenant(residences_),
         residence::NewUpdateResidence(residences_), residence::NewDeactivateResidence(residences_),
         residence::NewDeleteResidence(residences_)},
        admin_auth, staff_auth);
    PaymentUseCases uc;
    uc.register_payment = payment::NewRegisterPayment(payments_, residences_, tenants_, sender, notifications);
    uc.settle_payment = payment::NewSettlePayment(payments_, residences_, tenants_, sender, notifications);
    uc.revert_payment = payment::NewRevertPaymentToPending(payments_);
    uc.get_payment_history = payment::NewGetPaymentHistory(payments_);
    uc.get_annual_overview = payment::NewGetAnnualOverview(residences_, payments_, tenants_,
                                                           domain::clock::NewFromSetting("America/Panama"));
    payment_controller_ = NewPaymentController(uc, staff_auth);

    admin_token_ = SignIn(admin_email_);
    treasurer_token_ = SignIn(treasurer_email_);
  }

  void TearDown() override {
    if (verifier_) verifier_->Stop();
  }

  // An app client of the shared pool that puts the e-mail address into ID
  // tokens, as the deployed one does. Made once per test process.
  std::string ReadingAppClient(const std::string& pool_id) {
    static std::mutex mu;
    static std::string id;
    std::lock_guard lock(mu);
    if (id.empty()) {
      cloud::CognitoIdentityProviderClient admin(config_);
      auto made = admin.Call(ctx_, "CreateUserPoolClient",
                             {{"UserPoolId", pool_id},
                              {"ClientName", testsupport::UniqueName("ledger-tests")},
                              {"GenerateSecret", false},
                              {"ExplicitAuthFlows", {"ALLOW_USER_PASSWORD_AUTH", "ALLOW_REFRESH_TOKEN_AUTH"}},
                              {"ReadAttributes", {"email", "custom:tenant_id"}}},
                             cloud::Signing::kSigned);
      if (!made) {
        ADD_FAILURE() << made.error().Text();
        return "";
      }
      id = base::JsonString((*made)["UserPoolClient"], "ClientId");
    }
    return id;
  }

  // A user-pool account and an active membership of the community.
  std::string Member(const std::string& who, const entity::StaffRole& role) {
    const std::string email = testsupport::UniqueName(who) + "@example.com";
    auto address = domain::vo::NewEmail(email);
    EXPECT_TRUE(address);
    EXPECT_TRUE(staff_->Create(ctx_, entity::ReconstructStaff(tenant_id_, "Staff " + who, *address, role,
                                                              entity::kStaffStatusActive)));
    return email;
  }

  // The ID token of a real sign-in (account made, password made permanent).
  std::string SignIn(const std::string& email) {
    auto created = users_->CreateUser(ctx_, email, kTempPassword, "admin", tenant_id_);
    EXPECT_TRUE(created) << (created ? "" : created.error().Text());
    EXPECT_TRUE(users_->SetUserPassword(ctx_, email, kPassword, true));
    auto tokens = users_->Login(ctx_, email, kPassword);
    EXPECT_TRUE(tokens) << (tokens ? "" : tokens.error().Text());
    return tokens ? tokens->id_token : "";
  }

  Json Request(const std::string& token, Json fields = Json::object()) {
    fields["token"] = token;
    return fields;
  }
  Json Ok(const base::Result<Json>& r) {
    EXPECT_TRUE(r) << (r ? "" : r.error().Text());
    return r ? *r : Json();
  }
  std::string Err(const base::Result<Json>& r) {
    EXPECT_FALSE(r) << (r ? r->dump() : "");
    return r ? "" : r.error().Text();
  }

  Json RawItem(const std::string& pk, const std::string& sk) {
    auto got = dynamo_->GetItem(ctx_, {{"TableName", table_}, {"Key", cloud::attr::Key(pk, sk)}, {"ConsistentRead", true}});
    EXPECT_TRUE(got) << (got ? "" : got.error().Text());
    return got && got->contains("Item") ? (*got)["Item"] : Json();
  }

  Json ReceiveMail(const std::string& recipient, const std::string& subject) {
    return testing::ReceiveMail(*sqs_, queue_url_, recipient, subject);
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
  std::string queue_url_;
  std::string tenant_id_, tenant_name_, admin_email_, treasurer_email_, admin_token_, treasurer_token_;
  std::shared_ptr<ResidenceController> residence_controller_;
  std::shared_ptr<PaymentController> payment_controller_;
};

TEST_F(LedgerRoadTest, ResidencesPaymentsReceiptSettlementHistoryAndOverview) {
  const std::string owner_mail = testsupport::UniqueName("owner") + "@example.com";
  // ---- An administrator creates residences; IDs are normalised, the list is in natural order.
  for (const char* house : {"A-10", "A 2", "b1"}) {
    Json made = Ok(residence_controller_->CreateResidence(
        Request(admin_token_, {{"houseId", house}, {"ownerName", "Ana Pérez"}, {"contactEmail", owner_mail},
                               {"phone", "6000-1234"}, {"monthlyFee", 5000}})
            .dump()));
    EXPECT_EQ(made["createdBy"], admin_email_);
  }
  EXPECT_EQ(Err(residence_controller_->CreateResidence(
                Request(admin_token_, {{"houseId", "A2"}, {"ownerName", "Otro"}, {"monthlyFee", 100}}).dump())),
            "dynamodb: conflict: residence already exists");
  Json list = Ok(residence_controller_->ListResidences(Request(admin_token_).dump()));
  std::vector<std::string> houses;
  for (const auto& r : list["residences"]) houses.push_back(r["houseId"]);
  EXPECT_EQ(houses, (std::vector<std::string>{"A2", "A10", "b1"}));
  EXPECT_EQ(list["residences"][0]["phone"], "60001234");

  // ---- A treasurer can list but not create.
  Json seen = Ok(residence_controller_->ListResidences(Request(treasurer_token_).dump()));
  EXPECT_EQ(seen["residences"].size(), 3u);
  EXPECT_EQ(Err(residence_controller_->CreateResidence(
                Request(treasurer_token_, {{"houseId", "C3"}, {"ownerName", "x"}, {"monthlyFee", 100}}).dump())),
            "forbidden");
  EXPECT_EQ(Err(residence_controller_->ListResidences(Json{{"token", "not-a-token"}}.dump())), "unauthenticated");

  // ---- A payment for a house and month, stored with the table layout.
  Json paid = Ok(payment_controller_->RegisterPayment(
      Request(treasurer_token_, {{"houseId", "A-2"}, {"amountCents", 5000}, {"monthPaid", "2024-03"},
                                 {"dateLogged", "2024-03-05"}})
          .dump()));
  const std::string payment_id = paid["paymentId"];
  EXPECT_EQ(paid["houseId"], "A2");
  EXPECT_EQ(paid["status"], "confirmed");
  EXPECT_EQ(paid["createdBy"], treasurer_email_);
  const std::string pk = "TENANT#" + tenant_id_ + "#HOUSE#A2";
  Json item = RawItem(pk, "PAYMENT#2024-03");
  ASSERT_TRUE(item.is_object());
  EXPECT_EQ(item["GSI1PK"]["S"], "TENANT#" + tenant_id_);
  EXPECT_EQ(item["GSI1SK"]["S"], "HOUSE#A2#PAYMENT#2024-03");
  EXPECT_EQ(item["GSI4PK"]["S"], "PAYMENT#" + payment_id);
  EXPECT_EQ(item["GSI4SK"]["S"], pk + "#PAYMENT#2024-03");
  EXPECT_EQ(item["paymentID"]["S"], payment_id);
  EXPECT_EQ(item["tenantID"]["S"], tenant_id_);
  EXPECT_EQ(item["houseID"]["S"], "A2");
  EXPECT_EQ(item["amount"]["N"], "5000");
  EXPECT_EQ(item["monthPaid"]["S"], "2024-03");
  EXPECT_EQ(item["dateLogged"]["S"], "2024-03-05T00:00:00Z");
  EXPECT_EQ(item["status"]["S"], "confirmed");
  EXPECT_EQ(item["batchID"]["S"], "PAGO-UNICO");
  EXPECT_EQ(item["createdBy"]["S"], treasurer_email_);

  // ---- Its receipt is on the queue.
  const std::string subject = "Recibo de pago — " + tenant_name_ + " — 2024-03";
  Json mail = ReceiveMail(owner_mail, subject);
  ASSERT_TRUE(mail.is_object()) << "no receipt \"" << subject << "\" for " << owner_mail << " on the queue";
  EXPECT_NE(base::JsonString(mail, "message").find("A2"), std::string::npos);

  // ---- The same month again is refused.
  EXPECT_EQ(Err(payment_controller_->RegisterPayment(
                Request(admin_token_, {{"houseId", "A2"}, {"amountCents", 5000}, {"monthPaid", "2024-03"}}).dump())),
            "month already has a registered payment");

  // ---- A month is settled with a reason.
  Json settled = Ok(payment_controller_->SettleMonth(
      Request(admin_token_, {{"houseId", "A10"}, {"monthPaid", "2024-01"}, {"description", "Condonado por asamblea"}})
          .dump()));
  EXPECT_EQ(settled["status"], "settled");
  EXPECT_EQ(settled["amountCents"], 0);
  EXPECT_EQ(RawItem("TENANT#" + tenant_id_ + "#HOUSE#A10", "PAYMENT#2024-01")["status"]["S"], "settled");
  Json settled_mail = ReceiveMail(owner_mail, "Recibo de pago — " + tenant_name_ + " — 2024-01");
  EXPECT_TRUE(settled_mail.is_object()) << "the settled receipt is queued too";

  // ---- History and overview show them.
  Json history = Ok(payment_controller_->GetPaymentHistory(Request(treasurer_token_, {{"houseId", "A2"}}).dump()));
  ASSERT_EQ(history["payments"].size(), 1u);
  EXPECT_EQ(history["payments"][0]["paymentId"], payment_id);
  EXPECT_EQ(history["payments"][0]["dateLogged"], "2024-03-05");
  Json settled_history = Ok(payment_controller_->GetPaymentHistory(Request(admin_token_, {{"houseId", "A10"}}).dump()));
  ASSERT_EQ(settled_history["payments"].size(), 1u);
  EXPECT_EQ(settled_history["payments"][0]["description"], "Condonado por asamblea");

  Json overview = Ok(payment_controller_->GetAnnualOverview(Request(treasurer_token_, {{"year", 2024}}).dump()));
  EXPECT_EQ(overview["totalResidences"], 3);
  ASSERT_EQ(overview["residences"].size(), 3u);
  EXPECT_EQ(overview["residences"][0]["houseId"], "A2");
  EXPECT_EQ(overview["residences"][0]["paidMonths"], Json::array({"2024-03"}));
  EXPECT_EQ(overview["residences"][1]["paidMonths"], Json::array({"2024-01"}));
  EXPECT_EQ(overview["residences"][2]["paidMonths"], Json::array());
  EXPECT_EQ(overview["monthlyDelinquency"][2]["paidCount"], 1);
  EXPECT_EQ(overview["monthlyDelinquency"][0]["paidCount"], 1);
  EXPECT_EQ(overview["monthlyDelinquency"][0]["delinquentCount"], 2) << "2024 is a past year: January is due";
  EXPECT_EQ(overview["fullyPaidCount"], 0);

  // ---- The stored confirmed payment goes back to pending and stops counting.
  Json reverted = Ok(payment_controller_->RevertPaymentToPending(
      Request(admin_token_, {{"paymentId", payment_id}}).dump()));
  EXPECT_EQ(reverted, (Json{{"paymentId", payment_id}, {"status", "pending"}}));
  EXPECT_EQ(RawItem(pk, "PAYMENT#2024-03")["status"]["S"], "pending");
  EXPECT_EQ(RawItem(pk, "PAYMENT#2024-03")["amount"]["N"], "5000");
  EXPECT_EQ(Err(payment_controller_->RevertPaymentToPending(
                Request(admin_token_, {{"paymentId", settled["paymentId"]}}).dump())),
            "payment cannot be reverted to pending");
  Json after = Ok(payment_controller_->GetAnnualOverview(Request(admin_token_, {{"year", 2024}}).dump()));
  EXPECT_EQ(after["residences"][0]["paidMonths"], Json::array());
}

TEST_F(LedgerRoadTest, AnotherCommunitysPaymentIsNeitherSeenNorReverted) {
  // A payment of another community, stored directly.
  const std::string other = testsupport::UniqueName("t-other");
  auto foreign = entity::NewPayment(other, "A1", domain::vo::MoneyFromCents(100), "2024-02");
  ASSERT_TRUE(foreign);
  ASSERT_TRUE(foreign->Confirm());
  ASSERT_TRUE(payments_->Create(ctx_, *foreign));

  EXPECT_EQ(Err(payment_controller_->RevertPaymentToPending(
                Request(admin_token_, {{"paymentId", foreign->PaymentID()}}).dump())),
            "payment does not belong to this tenant");
  EXPECT_EQ(RawItem("TENANT#" + other + "#HOUSE#A1", "PAYMENT#2024-02")["status"]["S"], "confirmed");
  Json history = Ok(payment_controller_->GetPaymentHistory(Request(admin_token_, {{"houseId", "A1"}}).dump()));
  EXPECT_EQ(history["payments"], Json::array());
}

}  // namespace
}  // namespace tolvia::adapters::controller
