/*
 * Keeps tenants in a map by tenant id behind one mutex. Create, Update and Put all insert or
 * replace, so creating a tenant twice is no conflict and updating an unknown one stores it.
 * FindByID hands back a copy, or an empty optional for an unknown id.
 */
#pragma once
// The communities in memory; reads can be told to fail, and are counted.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

class TenantRepo final : public domain::repository::TenantRepository {
 public:
  base::Status Create(const base::Context&, const entity::Tenant& t) override {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(t.TenantID(), t);
    return base::Ok();
  }
  base::Result<std::optional<entity::Tenant>> FindByID(const base::Context&, std::string_view id) override {
    // Counted before the failure switch is looked at, so failed reads count too. The counter is
    // atomic because this happens outside the lock.
    ++lookups;
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("tenant get"));
    auto it = items_.find(std::string(id));
    if (it == items_.end()) return std::optional<entity::Tenant>{};
    return std::optional<entity::Tenant>{it->second};
  }
  base::Status Update(const base::Context&, const entity::Tenant& t) override {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(t.TenantID(), t);
    return base::Ok();
  }
  void Put(const entity::Tenant& t) {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(t.TenantID(), t);
  }
  bool fail_reads = false;
  std::atomic<int> lookups{0};

 private:
  std::mutex mu_;
  std::map<std::string, entity::Tenant> items_;
};

}  // namespace tolvia::testsupport::fake
