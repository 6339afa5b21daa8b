/*
 * Turns a table client and a table name into repositories, each handed back as the domain or
 * application contract it fulfils. The concrete store headers are included here and not in the
 * header, so a test that includes the header compiles without them. The functions keep no state
 * and can be called in any order. Each takes its pointer by value and moves it on, so a caller
 * that passes a copy can build several repositories on one client.
 */
#include "internal/testsupport/repos.hpp"

#include "internal/application/payment/import_payments.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/import_writer_port.hpp"
#include "internal/infrastructure/dynamodb/invitation_repo.hpp"
#include "internal/infrastructure/dynamodb/notification_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/submission_repo.hpp"
#include "internal/infrastructure/dynamodb/template_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/infrastructure/dynamodb/transaction_repo.hpp"

namespace tolvia::testsupport {

namespace store = infrastructure::dynamodb;
namespace repo = domain::repository;

// The store:: qualifier is needed here and in the functions below: each has the same name as the
// store function it calls, so an unqualified call would also find the function itself.
std::shared_ptr<repo::TenantRepository> NewTenantRepo(TablePtr client, std::string table) {
  return store::NewTenantRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::ResidenceRepository> NewResidenceRepo(TablePtr client, std::string table) {
  return store::NewResidenceRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::PaymentRepository> NewPaymentRepo(TablePtr client, std::string table) {
  return store::NewPaymentRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::ChargeRepository> NewChargeRepo(TablePtr client, std::string table) {
  return store::NewChargeRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::TransactionRepository> NewTransactionRepo(TablePtr client, std::string table) {
  return store::NewTransactionRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::SubmissionRepository> NewSubmissionRepo(TablePtr client, std::string table) {
  return store::NewSubmissionRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::StaffRepository> NewStaffRepo(TablePtr client, std::string table) {
  return store::NewStaffRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::NotificationRepository> NewNotificationRepo(TablePtr client, std::string table) {
  return store::NewNotificationRepo(std::move(client), std::move(table));
}
// The one repository here that takes a clock as well, so the caller chooses the time source it is
// given.
std::shared_ptr<repo::InvitationRepository> NewInvitationRepo(TablePtr client, std::string table,
                                                               std::shared_ptr<const domain::clock::Clock> clock) {
  return store::NewInvitationRepo(std::move(client), std::move(table), std::move(clock));
}
std::shared_ptr<repo::CommunicationTemplateRepository> NewCommunicationTemplateRepo(TablePtr client,
                                                                                    std::string table) {
  return store::NewCommunicationTemplateRepo(std::move(client), std::move(table));
}
std::shared_ptr<repo::CommunityLedgerReader> NewCommunityLedgerRepo(TablePtr client, std::string table) {
  return store::NewCommunityLedgerRepo(std::move(client), std::move(table));
}

std::shared_ptr<application::payment::ImportPaymentWriter> NewImportPaymentWriter(TablePtr client,
                                                                                  std::string table) {
  // Two steps where the others take one: the record writer is built on the table first, then
  // wrapped in ImportWriterPort, which is what converts to the import's contract. The conversion
  // needs ImportPaymentWriter to be a complete type here, since the header only forward-declares
  // it.
  return std::make_shared<store::ImportWriterPort>(store::NewImportRecordWriter(std::move(client), std::move(table)));
}

}  // namespace tolvia::testsupport
