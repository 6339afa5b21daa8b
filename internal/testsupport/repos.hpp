#pragma once
// The store's repositories on a table, behind the contracts the use cases
// take: tests of the application reach the local table through these and
// never name the store's own types.
//
//   auto store = testsupport::ConnectStore();
//   auto payments = testsupport::NewPaymentRepo(store.client, store.table);

#include <memory>
#include <string>

#include "internal/domain/clock/clock.hpp"
#include "internal/domain/repository/repository.hpp"

namespace tolvia::infrastructure::dynamodb {
class TableClient;
}
namespace tolvia::application::payment {
class ImportPaymentWriter;
}

namespace tolvia::testsupport {

using TablePtr = std::shared_ptr<infrastructure::dynamodb::TableClient>;

std::shared_ptr<domain::repository::TenantRepository> NewTenantRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::ResidenceRepository> NewResidenceRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::PaymentRepository> NewPaymentRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::ChargeRepository> NewChargeRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::TransactionRepository> NewTransactionRepo(TablePtr client,
                                                                              std::string table);
std::shared_ptr<domain::repository::StaffRepository> NewStaffRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::SubmissionRepository> NewSubmissionRepo(TablePtr client, std::string table);
std::shared_ptr<domain::repository::NotificationRepository> NewNotificationRepo(TablePtr client,
                                                                                std::string table);
std::shared_ptr<domain::repository::InvitationRepository> NewInvitationRepo(
    TablePtr client, std::string table, std::shared_ptr<const domain::clock::Clock> clock);
std::shared_ptr<domain::repository::CommunicationTemplateRepository> NewCommunicationTemplateRepo(
    TablePtr client, std::string table);
std::shared_ptr<domain::repository::CommunityLedgerReader> NewCommunityLedgerRepo(TablePtr client,
                                                                                  std::string table);
// The store's import writer behind the import's own contract, as the
// composition root puts it.
std::shared_ptr<application::payment::ImportPaymentWriter> NewImportPaymentWriter(TablePtr client,
                                                                                  std::string table);

}  // namespace tolvia::testsupport
