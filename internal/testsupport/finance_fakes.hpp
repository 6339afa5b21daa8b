/*
 * Keeps transactions in a map and charges in a vector, each guarded by its repository's own mutex,
 * and answers the domain's repository interfaces from them. A test seeds data through Put or Save,
 * runs the code under test, then looks at what Get returns and at the writes counter. Setting
 * fail_reads or fail_writes makes the methods that check them return a store error instead of
 * touching the data. Reads hand out copies, so changing a result leaves the stored entity as it
 * was.
 */
#pragma once
// In-memory transactions and charges for the unit tests of the ledger's books;
// the same use cases also run on the real store in the controllers' services
// tests.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/testsupport/fakes.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/transaction.hpp"
#include "internal/domain/repository/charge_repository.hpp"
#include "internal/domain/repository/transaction_repository.hpp"

namespace tolvia::testsupport {

// Both period bounds included, in date order, like the table's index.
class TransactionRepo final : public domain::repository::TransactionRepository {
 public:
  base::Status Delete(const base::Context&, std::string_view t, std::string_view id) override {
    std::lock_guard lock(mu_);
    // Counted before the lookup, so an attempt that finds nothing still raises the counter.
    ++writes;
    if (items_.erase(Key(t, id)) == 0) return base::Fail("transaction not found: dynamodb: entity not found");
    return base::Ok();
  }
  base::Result<std::optional<entity::Transaction>> FindByID(const base::Context&, std::string_view t,
                                                            std::string_view id) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("transaction get"));
    auto it = items_.find(Key(t, id));
    // A missing transaction is a successful result holding an empty optional; the error is kept
    // for a failing store.
    if (it == items_.end()) return std::optional<entity::Transaction>{};
    return std::optional<entity::Transaction>{it->second};
  }
  base::Result<std::vector<entity::Transaction>> FindByPeriod(const base::Context&, std::string_view t,
                                                              base::Time start, base::Time end) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("transaction find by period"));
    // The map is ordered by key, not by date, so matches are sorted here. Transactions with equal
    // dates keep the order of their keys, because a multimap preserves insertion order among
    // equals.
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
    // emplace leaves an existing entry untouched, so a second Save under the same tenant and id
    // reports a conflict and the first transaction stays.
    if (!items_.emplace(Key(tx.TenantID(), tx.TransactionID()), tx).second) {
      return base::Fail("dynamodb: conflict: transaction already exists");
    }
    return base::Ok();
  }
  base::Status Update(const base::Context&, const entity::Transaction& tx) override {
    std::lock_guard lock(mu_);
    // Refused writes count too: one Save that fails and one Update that succeeds leave writes at
    // 2.
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("transaction update"));
    auto it = items_.find(Key(tx.TenantID(), tx.TransactionID()));
    if (it == items_.end()) return base::Fail("transaction not found: dynamodb: entity not found");
    it->second = tx;
    return base::Ok();
  }

  // Inserts or overwrites without counting a write or checking fail_writes, so seeding doesn't
  // disturb what a test measures.
  void Put(const entity::Transaction& tx) {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(Key(tx.TenantID(), tx.TransactionID()), tx);
  }
  // Ignores fail_reads, so a test can inspect the stored state while the repository's reads are
  // failing.
  std::optional<entity::Transaction> Get(std::string_view t, std::string_view id) const {
    std::lock_guard lock(mu_);
    auto it = items_.find(Key(t, id));
    if (it == items_.end()) return std::nullopt;
    return it->second;
  }

  // The methods read these under the mutex but a test sets them without it, so change them only
  // while no other thread is using the repository.
  bool fail_reads = false;
  bool fail_writes = false;
  int writes = 0;

 private:
  // The separator keeps pairs apart that would otherwise join alike: "a1" with "2" gives "a1|2",
  // "a" with "12" gives "a|12".
  static std::string Key(std::string_view t, std::string_view id) { return std::string(t) + "|" + std::string(id); }
  // Mutable so that the const Get can lock it.
  mutable std::mutex mu_;
  std::map<std::string, entity::Transaction> items_;
};

// Confirmed charges grouped by the month (UTC) of their date.
class ChargeRepo final : public domain::repository::ChargeRepository {
 public:
  base::Result<std::optional<entity::Charge>> FindByID(const base::Context&, std::string_view id) override {
    std::lock_guard lock(mu_);
    // Searches across tenants and returns the first match in the order saved.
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
      // Months compare as text with both bounds included, so first and last must be written the
      // way MonthKeyOf writes them. With "2025-05" to "2025-06", a confirmed charge of "2025-06"
      // is kept and one of "2025-07" is not.
      if (c.TenantID() == t && c.Status().String() == "confirmed" && month >= first && month <= last) {
        out.push_back(c);
      }
    }
    return out;
  }
  base::Status Revert(const base::Context&, std::string_view) override { return base::Fail("not used"); }
  base::Status Save(const base::Context&, const entity::Charge& c) override {
    std::lock_guard lock(mu_);
    // Appends without looking for the same id, so saving a charge twice stores two entries and the
    // range query can return both.
    items_.push_back(c);
    return base::Ok();
  }

  bool fail_reads = false;

 private:
  std::mutex mu_;
  std::vector<entity::Charge> items_;
};

}  // namespace tolvia::testsupport
