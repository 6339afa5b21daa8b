/*
 * Stores residences in a map behind one mutex, under a key joined from community and house.
 * FindByID and FindByIDs share Lookup, so both treat a missing house and a simulated outage alike
 * and differ in which counter they raise. Put and Get are the test's side door: they touch neither
 * the counters nor the failure switches, so seeding and inspecting do not disturb what is being
 * measured.
 */
#pragma once
// The residences in memory, one per community and house like the table's key;
// reads and writes can be told to fail, and reads are counted.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;
// The fakes answer the table's own refusals.
namespace repo = domain::repository;

class ResidenceRepo final : public domain::repository::ResidenceRepository {
 public:
  base::Status Create(const base::Context&, const entity::Residence& r) override {
    std::lock_guard lock(mu_);
    // Raised before any check, as in Delete and Update, so the count covers attempts, including
    // refused ones.
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("residence create"));
    auto key = Key(r.TenantID(), r.ResidenceID());
    if (items_.contains(key)) return base::Fail(repo::NewConflictError(repo::kResidenceExists));
    items_.emplace(key, r);
    return base::Ok();
  }
  base::Status Delete(const base::Context&, std::string_view t, std::string_view h) override {
    std::lock_guard lock(mu_);
    ++writes;
    // erase returns how many entries it removed, so zero means the house was not stored. Deleting
    // the same house twice therefore succeeds once and then reports not found.
    if (items_.erase(Key(t, h)) == 0) return base::Fail(repo::ErrEntityNotFound());
    return base::Ok();
  }
  base::Result<std::optional<entity::Residence>> FindByID(const base::Context&, std::string_view t,
                                                          std::string_view h) override {
    ++lookups;
    return Lookup(t, h);
  }
  // One read of all the houses, as the table answers it.
  std::vector<domain::repository::ResidenceLookup> FindByIDs(const base::Context&, std::string_view t,
                                                             const std::vector<std::string>& houses) override {
    ++batch_lookups;
    std::vector<domain::repository::ResidenceLookup> out;
    for (const auto& h : houses) {
      // Each house keeps its own outcome in the order asked: an error, a residence, or neither
      // when the house is not stored. Lookup locks per call, so the lock must not be held around
      // this loop.
      auto found = Lookup(t, h);
      out.push_back(found ? domain::repository::ResidenceLookup{{}, std::move(*found)}
                          : domain::repository::ResidenceLookup{found.error(), std::nullopt});
    }
    return out;
  }
  base::Result<std::vector<entity::Residence>> FindByTenant(const base::Context&,
                                                            std::string_view t) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("residence find by tenant"));
    std::vector<entity::Residence> out;
    for (const auto& [k, r] : items_) {
      // The community is compared on the entity rather than by key prefix, so the whole map is
      // scanned.
      if (r.TenantID() == t) out.push_back(r);
    }
    return out;
  }
  base::Status Update(const base::Context&, const entity::Residence& r) override {
    std::lock_guard lock(mu_);
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("residence update"));
    // Inserts the residence when it is not stored yet, so Update does not report a missing one.
    items_.insert_or_assign(Key(r.TenantID(), r.ResidenceID()), r);
    return base::Ok();
  }

  void Put(const entity::Residence& r) {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(Key(r.TenantID(), r.ResidenceID()), r);
  }
  std::optional<entity::Residence> Get(std::string_view t, std::string_view h) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(Key(t, h));
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  bool fail_reads = false;
  bool fail_writes = false;
  int writes = 0;
  std::atomic<int> lookups{0};        // reads of one house
  std::atomic<int> batch_lookups{0};  // reads of several houses at once

 private:
  static std::string Key(std::string_view t, std::string_view h) {
    return std::string(t) + "|" + std::string(h);
  }
  // Expects mu_ to be free, since it locks it itself. A missing house is a success with an empty
  // optional; only fail_reads produces an error.
  base::Result<std::optional<entity::Residence>> Lookup(std::string_view t, std::string_view h) const {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("residence get"));
    auto it = items_.find(Key(t, h));
    if (it == items_.end()) return std::optional<entity::Residence>{};
    return std::optional<entity::Residence>{it->second};
  }
  mutable std::mutex mu_;
  std::map<std::string, entity::Residence> items_;
};

}  // namespace tolvia::testsupport::fake
