#pragma once
// The composition root: reads the settings, builds every part that can be built
// and answers the application object. A part that cannot be built is left out
// (its operations fail when called); nothing here stops the start.

#include <memory>

#include "internal/base/context.hpp"
#include "internal/adapters/controller/auth_controller.hpp"
#include "internal/adapters/controller/communication_controller.hpp"
#include "internal/adapters/controller/report_controller.hpp"
#include "internal/adapters/controller/community_controller.hpp"
#include "internal/adapters/controller/invitation_controller.hpp"
#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/application/invitation/invitation.hpp"
#include "internal/application/tenant/get_tenant.hpp"
#include "internal/application/tenant/update_tenant.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/shell/bindings.hpp"
#include "internal/shell/host.hpp"
#include "main/app.hpp"
#include "main/bulk_ledger_wiring.hpp"
#include "main/staff_wiring.hpp"
#include "main/ledger_wiring.hpp"

namespace tolvia::main {

// Everything the entry points need: the application object and the bound
// objects in the window's order.
struct Composition {
  std::shared_ptr<App> app;
  std::shared_ptr<shell::Bindings> bindings;
};

// NewApp: builds the parts from the process's settings.
Composition NewApp();

// The parts NewApp hands on (later parts add their fields here).
struct AppParts {
  std::shared_ptr<infrastructure::cognito::DynamicCredentialsProvider> creds_provider;
  // The self-updater, or none.
  std::shared_ptr<infrastructure::update::Updater> updater;
  // The name of the clock's zone, handed to the interface through App.
  std::string time_zone;

  // Sign-in, communities, invitations, staff and community settings.
  std::shared_ptr<infrastructure::cognito::Client> user_pool;           // the sign-in and MFA service
  std::shared_ptr<domain::repository::StaffRepository> staff_repo;
  base::HandlerWrapperPtr admin_auth;                                  // admits "admin"
  base::HandlerWrapperPtr staff_auth;                                  // admits "admin" and "treasurer"
  std::shared_ptr<adapters::controller::CredentialsRefresher> refresher;
  std::shared_ptr<application::invitation::AcceptInvitationOnFirstLogin> first_login_acceptor;
  StaffWiring staff;                                                   // the six use cases, RecordStaffVersion
  std::shared_ptr<application::tenant::GetTenant> get_tenant;
  std::shared_ptr<application::tenant::UpdateTenant> update_tenant;
  std::shared_ptr<adapters::controller::CommunityController> community_controller;
  std::shared_ptr<adapters::controller::InvitationController> invitation_controller;

  // Residences and the payments ledger.
  adapters::controller::ResidenceUseCases residence_use_cases;
  adapters::controller::PaymentUseCases payment_use_cases;
  BulkLedgerWiring bulk_ledger;  // charge and settlement controllers, stop steps

  // Transactions, reconciliation, dashboard figures, reminders and notices.
  LedgerParts ledger;
  // Communication templates and batches.
  std::shared_ptr<adapters::controller::CommunicationController> communication_controller;
  // The three reports.
  std::shared_ptr<adapters::controller::ReportController> report_controller;
};

// NewAppWithDeps: builds the remaining controllers and App itself.
Composition NewAppWithDeps(const base::Context& background, AppParts parts);

// The window description: title "Tolvia", 1024x768, at least 800x600,
// maximised, background 27/38/54/1, the embedded interface, App's hooks and
// the bound objects.
shell::Options WindowOptions(const Composition& composition, shell::AssetTable assets);

}  // namespace tolvia::main
