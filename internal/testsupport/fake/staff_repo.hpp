#pragma once
// The real staff repository (the one given) with seams for what cannot be
// caused or timed on the real table: a create or delete made to fail, the
// store's own refusals as they reach the use cases, a hook after the first
// lookup and a hold that makes two callers' first writes meet. Without a seam
// set, reads and writes go to the real repository unchanged.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "internal/domain/entity/staff.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/staff_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::testsupport::fake {

class SeamStaffRepo final : public domain::repository::StaffRepository {
 public:
  using Staff = domain::entity::Staff;

  explicit SeamStaffRepo(std::shared_ptr<domain::repository::StaffRepository> real) : real_(std::move(real)) {}

  // Create fails (a store failure right after the account was made). With
  // `create_stored`, the membership is stored and the failure is one whose
  // outcome the store could not learn (its answer lost, the read-back failed too).
  bool fail_create = false;
  bool create_stored = false;
  bool fail_delete = false;  // Delete fails
  // The store's own refusals: a conflict found on the create, the membership
  // gone when the guarded delete comes.
  bool conflict_on_create = false;
  bool gone_on_delete = false;
  // Runs once, right after the first lookup of one membership has been answered.
  std::function<void()> after_first_lookup;
  // The first write of each of two callers waits until both callers have come
  // to their first write: both have read and decided before either writes.
  bool hold_first_writes = false;
  bool partner_missing = false;  // a held write gave up waiting (the other call never wrote)

  base::Status Create(const base::Context& c, const Staff& s) override {
    if (conflict_on_create) {
      return base::Fail(domain::repository::MarkRefused(domain::repository::NewConflictError("staff already exists")));
    }
    if (!fail_create) return real_->Create(c, s);
    if (!create_stored) return base::Fail("staff create failed: boom");
    if (auto st = real_->Create(c, s); !st) return st;
    return base::Fail(domain::repository::MarkOutcomeUnknown(base::Error::New("staff create failed: boom"),
                                                          "staff create failed: boom; outcome unknown"));
  }
  base::Status Delete(const base::Context& c, std::string_view t, std::string_view e) override {
    if (fail_delete) return base::Fail("staff delete failed: boom");
    HoldFirstWrite();
    return real_->Delete(c, t, e);
  }
  base::Result<std::optional<Staff>> FindByEmail(const base::Context& c, std::string_view e) override {
    return AfterLookup(real_->FindByEmail(c, e));
  }
  base::Result<std::vector<Staff>> FindByTenant(const base::Context& c, std::string_view t) override {
    return real_->FindByTenant(c, t);
  }
  base::Result<std::optional<Staff>> FindByTenantAndEmail(const base::Context& c, std::string_view t,
                                                          std::string_view e) override {
    return AfterLookup(real_->FindByTenantAndEmail(c, t, e));
  }
  base::Result<std::vector<Staff>> FindMembershipsByEmail(const base::Context& c, std::string_view e) override {
    return real_->FindMembershipsByEmail(c, e);
  }
  base::Status UpdateGuarded(const base::Context& c, const Staff& s,
                             const domain::repository::StaffWriteGuard& g) override {
    HoldFirstWrite();
    return real_->UpdateGuarded(c, s, g);
  }
  base::Status DeleteGuarded(const base::Context& c, std::string_view t, std::string_view e,
                             const domain::repository::StaffWriteGuard& g) override {
    if (gone_on_delete) return base::Fail(domain::repository::ErrEntityNotFound());
    HoldFirstWrite();
    return real_->DeleteGuarded(c, t, e, g);
  }

 private:
  base::Result<std::optional<Staff>> AfterLookup(base::Result<std::optional<Staff>> found) {
    if (after_first_lookup) {
      auto hook = std::move(after_first_lookup);
      after_first_lookup = nullptr;
      hook();
    }
    return found;
  }

  void HoldFirstWrite() {
    if (!hold_first_writes) return;
    std::unique_lock<std::mutex> lock(mu_);
    if (!writers_.insert(std::this_thread::get_id()).second) return;  // not its first write
    arrived_.notify_all();
    // Only a fault in the code under test keeps the other call from its write;
    // the limit turns that into a failure instead of a hang.
    if (!arrived_.wait_for(lock, std::chrono::minutes(2), [&] { return writers_.size() >= 2; })) {
      partner_missing = true;
    }
  }

  std::shared_ptr<domain::repository::StaffRepository> real_;
  std::mutex mu_;
  std::condition_variable arrived_;
  std::set<std::thread::id> writers_;
};

}  // namespace tolvia::testsupport::fake
