/*
 * Builds the messaging side of the application on one store client and returns its controller
 * together with the template repository. The repositories feed the template operations, the
 * resolver and the batch sending, which the controller then receives ready made. Without a store
 * client the repositories stay null and are passed on as null, so construction still runs to its
 * end.
 */
#include "main/communication_wiring.hpp"

#include "internal/application/communication/batch_manager.hpp"
#include "internal/application/communication/send_communication.hpp"
#include "internal/application/communication/template_crud.hpp"
#include "internal/application/communication/template_use_cases.hpp"
#include "internal/application/communication/variable_resolver.hpp"
#include "internal/application/ports/sender_registry.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/templates/email_renderer.hpp"

namespace tolvia::main {

namespace comm = application::communication;
namespace dynamodb = infrastructure::dynamodb;

CommunicationParts InitCommunicationController(const CommunicationWiring& w) {
  auto renderer = infrastructure::templates::NewEmailRenderer();
  std::shared_ptr<dynamodb::CommunicationTemplateRepo> templates;
  std::shared_ptr<dynamodb::ResidenceRepo> residences;
  std::shared_ptr<dynamodb::TenantRepo> tenants;
  std::shared_ptr<dynamodb::PaymentRepo> payments;
  // All four repositories depend on this one check, so they are set together or not at all. They
  // share the caller's client and table, and so work on the same data as repositories built
  // elsewhere on that pair.
  if (w.store_client) {
    templates = dynamodb::NewCommunicationTemplateRepo(w.store_client, w.table_name);
    residences = dynamodb::NewResidenceRepo(w.store_client, w.table_name);
    tenants = dynamodb::NewTenantRepo(w.store_client, w.table_name);
    payments = dynamodb::NewPaymentRepo(w.store_client, w.table_name);
  }
  auto registry = application::ports::NewSenderRegistry();
  // Without a sender the registry is still created and handed to the batch sending, only with
  // nothing registered in it.
  if (w.sender) registry->Register(w.sender);
  // One manager goes both to the batch sending and to the controller below. Two separate managers
  // would leave the controller looking at a different object from the one the sending uses.
  auto manager = comm::NewBatchManager();
  auto crud = comm::NewTemplateCRUD(templates);
  auto resolver = comm::NewVariableResolver(residences, tenants, payments, w.clock);
  auto send = comm::NewSendCommunication(
      {.registry = registry, .renderer = renderer, .manager = manager, .resolver = resolver, .template_repo = templates});

  adapters::controller::CommunicationControllerDeps deps;
  deps.templates = comm::NewTemplateUseCases(crud);
  deps.send = send;
  deps.batch_manager = manager;
  deps.admin_auth = w.admin_auth;
  deps.staff_auth = w.staff_auth;
  deps.logger = w.logger;
  return {.controller = adapters::controller::NewCommunicationController(std::move(deps)), .template_repo = templates};
}

}  // namespace tolvia::main
