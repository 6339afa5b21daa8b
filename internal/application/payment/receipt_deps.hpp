#pragma once
// The collaborators every registration use case of the ledger that sends
// receipts is built on: the stores it reads and writes, and the road its
// receipts leave by (receipts.hpp). RegisterPayment, SettlePayment,
// BulkRegisterPayments and RegisterExtraordinaryPayments all take this one
// record, which the composition root builds once and hands to each.
// Forward declarations only: cheap to include.

#include <memory>

namespace tolvia::domain::repository {
class NotificationRepository;
class PaymentRepository;
class ResidenceRepository;
class SubmissionRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::ports {
class EmailSender;
}  // namespace tolvia::application::ports

namespace tolvia::application::payment {

using PaymentRepositoryPtr = std::shared_ptr<domain::repository::PaymentRepository>;
using ResidenceRepositoryPtr = std::shared_ptr<domain::repository::ResidenceRepository>;
using TenantRepositoryPtr = std::shared_ptr<domain::repository::TenantRepository>;
using NotificationRepositoryPtr = std::shared_ptr<domain::repository::NotificationRepository>;
using EmailSenderPtr = std::shared_ptr<ports::EmailSender>;

struct ReceiptDeps {
  // Without the payment or the residence repository nothing is registered
  // (ErrNoPaymentRepository).
  PaymentRepositoryPtr payments{};
  ResidenceRepositoryPtr residences{};
  // May be absent: receipts then name the community "Su Comunidad".
  TenantRepositoryPtr tenants{};
  // May be absent: no receipt is sent.
  EmailSenderPtr sender{};
  // May be absent: receipts sent are not recorded as notifications.
  NotificationRepositoryPtr notifications{};
  // May be absent: a keyed press then reserves nothing, and sends its
  // record's receipt only when its own write stored the record.
  std::shared_ptr<domain::repository::SubmissionRepository> submissions{};
};

}  // namespace tolvia::application::payment
