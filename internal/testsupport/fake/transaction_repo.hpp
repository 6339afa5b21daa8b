/*
 * Keeps transactions in a map under a joined tenant and transaction id, behind one mutex. Save
 * refuses a key that is taken, and Update and Delete refuse one that is absent, while Put stores
 * without these checks and without counting, which suits preparing a test. The two failure
 * switches are looked at under the lock, before the map is touched.
 */
#pragma once
// The income and expense transactions in memory.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/repository/transaction_repository.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

// Both period bounds included, in date order, like the table's index.
class TransactionRepo final : public domain::repository::TransactionRepository {
 public:
  base::Status Delete(const base::Context&, std::string_view t, std::string_view id) override {
    std::lock_guard lock(mu_);
    ++writes;
    // The number of erased records tells whether the transaction existed. Delete does not look at
    // fail_writes; an absent record is its one failure.
    if (items_.erase(Key(t, id)) == 0) return base::Fail("transaction not found: dynamodb: entity not found");
    return base::Ok();
  }
  base::Result<std::optional<entity::Transaction>> FindByID(const base::Context&, std::string_view t,
                                                            std::string_view id) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("transaction get"));
    auto it = items_.find(Key(t, id));
    if (it == items_.end()) return std::optional<entity::Transaction>{};
    return std::optional<entity::Transaction>{it->second};
  }
  base::Result<std::vector<entity::Transaction>> FindByPeriod(const base::Context&, std::string_view t,
                                                              base::Time start, base::Time end) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("transaction find by period"));
    // The map runs in key order, so the matches are sorted again by date. With "a" logged on the
    // 5th and "b" on the 2nd, the answer is b, a. Equal dates keep the order of insertion, which
    // here is key order.
    std::multimap<base::Time, entity::Transaction> by_date;
    for (const auto& [k, tx] : items_) {
      if (tx.TenantID() == t && tx.DateLogged() >= start && tx.DateLogged() <= end) by_date.emplace(tx.DateLogged(), tx);
    }
    std::vector<entity::Transaction> out;
    for (auto& [d, tx] : by_date) out.push_back(tx);
    return out;
  }
  base::Status Save(const base::Context&, const entity::Transaction& tx) override {
    std::lock_guard lock(mu_);
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("transaction create"));
    // emplace leaves a stored record untouched when the key is taken and reports that through
    // `second`, so a refused Save changes nothing but the count.
    if (!items_.emplace(Key(tx.TenantID(), tx.TransactionID()), tx).second) {
      return base::Fail(domain::repository::MarkRefused(domain::repository::NewConflictError("transaction already exists")));
    }
    return base::Ok();
  }
  base::Status Update(const base::Context&, const entity::Transaction& tx) override {
    std::lock_guard lock(mu_);
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("transaction update"));
    auto it = items_.find(Key(tx.TenantID(), tx.TransactionID()));
    if (it == items_.end()) return base::Fail("transaction not found: dynamodb: entity not found");
    it->second = tx;
    return base::Ok();
  }

  void Put(const entity::Transaction& tx) {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(Key(tx.TenantID(), tx.TransactionID()), tx);
  }
  std::optional<entity::Transaction> Get(std::string_view t, std::string_view id) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(Key(t, id));
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  bool fail_reads = false;
  bool fail_writes = false;
  // Counts attempts of Save, Update and Delete, including those that fail.
  int writes = 0;

 private:
  // The separator keeps pairs apart: "ab" with "c" gives "ab|c" and "a" with "bc" gives "a|bc".
  // This holds as long as the ids themselves contain no "|".
  static std::string Key(std::string_view t, std::string_view id) { return std::string(t) + "|" + std::string(id); }
  // Mutable so that the const Get can lock it.
  mutable std::mutex mu_;
  std::map<std::string, entity::Transaction> items_;
};

}  // namespace tolvia::testsupport::fake
