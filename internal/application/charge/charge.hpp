#pragma once
// Charges and fines against a residence: registering one (with the "Recibo de
// Cargo" e-mail to the owner), listing a house's charges and reverting one.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/application/ports/charge_receipt.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/time.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/submission.hpp"

namespace tolvia::domain::repository {
class ChargeRepository;
class NotificationRepository;
class ResidenceRepository;
class SubmissionRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::domain::entity {
class Residence;
}

namespace tolvia::application::ports {
class EmailSender;
}

namespace tolvia::application::charge {

using ChargeRepositoryPtr = std::shared_ptr<domain::repository::ChargeRepository>;

const base::Error& ErrResidenceNotFound();   // "residence not found"
const base::Error& ErrChargeNotFound();      // "charge not found"
const base::Error& ErrChargeAlreadyReverted();  // "charge is already reverted"
const base::Error& ErrNoChargeRepository();  // "charge repository not configured"

struct RegisterChargeInput {
  std::string tenant_id;
  std::string house_id;
  std::int64_t amount = 0;  // cents
  std::string charge_concept;
  base::Time date_logged{};  // zero: now
  std::string created_by;
  // The form's submission key: the random part of the charge's identifier is
  // derived from it, so that a press again finds the charge an earlier press
  // stored; a press with other data is refused. None: a random identifier.
  std::optional<domain::entity::SubmissionKey> submission;
};

struct ListChargesInput {
  std::string tenant_id;
  std::string house_id;
};

struct RevertChargeInput {
  std::string tenant_id;  // the active community
  std::string charge_id;
};

class RegisterChargeUseCase {
 public:
  virtual ~RegisterChargeUseCase();
  virtual base::Result<domain::entity::Charge> Execute(const base::Context& ctx, const RegisterChargeInput& in) = 0;
};

class ListChargesUseCase {
 public:
  virtual ~ListChargesUseCase();
  virtual base::Result<std::vector<domain::entity::Charge>> Execute(const base::Context& ctx,
                                                                    const ListChargesInput& in) = 0;
};

class RevertChargeUseCase {
 public:
  virtual ~RevertChargeUseCase();
  virtual base::Status Execute(const base::Context& ctx, const RevertChargeInput& in) = 0;
};

class RegisterCharge final : public RegisterChargeUseCase {
 public:
  // Every collaborator but the two repositories may be absent; without the
  // sender or the layout no receipt is sent; without the submissions a keyed
  // press reserves nothing and sends the receipt only when its own write
  // stored the charge.
  RegisterCharge(ChargeRepositoryPtr repo, std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
                 std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                 std::shared_ptr<ports::EmailSender> email_sender,
                 std::shared_ptr<domain::repository::NotificationRepository> notification_repo,
                 ports::ChargeReceiptLayout layout,
                 std::shared_ptr<domain::repository::SubmissionRepository> submissions = nullptr);

  // The residence of the community (none: "residence not found"), the charge
  // (the constructor's texts), the submission's reservation (a keyed press;
  // made while the residence is read, taken back when the press is refused
  // before writing), the store's create; then the receipt, whose trouble is
  // only logged. With
  // a submission key, a create refused because the charge this very
  // submission makes is stored answers that charge as stored (one holding
  // other data: ErrSubmissionChanged). The receipt goes once per charge, by
  // the submission's claim, and never for a reverted charge.
  base::Result<domain::entity::Charge> Execute(const base::Context& ctx, const RegisterChargeInput& in) override;

 private:
  void SendReceipt(const base::Context& ctx, const domain::entity::Charge& charge,
                   const domain::entity::Residence& home);

  ChargeRepositoryPtr repo_;
  std::shared_ptr<domain::repository::ResidenceRepository> residence_repo_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<ports::EmailSender> email_sender_;
  std::shared_ptr<domain::repository::NotificationRepository> notification_repo_;
  ports::ChargeReceiptLayout layout_;
  std::shared_ptr<domain::repository::SubmissionRepository> submissions_;
};

class ListCharges final : public ListChargesUseCase {
 public:
  explicit ListCharges(ChargeRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Result<std::vector<domain::entity::Charge>> Execute(const base::Context& ctx,
                                                            const ListChargesInput& in) override;

 private:
  ChargeRepositoryPtr repo_;
};

class RevertCharge final : public RevertChargeUseCase {
 public:
  explicit RevertCharge(ChargeRepositoryPtr repo) : repo_(std::move(repo)) {}
  // A charge that does not exist or belongs to another community: "charge
  // not found" (nothing changes); one not "confirmed": "charge is already
  // reverted"; else the store's conditional revert.
  base::Status Execute(const base::Context& ctx, const RevertChargeInput& in) override;

 private:
  ChargeRepositoryPtr repo_;
};

std::shared_ptr<RegisterCharge> NewRegisterCharge(
    ChargeRepositoryPtr repo, std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo, std::shared_ptr<ports::EmailSender> email_sender,
    std::shared_ptr<domain::repository::NotificationRepository> notification_repo, ports::ChargeReceiptLayout layout,
    std::shared_ptr<domain::repository::SubmissionRepository> submissions = nullptr);
std::shared_ptr<ListCharges> NewListCharges(ChargeRepositoryPtr repo);
std::shared_ptr<RevertCharge> NewRevertCharge(ChargeRepositoryPtr repo);

// "Recibo de Cargo — <community> — <charge_concept>"
std::string ChargeReceiptSubject(std::string_view tenant_name, std::string_view charge_concept);

}  // namespace tolvia::application::charge
