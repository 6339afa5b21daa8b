/*
 * Builds the object graph of the application and the options its window runs with. NewApp reads
 * the environment, creates the credentials, the cloud configuration, the store and the access
 * wrappers, then the feature wirings, and gathers the results in an AppParts. NewAppWithDeps turns
 * those parts into the remaining controllers, the App and the bindings, and WindowOptions ties the
 * App to the window's hooks. A missing configuration or store does not end the chain but travels
 * on as null pointers. Pointers are handed over at construction, so each object has to exist
 * before the one that receives it.
 */
#include "main/composition.hpp"

#include <utility>

#include "internal/base/env.hpp"
#include "internal/base/log.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/adapters/controller/staff_controller.hpp"
#include "internal/adapters/controller/tenant_controller.hpp"
#include "internal/application/auth/sign_in.hpp"
#include "internal/application/auth/sign_out.hpp"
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
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/submission_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/sqs/factory.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/credentials_provider.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"
#include "internal/infrastructure/cognito/verifier.hpp"
#include "main/communication_wiring.hpp"
#include "main/report_wiring.hpp"
#include "main/import_wiring.hpp"
#include "main/invitation_wiring.hpp"
#include "main/settings.hpp"
#include "main/staff_wiring.hpp"
#include "main/window_settings.hpp"
#include "main/update_wiring.hpp"

