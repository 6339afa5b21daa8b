/*
 * Keeps charges in one mutex-guarded vector that lookups scan from the front and hand out as
 * copies, so a caller's changes to a result don't reach the store. Save and Put both append to it,
 * and Revert changes the stored element in place, so later lookups see the new status.
 */
#pragma once
// The charges in memory, in the order they were saved: confirmed charges are
// grouped by the month (UTC) of their date, a revert turns a confirmed charge
// into a reverted one; reads can be told to fail.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

class ChargeRepo final : public domain::repository::ChargeRepository {
 public:
  // An unknown id is a success holding an empty optional, whereas Revert reports it as an error.
  base::Result<std::optional<entity::Charge>> FindByID(const base::Context&, std::string_view id) override {
    std::lock_guard lock(mu_);
    for (const auto& c : items_) {
      if (c.ChargeID() == id) return std::optional<entity::Charge>{c};
    }
    return std::optional<entity::Charge>{};
  }
  base::Result<std::vector<entity::Charge>> FindByResidence(const base::Context&, std::string_view t,
                                                            std::string_view h) override {
    std::lock_guard lock(mu_);
    std::vector<entity::Charge> out;
    for (const auto& c : items_) {
      if (c.TenantID() == t && c.HouseID() == h) out.push_back(c);
    }
    return out;
  }
  base::Result<std::vector<entity::Charge>> FindConfirmedChargesByMonthRange(const base::Context&, std::string_view t,
                                                                            std::string_view first,
                                                                            std::string_view last) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("find confirmed charges by month range"));
    std::vector<entity::Charge> out;
    for (const auto& c : items_) {
      const std::string month = base::MonthKeyOf(c.DateLogged());
      // Months compare as text with both bounds included, so first == last selects a single month;
      // the bounds must use the format MonthKeyOf returns.
      if (c.TenantID() == t && c.Status().String() == "confirmed" && month >= first && month <= last) {
        out.push_back(c);
      }
    }
    return out;
  }
  base::Status Revert(const base::Context&, std::string_view id) override {
    std::lock_guard lock(mu_);
    // Counted before the search, so attempts with an unknown id or a refused transition count too.
    ++reverts;
    for (auto& c : items_) {
      if (c.ChargeID() == id) return c.RevertToReverted();
    }
    return base::Fail("dynamodb: entity not found");
  }
  base::Status Save(const base::Context&, const entity::Charge& c) override {
    std::lock_guard lock(mu_);
    // Appends without checking the id: after saving the same id twice, All returns both entries,
    // while FindByID and Revert reach only the earlier one.
    items_.push_back(c);
    return base::Ok();
  }

  void Put(const entity::Charge& c) {
    std::lock_guard lock(mu_);
    items_.push_back(c);
  }
  std::vector<entity::Charge> All() const {
    std::lock_guard lock(mu_);
    return items_;
  }

  // Tests access these two fields without the lock, so set or read them while no other thread is
  // calling the repository.
  bool fail_reads = false;
  int reverts = 0;

 private:
  // Mutable so that the const All can lock it.
  mutable std::mutex mu_;
  std::vector<entity::Charge> items_;
};

}  // namespace tolvia::testsupport::fake
