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
class DynamoDBClient;
}
namespace tolvia::application::payment {
class ImportPaymentWriter;
}

namespace tolvia::testsupport {

using TableClient = std::shared_ptr<infrastructure::dynamodb::DynamoDBClient>;

std::shared_ptr<domain::repository::TenantRepository> NewTenantRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::ResidenceRepository> NewResidenceRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::PaymentRepository> NewPaymentRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::ChargeRepository> NewChargeRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::TransactionRepository> NewTransactionRepo(TableClient client,
                                                                              std::string table);
std::shared_ptr<domain::repository::StaffRepository> NewStaffRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::SubmissionRepository> NewSubmissionRepo(TableClient client, std::string table);
std::shared_ptr<domain::repository::NotificationRepository> NewNotificationRepo(TableClient client,
                                                                                std::string table);
std::shared_ptr<domain::repository::InvitationRepository> NewInvitationRepo(
    TableClient client, std::string table, std::shared_ptr<const domain::clock::Clock> clock);
std::shared_ptr<domain::repository::CommunicationTemplateRepository> NewCommunicationTemplateRepo(
    TableClient client, std::string table);
std::shared_ptr<domain::repository::CommunityLedgerReader> NewCommunityLedgerRepo(TableClient client,
                                                                                  std::string table);
// The store's import writer behind the import's own contract, as the
// composition root puts it.
std::shared_ptr<application::payment::ImportPaymentWriter> NewImportPaymentWriter(TableClient client,
                                                                                  std::string table);

}  // namespace tolvia::testsupport
