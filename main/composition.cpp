#include "main/composition.hpp"

#include <utility>

#include "internal/base/env.hpp"
#include "internal/base/log.hpp"
#include "internal/adapters/controller/invitation_controller_wiring.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/adapters/controller/staff_controller.hpp"
#include "internal/adapters/controller/tenant_controller.hpp"
#include "internal/application/payment/annual_overview.hpp"
#include "internal/application/payment/payment_history.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/payment/revert_payment.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/application/staff/staff.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/credentials.hpp"
#include "internal/cloud/http.hpp"
#include "internal/infrastructure/cognito/auth_middleware.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/credentials_provider.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "main/communication_wiring.hpp"
#include "main/settings.hpp"

namespace tolvia::main {

namespace cognito = infrastructure::cognito;
namespace controller = adapters::controller;
namespace dynamodb = infrastructure::dynamodb;

Composition NewApp() {
  // 1. Logger: the process's default (discarding) logger.
  base::log::LoggerPtr logger = base::log::Default();

  // 2. Time zone and clock.
  const std::optional<base::Zone> zone = ConfiguredZone(base::Getenv("APP_TIMEZONE"));
  std::shared_ptr<domain::clock::Clock> clock = domain::clock::New(zone);

  // 3. Credentials: the identity pool's temporary keys, when a pool is configured.
  std::shared_ptr<cognito::DynamicCredentialsProvider> creds_provider;
  const cognito::IdentityPoolConfig identity = cognito::LoadIdentityPoolConfigFromEnv();
  if (!identity.identity_pool_id.empty()) {
    auto client = cognito::NewIdentityPoolClient(base::Background(), identity.identity_pool_id, identity.region,
                                                 identity.user_pool_id);
    if (client) {
      creds_provider = cognito::NewDynamicCredentialsProvider(*client);
    } else {
      logger->Warn("identity pool client not built", {{"error", client.error()}});
    }
  }

  // 4. User-pool settings.
  const cognito::Config user_pool = cognito::LoadConfigFromEnv();

  // 5. The HTTP client, 30 seconds per request.
  std::shared_ptr<cloud::HttpClient> http = cloud::NewHttpClient();

  // 6. The shared cloud configuration: the user pool's region, the temporary
  // keys and that HTTP client. Without a provider, every signed request fails;
  // nothing falls back to keys of the environment or the machine.
  std::shared_ptr<cloud::CredentialsProvider> credentials = creds_provider;
  if (!credentials) {
    credentials = std::make_shared<cloud::FuncCredentialsProvider>(
        [](const base::Context&) -> base::Result<cloud::Credentials> {
          return base::Fail("no cloud credentials: no identity pool is configured");
        });
  }
  auto shared_config = cloud::LoadDefaultConfig({.region = user_pool.region, .credentials = credentials, .http = http});
  if (!shared_config) logger->Warn("shared cloud configuration not loaded", {{"error", shared_config.error()}});

  // 7. The data store on DYNAMODB_TOLVIA_TABLE ("tolvia" when empty) and its
  // repositories (the other repositories join here with their issues).
  std::shared_ptr<dynamodb::DynamoDBClient> store_client;
  std::string table_name;
  std::shared_ptr<dynamodb::StaffRepo> staff_repo;
  std::shared_ptr<dynamodb::TenantRepo> tenant_repo;
  std::shared_ptr<dynamodb::NotificationRepo> notification_repo;
  std::shared_ptr<dynamodb::ResidenceRepo> residence_repo;
  std::shared_ptr<dynamodb::PaymentRepo> payment_repo;
  if (shared_config) {
    table_name = base::Getenv("DYNAMODB_TOLVIA_TABLE");
    if (table_name.empty()) table_name = "tolvia";
    auto store = dynamodb::NewClient(base::Background(), table_name, *shared_config);
    if (store) {
      store_client = store->SDK();
      staff_repo = dynamodb::NewStaffRepo(store_client, table_name);
      tenant_repo = dynamodb::NewTenantRepo(store_client, table_name);
      notification_repo = dynamodb::NewNotificationRepo(store_client, table_name);
      residence_repo = dynamodb::NewResidenceRepo(store_client, table_name);
      payment_repo = dynamodb::NewPaymentRepo(store_client, table_name);
    } else {
      logger->Warn("data store not built", {{"error", store.error()}});
    }
  }

  // 8. Token verifier: always built.
  auto verifier = cognito::NewCognitoVerifier(user_pool.user_pool_id, user_pool.client_id, user_pool.region);

  // 9. The user-pool client with its sign-in limiter (5 attempts in 15 minutes).
  std::shared_ptr<cognito::Client> user_pool_client;
  if (shared_config) user_pool_client = cognito::NewClient(*shared_config, user_pool);

  // 10. The three access wrappers: administrators', first staff, second staff.
  auto admin_auth = cognito::NewAuthMiddleware(verifier, staff_repo, {domain::entity::kStaffRoleAdmin});
  auto staff_auth = cognito::NewAuthMiddleware(
      verifier, staff_repo, {domain::entity::kStaffRoleAdmin, domain::entity::kStaffRoleTreasurer});
  auto second_staff_auth = cognito::NewAuthMiddleware(
      verifier, staff_repo, {domain::entity::kStaffRoleAdmin, domain::entity::kStaffRoleTreasurer});

  // 11. CommunityController.
  auto community_controller = controller::NewCommunityController(staff_repo, tenant_repo, second_staff_auth, logger);

  // 12. The first-login acceptor, when the store, the staff repository and the user pool exist.
  auto first_login_acceptor =
      controller::InitAcceptInvitationOnFirstLogin(store_client, table_name, staff_repo, user_pool_client, clock);

  // 13. The queue e-mail sender, only when a queue address is configured (no
  // sender at all otherwise). It serves both the EmailSender and Sender ports.
  std::shared_ptr<infrastructure::sqs::EmailSender> queue_sender =
      infrastructure::sqs::NewEmailSenderFromEnv(shared_config ? *shared_config : cloud::Config{}, clock->Location());
  std::shared_ptr<application::ports::EmailSender> email_sender = queue_sender;

  // 14. InvitationController.
  auto invitation_controller = controller::InitInvitationController(controller::InvitationWiring{
      store_client, table_name, staff_repo, tenant_repo, user_pool_client, clock, email_sender, second_staff_auth,
      admin_auth, logger});

  // 15. The staff use cases (one membership sync for role changes and deletions)
  // and the community settings; the other use cases and controllers of this step
  // join here with their issues, in the order of the composition.
  controller::StaffWiring staff = controller::InitStaff(staff_repo, tenant_repo, user_pool_client, email_sender,
                                                        notification_repo);
  auto get_tenant = application::tenant::NewGetTenant(tenant_repo);
  auto update_tenant = application::tenant::NewUpdateTenant(tenant_repo);
  // Residences and the single-payment road of the ledger.
  controller::ResidenceUseCases residence_use_cases{
      application::residence::NewCreateResidence(residence_repo),
      application::residence::NewListResidencesByTenant(residence_repo),
      application::residence::NewUpdateResidence(residence_repo),
      application::residence::NewDeactivateResidence(residence_repo),
      application::residence::NewDeleteResidence(residence_repo)};
  controller::PaymentUseCases payment_use_cases;
  payment_use_cases.register_payment = application::payment::NewRegisterPayment(
      payment_repo, residence_repo, tenant_repo, email_sender, notification_repo);
  payment_use_cases.get_payment_history = application::payment::NewGetPaymentHistory(payment_repo);
  payment_use_cases.get_annual_overview =
      application::payment::NewGetAnnualOverview(residence_repo, payment_repo, tenant_repo, clock);
  payment_use_cases.revert_payment = application::payment::NewRevertPaymentToPending(payment_repo);
  payment_use_cases.settle_payment = application::payment::NewSettlePayment(
      payment_repo, residence_repo, tenant_repo, email_sender, notification_repo);
  // Bulk and month-range payments, ChargeController, bulk settlement and SettlementController.
  BulkLedgerWiring bulk_ledger = InitBulkLedger(
      {store_client, table_name, payment_repo, residence_repo, tenant_repo, notification_repo, email_sender,
       clock->Location(), staff_auth},
      payment_use_cases);

  // Communication templates and batches (the placeholders read the configured clock).
  CommunicationParts communication = InitCommunicationController(
      {store_client, table_name, queue_sender, admin_auth, logger, staff_auth, clock});

  // 16. The credentials refresher: the provider only, no application object.
  auto refresher = std::make_shared<controller::AppRefresher>(nullptr, creds_provider);

  // 17. NewAppWithDeps with a background context and the parts above.
  AppParts parts;
  parts.creds_provider = creds_provider;
  parts.user_pool = user_pool_client;
  parts.staff_repo = staff_repo;
  parts.admin_auth = admin_auth;
  parts.staff_auth = staff_auth;
  parts.second_staff_auth = second_staff_auth;
  parts.refresher = refresher;
  parts.first_login_acceptor = first_login_acceptor;
  parts.staff = std::move(staff);
  parts.get_tenant = get_tenant;
  parts.update_tenant = update_tenant;
  parts.community_controller = community_controller;
  parts.invitation_controller = invitation_controller;
  parts.residence_use_cases = std::move(residence_use_cases);
  parts.payment_use_cases = std::move(payment_use_cases);
  parts.bulk_ledger = std::move(bulk_ledger);
  parts.communication_controller = communication.controller;
  Composition composition = NewAppWithDeps(base::Background(), std::move(parts));

  // 18. App keeps the verifier; its Shutdown stops the key-set refresh.
  composition.app->SetVerifier(verifier);
  return composition;
}

Composition NewAppWithDeps(const base::Context& /*background*/, AppParts parts) {
  // The updater (NewUpdater, manifest address from the settings), then
  // ResidenceController, PaymentController, DashboardController,
  // NotificationController, StaffController, TenantController, AuthController
  // and FinanceController: added here with their issues.
  auto residence_controller =
      controller::NewResidenceController(parts.residence_use_cases, parts.admin_auth, parts.staff_auth);
  auto payment_controller = controller::NewPaymentController(parts.payment_use_cases, parts.staff_auth);
  auto staff_controller = controller::NewStaffController(parts.staff.use_cases, parts.admin_auth);
  auto tenant_controller =
      controller::NewTenantController(parts.get_tenant, parts.update_tenant, parts.admin_auth, parts.staff_auth);
  controller::AuthControllerDeps auth_deps;
  auth_deps.auth = parts.second_staff_auth;
  auth_deps.login = parts.user_pool;
  auth_deps.mfa = parts.user_pool;
  auth_deps.refresher = parts.refresher;
  auth_deps.get_tenant = parts.get_tenant;
  auth_deps.staff_repo = parts.staff_repo;
  auth_deps.recorder = parts.staff.recorder;
  auth_deps.accept_invitation_on_first_login = parts.first_login_acceptor;
  auto auth_controller = controller::NewAuthController(std::move(auth_deps));

  App::Deps deps;
  deps.creds_provider = std::move(parts.creds_provider);
  // deps.context_aware lists the controllers in the start hook's order (see App::Deps).
  deps.context_aware = {auth_controller,      parts.communication_controller, parts.community_controller, parts.invitation_controller,
                        payment_controller,   residence_controller,       staff_controller,
                        tenant_controller};
  deps.context_aware.push_back(parts.bulk_ledger.charge_controller);
  deps.context_aware.push_back(parts.bulk_ledger.settlement_controller);
  for (auto& stop : parts.bulk_ledger.stop) deps.on_shutdown.push_back(std::move(stop));
  deps.on_shutdown.push_back([payment_controller] { payment_controller->Shutdown(); });

  // The stop hook stops every communication batch.
  if (auto communication = parts.communication_controller) {
    deps.on_shutdown.push_back([communication] { communication->Shutdown(); });
  }

  Composition c;
  c.app = std::make_shared<App>(std::move(deps));

  // The bound objects, in the window's order: App, ResidenceController,
  // PaymentController, ChargeController, DashboardController,
  // NotificationController, StaffController, AuthController, TenantController,
  // FinanceController, CommunicationController, ReportController,
  // SettlementController, CommunityController, InvitationController. Each
  // controller adds one line below App as it is built.
  auto bindings = std::make_shared<shell::Bindings>();
  (void)bindings->Register(App::Bind(c.app));
  (void)bindings->Register(controller::BindResidenceController(residence_controller));
  (void)bindings->Register(controller::BindPaymentController(payment_controller));
  (void)bindings->Register(controller::BindChargeController(parts.bulk_ledger.charge_controller));
  (void)bindings->Register(controller::BindStaffController(staff_controller));
  (void)bindings->Register(controller::BindAuthController(auth_controller));
  (void)bindings->Register(controller::BindTenantController(tenant_controller));
  if (parts.communication_controller) {
    (void)bindings->Register(controller::BindCommunicationController(parts.communication_controller));
  }
  (void)bindings->Register(controller::BindSettlementController(parts.bulk_ledger.settlement_controller));
  (void)bindings->Register(controller::BindCommunityController(parts.community_controller));
  (void)bindings->Register(controller::BindInvitationController(parts.invitation_controller));
  c.bindings = std::move(bindings);
  return c;
}

shell::Options WindowOptions(const Composition& composition, shell::AssetTable assets) {
  shell::Options o;
  o.title = "Tolvia";
  o.width = 1024;
  o.height = 768;
  o.min_width = 800;
  o.min_height = 600;
  o.start_maximised = true;
  o.background = shell::Rgba{27, 38, 54, 1.0};
  o.assets = assets;
  o.bindings = composition.bindings;
  std::shared_ptr<App> app = composition.app;
  o.on_startup = [app](const base::Context& ctx) { app->Startup(ctx); };
  o.on_shutdown = [app](const base::Context& ctx) { app->Shutdown(ctx); };
  return o;
}

}  // namespace tolvia::main
