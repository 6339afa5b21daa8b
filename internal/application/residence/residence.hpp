#pragma once
// The residences of a community: create, update, deactivate, delete and list.
// Each use case holds the residence repository and has one Execute; the
// residence controller reaches each through its one-operation contract.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::domain::repository {
class ResidenceRepository;
}

namespace tolvia::application::residence {

using ResidenceRepositoryPtr = std::shared_ptr<domain::repository::ResidenceRepository>;

// "monthly fee must be greater than zero" (create and update refuse a fee of 0
// or less before anything else).
const base::Error& ErrMonthlyFeeNotPositive();
// "residence not found" (update and deactivate of a house that is not stored).
const base::Error& ErrResidenceNotFound();
// "residence repository not configured": the store was not built at start-up.
const base::Error& ErrNoResidenceRepository();

struct CreateResidenceInput {
  std::string tenant_id;
  std::string house_id;  // normalised by the residence constructor
  std::string owner_name;
  std::string contact_email;  // optional
  std::string phone;          // optional
  std::int64_t monthly_fee = 0;  // cents
  std::string created_by;
};

struct UpdateResidenceInput {
  std::string tenant_id;
  std::string house_id;  // the stored (normalised) form; not normalised here
  std::string owner_name;
  std::string contact_email;  // required
  std::string phone;          // empty clears the stored phone
  std::int64_t monthly_fee = 0;  // cents
};

struct DeactivateResidenceInput {
  std::string tenant_id;
  std::string house_id;
};

struct DeleteResidenceInput {
  std::string tenant_id;
  std::string house_id;
};

struct ListResidencesInput {
  std::string tenant_id;
};

// ---- Contracts ---------------------------------------------------------------

class CreateResidenceUseCase {
 public:
  virtual ~CreateResidenceUseCase();
  virtual base::Result<domain::entity::Residence> Execute(const base::Context& ctx,
                                                          const CreateResidenceInput& in) = 0;
};

class ListResidencesUseCase {
 public:
  virtual ~ListResidencesUseCase();
  virtual base::Result<std::vector<domain::entity::Residence>> Execute(
      const base::Context& ctx, const ListResidencesInput& in) = 0;
};

class UpdateResidenceUseCase {
 public:
  virtual ~UpdateResidenceUseCase();
  virtual base::Result<domain::entity::Residence> Execute(const base::Context& ctx,
                                                          const UpdateResidenceInput& in) = 0;
};

class DeactivateResidenceUseCase {
 public:
  virtual ~DeactivateResidenceUseCase();
  virtual base::Status Execute(const base::Context& ctx, const DeactivateResidenceInput& in) = 0;
};

class DeleteResidenceUseCase {
 public:
  virtual ~DeleteResidenceUseCase();
  virtual base::Status Execute(const base::Context& ctx, const DeleteResidenceInput& in) = 0;
};

// ---- Use cases ---------------------------------------------------------------

// Fee above zero, then the residence constructor's checks (e-mail and phone are
// optional), then a conditional create: a stored house fails with the store's
// conflict ("dynamodb: conflict: residence already exists").
class CreateResidence final : public CreateResidenceUseCase {
 public:
  explicit CreateResidence(ResidenceRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Result<domain::entity::Residence> Execute(const base::Context& ctx,
                                                  const CreateResidenceInput& in) override;

 private:
  ResidenceRepositoryPtr repo_;
};

// Fee above zero; the stored residence (ErrResidenceNotFound() when absent);
// owner, e-mail (required) and phone through UpdateOwner; the fee; one write.
// The status stays as stored.
class UpdateResidence final : public UpdateResidenceUseCase {
 public:
  explicit UpdateResidence(ResidenceRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Result<domain::entity::Residence> Execute(const base::Context& ctx,
                                                  const UpdateResidenceInput& in) override;

 private:
  ResidenceRepositoryPtr repo_;
};

// The stored residence (ErrResidenceNotFound() when absent) written back
// "inactive"; an inactive one is written again and the call succeeds.
class DeactivateResidence final : public DeactivateResidenceUseCase {
 public:
  explicit DeactivateResidence(ResidenceRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Status Execute(const base::Context& ctx, const DeactivateResidenceInput& in) override;

 private:
  ResidenceRepositoryPtr repo_;
};

// The residence record only (payments, charges and residents stay); an absent
// house fails with the store's "dynamodb: entity not found".
class DeleteResidence final : public DeleteResidenceUseCase {
 public:
  explicit DeleteResidence(ResidenceRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Status Execute(const base::Context& ctx, const DeleteResidenceInput& in) override;

 private:
  ResidenceRepositoryPtr repo_;
};

// Every residence of the community (active and inactive) in the natural order
// of house IDs ("2" before "10", "a3" before "B1"); an empty list when none.
class ListResidencesByTenant final : public ListResidencesUseCase {
 public:
  explicit ListResidencesByTenant(ResidenceRepositoryPtr repo) : repo_(std::move(repo)) {}
  base::Result<std::vector<domain::entity::Residence>> Execute(
      const base::Context& ctx, const ListResidencesInput& in) override;

 private:
  ResidenceRepositoryPtr repo_;
};

std::shared_ptr<CreateResidence> NewCreateResidence(ResidenceRepositoryPtr repo);
std::shared_ptr<UpdateResidence> NewUpdateResidence(ResidenceRepositoryPtr repo);
std::shared_ptr<DeactivateResidence> NewDeactivateResidence(ResidenceRepositoryPtr repo);
std::shared_ptr<DeleteResidence> NewDeleteResidence(ResidenceRepositoryPtr repo);
std::shared_ptr<ListResidencesByTenant> NewListResidencesByTenant(ResidenceRepositoryPtr repo);

}  // namespace tolvia::application::residence
