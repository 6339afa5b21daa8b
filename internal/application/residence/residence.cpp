/*
 * Carries out the five operations on residences against a shared repository. Each Execute checks
 * what it can, talks to the repository and passes the first failure back through the TOLVIA_TRY
 * macros. Update and deactivate load the stored entity, change it in memory and write it whole;
 * create builds a new one, and delete and list go straight to the repository. The use cases keep
 * no state besides the repository pointer, which may be null: that surfaces as an error from
 * Execute, not at construction.
 */
#include "internal/application/residence/residence.hpp"

#include <algorithm>

#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/xsort/natural.hpp"

namespace tolvia::application::residence {

namespace entity = domain::entity;

TOLVIA_DEFINE_ERROR(ErrMonthlyFeeNotPositive, base::Invalid("monthlyFee"), "monthly fee must be greater than zero")

TOLVIA_DEFINE_ERROR(ErrResidenceNotFound, base::NotFound(), "residence not found")

TOLVIA_DEFINE_ERROR(ErrNoResidenceRepository, base::Unavailable(), "residence repository not configured")

CreateResidenceUseCase::~CreateResidenceUseCase() = default;
// Execute is pure virtual in these contracts, so the destructor defined out of line is what
// anchors each class's vtable in this source instead of in every includer.
ListResidencesUseCase::~ListResidencesUseCase() = default;
UpdateResidenceUseCase::~UpdateResidenceUseCase() = default;
DeactivateResidenceUseCase::~DeactivateResidenceUseCase() = default;
DeleteResidenceUseCase::~DeleteResidenceUseCase() = default;

namespace {

// The stored residence of the community, or ErrResidenceNotFound().
base::Result<entity::Residence> LoadResidence(const base::Context& ctx,
                                              domain::repository::ResidenceRepository& repo,
                                              const std::string& tenant_id,
                                              const std::string& house_id) {
  // Two failures stay apart here: a repository error is passed on unchanged, while a successful
  // lookup that finds nothing becomes ErrResidenceNotFound.
  TOLVIA_TRY_ASSIGN(auto found, repo.FindByID(ctx, tenant_id, house_id));
  if (!found.has_value()) return base::Fail(ErrResidenceNotFound());
  return std::move(*found);
}

}  // namespace

// Input is checked before the repository pointer, so a bad fee or a field the entity refuses is
// reported even when no repository is configured. The answer is the entity as built here, not a
// copy read back from the store.
base::Result<entity::Residence> CreateResidence::Execute(const base::Context& ctx,
                                                         const CreateResidenceInput& in) {
  if (in.monthly_fee <= 0) return base::Fail(ErrMonthlyFeeNotPositive());
  TOLVIA_TRY_ASSIGN(auto residence, entity::NewResidence(in.tenant_id, in.house_id, in.owner_name, in.contact_email,
                                                         domain::vo::MoneyFromCents(in.monthly_fee), in.phone,
                                                         in.created_by));
  if (!repo_) return base::Fail(ErrNoResidenceRepository());
  TOLVIA_TRY(repo_->Create(ctx, residence));
  return residence;
}

// The fee is checked before any lookup, but the owner fields only after it, so a bad e-mail for an
// unknown house reports the missing house.
base::Result<entity::Residence> UpdateResidence::Execute(const base::Context& ctx,
                                                         const UpdateResidenceInput& in) {
  if (in.monthly_fee <= 0) return base::Fail(ErrMonthlyFeeNotPositive());
  if (!repo_) return base::Fail(ErrNoResidenceRepository());
  TOLVIA_TRY_ASSIGN(auto residence, LoadResidence(ctx, *repo_, in.tenant_id, in.house_id));
  // Both changes are made to the loaded copy before the single write; if either is refused, the
  // stored record stays as it was.
  TOLVIA_TRY(residence.UpdateOwner(in.owner_name, in.contact_email, in.phone));
  TOLVIA_TRY(residence.UpdateMonthlyFee(domain::vo::MoneyFromCents(in.monthly_fee)));
  TOLVIA_TRY(repo_->Update(ctx, residence));
  return residence;
}

// The current status is not looked at, so repeating the call is harmless; only the lookup and the
// write can fail.
base::Status DeactivateResidence::Execute(const base::Context& ctx,
                                          const DeactivateResidenceInput& in) {
  if (!repo_) return base::Fail(ErrNoResidenceRepository());
  TOLVIA_TRY_ASSIGN(auto residence, LoadResidence(ctx, *repo_, in.tenant_id, in.house_id));
  residence.Deactivate();
  return repo_->Update(ctx, residence);
}

// No lookup comes first, so a missing house is reported by the repository's own error and not by
// ErrResidenceNotFound.
base::Status DeleteResidence::Execute(const base::Context& ctx, const DeleteResidenceInput& in) {
  if (!repo_) return base::Fail(ErrNoResidenceRepository());
  return repo_->Delete(ctx, in.tenant_id, in.house_id);
}

base::Result<std::vector<entity::Residence>> ListResidencesByTenant::Execute(
    const base::Context& ctx, const ListResidencesInput& in) {
  if (!repo_) return base::Fail(ErrNoResidenceRepository());
  TOLVIA_TRY_ASSIGN(auto residences, repo_->FindByTenant(ctx, in.tenant_id));
  // Plain string comparison would put "10" before "2", hence the natural order. std::sort is not
  // stable, so IDs that compare equal may come out in either order.
  std::sort(residences.begin(), residences.end(),
            [](const entity::Residence& a, const entity::Residence& b) {
              return xsort::NaturalLess(a.ResidenceID(), b.ResidenceID());
            });
  return residences;
}

// The factories share ownership of the repository and accept a null pointer. They return the
// concrete type, which converts to the shared_ptr of its contract.
std::shared_ptr<CreateResidence> NewCreateResidence(ResidenceRepositoryPtr repo) {
  return std::make_shared<CreateResidence>(std::move(repo));
}
std::shared_ptr<UpdateResidence> NewUpdateResidence(ResidenceRepositoryPtr repo) {
  return std::make_shared<UpdateResidence>(std::move(repo));
}
std::shared_ptr<DeactivateResidence> NewDeactivateResidence(ResidenceRepositoryPtr repo) {
  return std::make_shared<DeactivateResidence>(std::move(repo));
}
std::shared_ptr<DeleteResidence> NewDeleteResidence(ResidenceRepositoryPtr repo) {
  return std::make_shared<DeleteResidence>(std::move(repo));
}
std::shared_ptr<ListResidencesByTenant> NewListResidencesByTenant(ResidenceRepositoryPtr repo) {
  return std::make_shared<ListResidencesByTenant>(std::move(repo));
}

}  // namespace tolvia::application::residence
