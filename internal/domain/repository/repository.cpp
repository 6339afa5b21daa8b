#include "internal/domain/repository/repository.hpp"

namespace tolvia::domain::repository {

// Out-of-line destructors anchor each contract's virtual table here.
TenantRepository::~TenantRepository() = default;
ResidenceRepository::~ResidenceRepository() = default;
PaymentRepository::~PaymentRepository() = default;
ChargeRepository::~ChargeRepository() = default;
TransactionRepository::~TransactionRepository() = default;
StaffRepository::~StaffRepository() = default;
InvitationRepository::~InvitationRepository() = default;
NotificationRepository::~NotificationRepository() = default;
CommunicationTemplateRepository::~CommunicationTemplateRepository() = default;
CommunityLedgerReader::~CommunityLedgerReader() = default;

}  // namespace tolvia::domain::repository