namespace tolvia::main {

namespace cognito = infrastructure::cognito;
namespace controller = adapters::controller;
namespace dynamodb = infrastructure::dynamodb;

namespace {

// The identity pool's temporary keys, when a pool is configured.
std::shared_ptr<cognito::DynamicCredentialsProvider> NewCredentialsProvider(const base::log::LoggerPtr& logger) {
  // The identity pool has its own settings, region included, loaded separately from the user
  // pool's settings that NewApp reads.
  const cognito::IdentityPoolConfig identity = cognito::LoadIdentityPoolConfigFromEnv();
  // A null result means there are no temporary keys. It is an expected outcome here, so nothing is
  // logged, unlike the failed client below.
  if (identity.identity_pool_id.empty()) return nullptr;
  auto client = cognito::NewIdentityPoolClient(base::Background(), identity.identity_pool_id, identity.region,
                                               identity.user_pool_id);
  // A client that cannot be built ends in the same null as an unconfigured pool, so callers have
  // one case to handle. The warning is what tells the two apart.
  if (!client) {
    logger->Warn("identity pool client not built", {{"error", client.error()}});
    return nullptr;
  }
  return cognito::NewDynamicCredentialsProvider(*client);
}

// The shared cloud configuration: the user pool's region, the temporary keys and
// one HTTP client (30 seconds per request). Without a provider every signed
// request fails; nothing falls back to keys of the environment or the machine.
base::Result<cloud::Config> SharedCloudConfig(const cognito::Config& user_pool,
                                              std::shared_ptr<cloud::CredentialsProvider> credentials) {
  // The parameter is a copy of the caller's pointer, so putting the substitute in it leaves the
  // caller's own provider null. NewApp therefore still passes null to the refresher and to the App
  // when no pool is configured.
  if (!credentials) {
    credentials = std::make_shared<cloud::FuncCredentialsProvider>(
        [](const base::Context&) -> base::Result<cloud::Credentials> {
          // The lambda runs only when credentials are asked for, so the error reaches whoever
          // makes the request, with the reason in its text.
          return base::Fail("no cloud credentials: no identity pool is configured");
        });
  }
  // The region comes from the user pool's settings, and clients built from this configuration, the
  // store and the user-pool client among them, start from that same region.
  return cloud::LoadDefaultConfig(
      {.region = user_pool.region, .credentials = std::move(credentials), .http = cloud::NewHttpClient()});
}

// The data store on DYNAMODB_TOLVIA_TABLE ("tolvia" when empty) and its repositories.
struct Store {
  // Tells whether there is a store at all. It is set just before the repositories, so when it is
  // null they are null too, and code that needs a store tests this field.
  std::shared_ptr<dynamodb::TableClient> client;
  // Can be filled while the client is null, because the name is settled before the client is
  // tried. A non-empty name is therefore no proof of a store.
  std::string table_name;
  std::shared_ptr<dynamodb::StaffRepo> staff_repo;
  std::shared_ptr<dynamodb::TenantRepo> tenant_repo;
  std::shared_ptr<dynamodb::NotificationRepo> notification_repo;
  std::shared_ptr<dynamodb::ResidenceRepo> residence_repo;
  std::shared_ptr<dynamodb::PaymentRepo> payment_repo;
  std::shared_ptr<dynamodb::SubmissionRepo> submission_repo;
};

// Has no error result: a failure gives back a Store whose client and repositories are null. If the
// configuration is missing, the table name is empty as well. If only the client fails, the name is
// already set, for example to "tolvia" when the variable is unset.
Store NewStore(const base::Result<cloud::Config>& shared_config, const base::log::LoggerPtr& logger) {
  Store s;
  // Must come before the dereference of shared_config further down, since a failed result holds no
  // configuration. Nothing is logged here because NewApp has already logged that error.
  if (!shared_config) return s;
  s.table_name = base::Getenv("DYNAMODB_TOLVIA_TABLE");
  if (s.table_name.empty()) s.table_name = "tolvia";
  auto store = dynamodb::NewClient(base::Background(), s.table_name, *shared_config);
  if (!store) {
    logger->Warn("data store not built", {{"error", store.error()}});
    return s;
  }
  // Only the table client is kept from the store object, which goes away when this function
  // returns. The repositories below, and later the wirings that take store_client, all share this
  // one client.
  s.client = store->SDK();
  s.staff_repo = dynamodb::NewStaffRepo(s.client, s.table_name);
  s.tenant_repo = dynamodb::NewTenantRepo(s.client, s.table_name);
  s.notification_repo = dynamodb::NewNotificationRepo(s.client, s.table_name);
  s.residence_repo = dynamodb::NewResidenceRepo(s.client, s.table_name);
  s.payment_repo = dynamodb::NewPaymentRepo(s.client, s.table_name);
  s.submission_repo = dynamodb::NewSubmissionRepo(s.client, s.table_name);
  return s;
}

// Residences and the single-payment road of the ledger.
controller::ResidenceUseCases NewResidenceUseCases(const Store& store) {
  // The five operations share one repository. Without a store that pointer is null and is passed
  // on unchanged, so the structure is complete in either case.
  return controller::ResidenceUseCases{
      .create_residence = application::residence::NewCreateResidence(store.residence_repo),
      .list_residences = application::residence::NewListResidencesByTenant(store.residence_repo),
      .update_residence = application::residence::NewUpdateResidence(store.residence_repo),
      .deactivate_residence = application::residence::NewDeactivateResidence(store.residence_repo),
      .delete_residence = application::residence::NewDeleteResidence(store.residence_repo)};
}

// Fills the single-payment operations and the zone. The import member is left unset here: NewApp
// assigns it afterwards, and only then passes the structure to InitBulkLedger.
controller::PaymentUseCases NewPaymentUseCases(const Store& store, const application::payment::ReceiptDeps& receipts,
                                               std::shared_ptr<domain::clock::Clock> clock) {
  controller::PaymentUseCases uc;
  // Registering and settling take the whole receipt set, sender and notifications included, while
  // history and reverting below need just the payment repository.
  uc.register_payment = application::payment::NewRegisterPayment(receipts);
  uc.get_payment_history = application::payment::NewGetPaymentHistory(store.payment_repo);
  // The residences and the year's payments from one read of the community's partition.
  std::shared_ptr<dynamodb::CommunityLedgerRepo> ledger;
  // The ledger repository is built from the client itself and not taken from the Store, so it
  // needs its own check. Without a client it stays null and the overview is constructed with that
  // null.
  if (store.client) ledger = dynamodb::NewCommunityLedgerRepo(store.client, store.table_name);
  uc.get_annual_overview = application::payment::NewGetAnnualOverview(ledger, store.tenant_repo, clock);
  uc.revert_payment = application::payment::NewRevertPaymentToPending(store.payment_repo);
  uc.settle_payment = application::payment::NewSettlePayment(receipts);
  // The zone is read back from the clock, so the payment controller's dates follow the same zone
  // as the clock given to the annual overview.
  uc.zone = clock->Location();
  return uc;
}

}  // namespace

// Returns a Composition on each path, since failures in the cloud setup become warnings and null
// members instead of an early return. The steps follow their needs: credentials before the
// configuration, the configuration before the store and the user-pool client, and those before the
// wirings.
Composition NewApp() {
  base::log::LoggerPtr logger = base::log::Default();  // the process's default (discarding) logger
  // The configured zone enters the program here and goes straight into the clock. The code below
  // asks clock->Location() for it, so the e-mail sender, the payments, the bulk ledger and the
  // App's time_zone agree on one value.
  const std::optional<base::Zone> zone = ConfiguredZone(base::Getenv("APP_TIMEZONE"));
  std::shared_ptr<domain::clock::Clock> clock = domain::clock::New(zone);

  // This one provider goes into the cloud configuration, the refresher and the App. They have to
  // share the object, because keys renewed through the refresher must be the ones that signed
  // requests use.
  std::shared_ptr<cognito::DynamicCredentialsProvider> creds_provider = NewCredentialsProvider(logger);
  // Loaded before the shared configuration because that takes its region from here. The verifier
  // and the user-pool client below are built from the same values.
  const cognito::Config user_pool = cognito::LoadConfigFromEnv();
  auto shared_config = SharedCloudConfig(user_pool, creds_provider);
  if (!shared_config) logger->Warn("shared cloud configuration not loaded", {{"error", shared_config.error()}});
  // Called even when the configuration failed. NewStore checks the result itself and then returns
  // an empty Store, so the lines below can read its members without a test.
  const Store store = NewStore(shared_config, logger);

  // The token verifier is always built; the user-pool client carries the
  // sign-in limiter (5 attempts in 15 minutes).
  auto verifier = cognito::NewCognitoVerifier(user_pool.user_pool_id, user_pool.client_id, user_pool.region);
  // The pool's key set is fetched now, beside the start: the first call after
  // the first sign-in finds it cached instead of waiting for it (a failure
  // here leaves that fetch to the first call, as without this).
  verifier->Preload();
  std::shared_ptr<cognito::Client> user_pool_client;
  // Stays null without a shared configuration, and that null is passed on to the first-login step,
  // the invitations, the staff wiring and the sign-in.
  if (shared_config) user_pool_client = cognito::NewClient(*shared_config, user_pool);

  // The two access wrappers: administrators', and staff (administrators and
  // treasurers). A wrapper keeps nothing between calls (the session store is
  // the process's), so one staff wrapper serves every controller that admits both.
  auto admin_auth = cognito::NewAuthMiddleware(verifier, store.staff_repo, {domain::entity::kStaffRoleAdmin});
  auto staff_auth = cognito::NewAuthMiddleware(
      verifier, store.staff_repo, {domain::entity::kStaffRoleAdmin, domain::entity::kStaffRoleTreasurer});

  // Uses the staff wrapper, so both administrators and treasurers are admitted to the community
  // controller.
  auto community_controller =
      controller::NewCommunityController(store.staff_repo, store.tenant_repo, staff_auth, logger);
  auto first_login_acceptor = InitAcceptInvitationOnFirstLogin(store.client, store.table_name, store.staff_repo,
                                                               user_pool_client, clock);

  // The queue e-mail sender, only when a queue address is configured (no sender
  // at all otherwise). It serves both the EmailSender and Sender ports.
  std::shared_ptr<infrastructure::sqs::EmailSender> queue_sender =
      infrastructure::sqs::NewEmailSenderFromEnv(shared_config ? *shared_config : cloud::Config{}, clock->Location());
  // Both pointers own the same sender under two interfaces. When no queue is configured both are
  // null, so receipts, invitations, notices and communication batches are all without a sender
  // together.
  std::shared_ptr<application::ports::EmailSender> email_sender = queue_sender;
  // What every registration road of the ledger that sends receipts is built on.
  const application::payment::ReceiptDeps receipts{.payments = store.payment_repo,
                                                    .residences = store.residence_repo,
                                                    .tenants = store.tenant_repo,
                                                    .sender = email_sender,
                                                    .notifications = store.notification_repo,
                                                    .submissions = store.submission_repo};

  // Takes the user-pool client, the e-mail sender and both access wrappers, so it has to follow
  // all of them. The plain auth field gets the staff wrapper and admin_auth the narrower one.
  auto invitation_controller = InitInvitationController({.store_client = store.client,
                                                         .table_name = store.table_name,
                                                         .staff_repo = store.staff_repo,
                                                         .tenant_repo = store.tenant_repo,
                                                         .user_pool = user_pool_client,
                                                         .clock = clock,
                                                         .email_sender = email_sender,
                                                         .auth = staff_auth,
                                                         .admin_auth = admin_auth,
                                                         .logger = logger});

  // Communication templates and batches (the placeholders read the configured clock).
  CommunicationParts communication = InitCommunicationController({.store_client = store.client,
                                                                  .table_name = store.table_name,
                                                                  .sender = queue_sender,
                                                                  .admin_auth = admin_auth,
                                                                  .logger = logger,
                                                                  .staff_auth = staff_auth,
                                                                  .clock = clock});
  // The ledger's books and notices; the notices use the communication wiring's templates.
  LedgerParts ledger = InitLedger({.store_client = store.client,
                                   .table_name = store.table_name,
                                   .residence_repo = store.residence_repo,
                                   .payment_repo = store.payment_repo,
                                   .tenant_repo = store.tenant_repo,
                                   .notification_repo = store.notification_repo,
                                   .template_repo = communication.template_repo,
                                   .email_sender = email_sender,
                                   .clock = clock});

  // From here the finished pieces are collected for NewAppWithDeps. The verifier is not among them
  // and is attached to the App after it has been built.
  AppParts parts;
  // The App gets the provider itself, while the refresher below wraps the same object for signing
  // in and out.
  parts.creds_provider = creds_provider;
  parts.user_pool = user_pool_client;
  parts.staff_repo = store.staff_repo;
  parts.admin_auth = admin_auth;
  parts.staff_auth = staff_auth;
  // The credentials refresher: the provider only, no application object.
  parts.refresher = std::make_shared<controller::AppRefresher>(nullptr, creds_provider);
  parts.first_login_acceptor = first_login_acceptor;
  // One membership sync for role changes and deletions.
  parts.staff = InitStaff(store.staff_repo, store.tenant_repo, user_pool_client, email_sender,
                          store.notification_repo,
                          store.client ? infrastructure::dynamodb::NewInvitationRepo(store.client, store.table_name, clock)
                                       : nullptr);
  // This one object later serves two controllers, the tenant controller and the authentication
  // controller.
  parts.get_tenant = application::tenant::NewGetTenant(store.tenant_repo);
  parts.update_tenant = application::tenant::NewUpdateTenant(store.tenant_repo);
  parts.community_controller = community_controller;
  parts.invitation_controller = invitation_controller;
  // Built from the Store alone. The access wrappers are added when NewAppWithDeps creates the
  // controller.
  parts.residence_use_cases = NewResidenceUseCases(store);
  parts.payment_use_cases = NewPaymentUseCases(store, receipts, clock);
  // The yearly import and its dry run (administrators only).
  parts.payment_use_cases.import = InitPaymentImport({.store_client = store.client,
                                                      .table_name = store.table_name,
                                                      .payment_repo = store.payment_repo,
                                                      .residence_repo = store.residence_repo,
                                                      .tenant_repo = store.tenant_repo,
                                                      .clock = clock,
                                                      .admin_auth = admin_auth,
                                                      .logger = logger});
  // Reads period_summary from the ledger parts, so it has to run before they are moved into parts
  // below.
  parts.report_controller = InitReportController({.store_client = store.client,
                                                  .table_name = store.table_name,
                                                  .residence_repo = store.residence_repo,
                                                  .payment_repo = store.payment_repo,
                                                  .tenant_repo = store.tenant_repo,
                                                  .period_summary = ledger.period_summary,
                                                  .email_sender = email_sender,
                                                  .staff_auth = staff_auth,
                                                  .clock = clock});
  // Bulk and month-range payments, ChargeController, bulk settlement and
  // SettlementController (on the ledger's charge repository).
  parts.bulk_ledger = InitBulkLedger(
      {.receipts = receipts, .charge_repo = ledger.charge_repo, .zone = clock->Location(), .staff_auth = staff_auth},
      parts.payment_use_cases);
  // The move comes after the report and bulk wirings because both read members of ledger. Placed
  // any earlier, it would hand them emptied pointers.
  parts.ledger = std::move(ledger);
  parts.communication_controller = communication.controller;
  parts.updater = NewUpdater();
  // The App receives the zone as a name, whereas the use cases above hold the zone value itself.
  parts.time_zone = base::ZoneName(clock->Location());
  // Gives up parts completely, so nothing below may read it. What is still needed afterwards has
  // to come from the returned composition or from local variables such as verifier.
  Composition composition = NewAppWithDeps(base::Background(), std::move(parts));

  // App keeps the verifier; its Shutdown stops the key-set refresh.
  composition.app->SetVerifier(verifier);
  return composition;
}

// Takes parts by value, so the moves below empty only this function's own copy. Controllers that
// need nothing but use cases and wrappers are created here, and those with a wiring of their own
// arrive finished in parts.
Composition NewAppWithDeps(const base::Context& /*background*/, AppParts parts) {
  // Takes both wrappers, as the tenant controller does. The payment controller takes only the
  // staff wrapper and the staff controller only the administrators' one.
  auto residence_controller =
      controller::NewResidenceController(parts.residence_use_cases, parts.admin_auth, parts.staff_auth);
  auto payment_controller = controller::NewPaymentController(parts.payment_use_cases, parts.staff_auth);
  // The three controllers in this result, dashboard, finance and notification, are used twice
  // below: in the start order and among the bindings.
  LedgerControllers ledger = NewLedgerControllers(parts.ledger, parts.staff_auth);
  auto staff_controller = controller::NewStaffController(parts.staff.use_cases, parts.admin_auth);
  auto tenant_controller =
      controller::NewTenantController(parts.get_tenant, parts.update_tenant, parts.admin_auth, parts.staff_auth);
  // Signing in joins the user-pool login, the credentials refresher, the staff records and the
  // first-login acceptance. The recorder comes out of the staff wiring, which therefore has to be
  // finished before this call.
  auto sign_in = application::auth::NewSignIn({.login = parts.user_pool,
                                               .refresher = parts.refresher,
                                               .staff_repo = parts.staff_repo,
                                               .recorder = parts.staff.recorder,
                                               .accept_invitation_on_first_login = parts.first_login_acceptor});
  // Shares the refresher with sign_in, so signing out works on the same credentials provider that
  // signing in used.
  auto sign_out = application::auth::NewSignOut(nullptr, parts.refresher);
  // The user-pool client is passed here as mfa after serving as login in sign_in, so both parts of
  // the sign-in go through one client.
  auto auth_controller = controller::NewAuthController({.auth = parts.staff_auth,
                                                        .sign_in = sign_in,
                                                        .sign_out = sign_out,
                                                        .mfa = parts.user_pool,
                                                        .get_tenant = parts.get_tenant,
                                                        .staff_repo = parts.staff_repo});

  // Collects what the App owns: the provider, the updater, the zone name, the controllers to start
  // and the functions to run on shutdown. It must be complete before the App is created below,
  // because it is moved into it.
  App::Deps deps;
  deps.creds_provider = std::move(parts.creds_provider);
  deps.updater = std::move(parts.updater);
  deps.time_zone = std::move(parts.time_zone);
  // deps.context_aware lists the controllers in the start hook's order (see App::Deps).
  deps.context_aware = {auth_controller,      parts.communication_controller, parts.community_controller, parts.invitation_controller,
                        payment_controller,   residence_controller,       staff_controller,
                        tenant_controller,    ledger.dashboard,           ledger.finance,
                        ledger.notification,  parts.report_controller};
  // These two are appended after the twelve listed above, so they take places thirteen and
  // fourteen in the start order.
  deps.context_aware.push_back(parts.bulk_ledger.charge_controller);
  deps.context_aware.push_back(parts.bulk_ledger.settlement_controller);
  // Moving the functions empties the entries of bulk_ledger.stop only. The charge and settlement
  // controllers beside them stay usable for the bindings.
  for (auto& stop : parts.bulk_ledger.stop) deps.on_shutdown.push_back(std::move(stop));
  // The lambda captures the shared pointer by value, so the payment controller lives as long as
  // the App keeps this function. A reference would dangle once this function returns.
  deps.on_shutdown.push_back([payment_controller] { payment_controller->Shutdown(); });

  // The stop hook stops every communication batch.
  if (auto communication = parts.communication_controller) {
    // Added only for a controller that is present, so the lambda can call through its pointer
    // without a check of its own at shutdown.
    deps.on_shutdown.push_back([communication] { communication->Shutdown(); });
  }

  // The stop hook cancels every report generation.
  if (auto reports = parts.report_controller) {
    // Appended last, which makes the sequence in on_shutdown the bulk ledger's stop functions, the
    // payments, the communication batches and then the reports.
    deps.on_shutdown.push_back([reports] { reports->Shutdown(); });
  }

  Composition c;
  // The App has to be created before the bindings, because it is itself the first object bound.
  // From this line on deps has been moved from.
  c.app = std::make_shared<App>(std::move(deps));

  // The bound objects, in the window's order. Register refuses only a second
  // object of one name, and every name here is distinct.
  auto bindings = std::make_shared<shell::Bindings>();
  (void)bindings->Register(App::Bind(c.app));
  (void)bindings->Register(controller::BindResidenceController(residence_controller));
  (void)bindings->Register(controller::BindPaymentController(payment_controller));
  (void)bindings->Register(controller::BindChargeController(parts.bulk_ledger.charge_controller));
  (void)bindings->Register(controller::BindDashboardController(ledger.dashboard));
  (void)bindings->Register(controller::BindNotificationController(ledger.notification));
  (void)bindings->Register(controller::BindStaffController(staff_controller));
  (void)bindings->Register(controller::BindAuthController(auth_controller));
  (void)bindings->Register(controller::BindTenantController(tenant_controller));
  (void)bindings->Register(controller::BindFinanceController(ledger.finance));
  // The same test guards the shutdown function above, so a missing communication controller is
  // neither bound nor stopped, while the other names keep their order.
  if (parts.communication_controller) {
    (void)bindings->Register(controller::BindCommunicationController(parts.communication_controller));
  }
  // Reports follow the same rule: without a controller the window has no such object, and the
  // registrations after it still run.
  if (parts.report_controller) {
    (void)bindings->Register(controller::BindReportController(parts.report_controller));
  }
  (void)bindings->Register(controller::BindSettlementController(parts.bulk_ledger.settlement_controller));
  (void)bindings->Register(controller::BindCommunityController(parts.community_controller));
  (void)bindings->Register(controller::BindInvitationController(parts.invitation_controller));
  // Handed over only after the last registration, since the local pointer is empty after the move.
  // The composition then holds the App and the bindings side by side for WindowOptions.
  c.bindings = std::move(bindings);
  return c;
}

// Starts from the fixed window settings and adds what depends on this composition: the bindings
// and the two hooks.
shell::Options WindowOptions(const Composition& composition, shell::AssetTable assets) {
  shell::Options o = WindowSettings(assets);
  o.bindings = composition.bindings;
  // A copy of the shared pointer for the lambdas below. Each hook then keeps the App alive by
  // itself, so the options stay usable after the composition passed by reference is gone.
  std::shared_ptr<App> app = composition.app;
  // Startup gets the context that the window supplies when it calls the hook, not the background
  // context the App was composed with.
  o.on_startup = [app](const base::Context& ctx) { app->Startup(ctx); };
  // Leads to the App's Shutdown, the way by which the stop functions collected in NewAppWithDeps
  // are meant to be reached when the window closes.
  o.on_shutdown = [app](const base::Context& ctx) { app->Shutdown(ctx); };
  return o;
}

}  // namespace tolvia::main
