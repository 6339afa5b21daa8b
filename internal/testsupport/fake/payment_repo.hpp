/*
 * Keeps payments in one map behind one mutex and answers the repository calls from it.
 * BatchCreate, PutImported and Put overwrite whatever is stored, while Create, Update and
 * RevertToPending look at the stored entry first and refuse what conflicts with it. The list reads
 * go through Select, which scans the map under the lock and returns copies in key order. Test
 * switches and counters are public members beside the map; the plain ones are touched under the
 * mutex, the atomic ones before it is taken.
 */
#pragma once
// The payments in memory, one per community, house and month like the table's
// key, with the table's refusals of a second payment of a month and of changes
// to confirmed or settled payments; reads and writes can be told to fail, and
// lookups are recorded.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/domain/entity/payment.hpp"
#include "internal/domain/repository/errors.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/testsupport/fake/store_down.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;
// The fakes answer the table's own refusals.
namespace repo = domain::repository;

// One payment per community, house and month, like the table's key.
class PaymentRepo : public domain::repository::PaymentRepository {
 public:
  base::Result<domain::repository::BatchFailures> BatchCreate(
      const base::Context&, const std::vector<entity::Payment>& ps) override {
    std::lock_guard lock(mu_);
    // An existing payment of the same key is replaced, not refused, and of two equal keys in one
    // batch the later wins. The empty failure list reports every item as written.
    for (const auto& p : ps) items_.insert_or_assign(Key(p), p);
    return domain::repository::BatchFailures{};
  }
  base::Status Create(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    // Counted before the checks, so failed and refused attempts are included. The simulated outage
    // comes ahead of the conflict check: with fail_writes set, a duplicate reports the outage.
    ++creates;
    if (fail_writes) return base::Fail(StoreDown("payment create"));
    if (items_.contains(Key(p))) return base::Fail(repo::MarkRefused(repo::NewConflictError(repo::kPaymentExists)));
    items_.emplace(Key(p), p);
    return base::Ok();
  }
  base::Result<std::optional<entity::Payment>> FindByID(const base::Context&,
                                                        std::string_view id) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("payment find by id"));
    // The payment ID is not part of the map key, so this is a linear scan that stops at the first
    // match. No match is a success holding an empty optional, not an error.
    for (const auto& [k, p] : items_) {
      if (p.PaymentID() == id) return std::optional<entity::Payment>{p};
    }
    return std::optional<entity::Payment>{};
  }
  base::Result<std::vector<entity::Payment>> FindByMonthRange(const base::Context&, std::string_view t,
                                                              std::string_view first,
                                                              std::string_view last) override {
    return Select([&](const entity::Payment& p) {
      // Months compare as text and both ends are included. This follows calendar order as long as
      // months are written year first with padded numbers: "2024-09" sorts before "2024-10", but
      // "2024-9" would sort after it.
      return p.TenantID() == t && p.MonthPaid() >= first && p.MonthPaid() <= last;
    });
  }
  base::Result<std::vector<entity::Payment>> FindByResidence(const base::Context&, std::string_view t,
                                                             std::string_view h) override {
    ++house_reads;
    return Select([&](const entity::Payment& p) { return p.TenantID() == t && p.HouseID() == h; });
  }
  base::Result<std::vector<entity::Payment>> FindByResidenceAndDateRange(
      const base::Context&, std::string_view t, std::string_view h, std::string_view first,
      std::string_view last) override {
    ++house_reads;
    return HouseRange(t, h, first, last);
  }
  // One read of the community's range, as the table answers it.
  std::vector<domain::repository::HousePayments> FindByResidencesAndDateRange(
      const base::Context&, std::string_view t, const std::vector<std::string>& houses, std::string_view first,
      std::string_view last) override {
    // Counts once however many houses are asked for, and leaves house_reads alone because
    // HouseRange is called directly. That lets a test tell one combined read from a loop of single
    // ones.
    ++range_reads;
    std::vector<domain::repository::HousePayments> out;
    for (const auto& h : houses) {
      // The answer has one entry per requested house in the order asked, repeats included, and a
      // house without payments gets an empty list. The lock is taken anew for each house, so a
      // concurrent write can show up for later houses only.
      auto found = HouseRange(t, h, first, last);
      out.push_back(found ? domain::repository::HousePayments{{}, std::move(*found)}
                          : domain::repository::HousePayments{found.error(), {}});
    }
    return out;
  }
  base::Result<std::optional<entity::Payment>> FindByResidenceAndMonth(const base::Context&,
                                                                       std::string_view t,
                                                                       std::string_view h,
                                                                       std::string_view m) override {
    std::lock_guard lock(mu_);
    // Recorded before the failure check, so a failed lookup is listed too. The views are copied
    // into strings because the list outlives the caller's buffers.
    lookups.emplace_back(std::string(h), std::string(m));
    if (fail_reads) return base::Fail(StoreDown("payment find by residence and month"));
    auto it = items_.find(Key(t, h, m));
    if (it == items_.end()) return std::optional<entity::Payment>{};
    return std::optional<entity::Payment>{it->second};
  }
  base::Result<std::vector<entity::Payment>> FindByTenant(const base::Context&,
                                                          std::string_view t) override {
    return Select([&](const entity::Payment& p) { return p.TenantID() == t; });
  }
  base::Result<std::vector<entity::Payment>> FindByTenantAndMonth(const base::Context&, std::string_view t,
                                                                  std::string_view m) override {
    return Select([&](const entity::Payment& p) { return p.TenantID() == t && p.MonthPaid() == m; });
  }
  base::Result<std::vector<entity::Payment>> FindByTenantAndYear(const base::Context&, std::string_view t,
                                                                 int year) override {
    // The dash closes the year, so 2024 gives the prefix "2024-", which matches "2024-03" but not
    // a longer number that merely begins with 2024.
    const std::string prefix = std::to_string(year) + "-";
    return Select([&](const entity::Payment& p) {
      return p.TenantID() == t && p.MonthPaid().starts_with(prefix);
    });
  }
  base::Result<std::vector<entity::Payment>> FindConfirmedPaymentsByMonthRange(
      const base::Context&, std::string_view t, std::string_view first, std::string_view last) override {
    return Select([&](const entity::Payment& p) {
      return p.TenantID() == t && p.MonthPaid() >= first && p.MonthPaid() <= last &&
             (p.Status() == entity::kPaymentStatusConfirmed || p.Status() == entity::kPaymentStatusSettled);
    });
  }
  base::Status PutImported(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(Key(p), p);
    return base::Ok();
  }
  // The table's general update refuses stored confirmed or settled payments.
  base::Status Update(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    ++updates;
    // The stored status decides, not the one in p: a stored pending payment can be updated to
    // confirmed, and the next update of it is refused. A missing payment gets the same refusal, so
    // Update never inserts.
    auto it = items_.find(Key(p));
    if (it == items_.end() || it->second.Status() == entity::kPaymentStatusConfirmed ||
        it->second.Status() == entity::kPaymentStatusSettled) {
      return base::Fail(repo::MarkRefused(repo::NewConflictError(repo::kPaymentNotModifiable)));
    }
    it->second = p;
    return base::Ok();
  }
  base::Status RevertToPending(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    ++reverts;
    if (fail_writes) return base::Fail(StoreDown("payment revert"));
    auto it = items_.find(Key(p));
    // The ID must match as well as the key, so a different payment now stored for the same month
    // is not reverted by a stale caller. Confirmed and cancelled payments pass; a settled one is
    // refused.
    if (it == items_.end() || it->second.PaymentID() != p.PaymentID() ||
        (it->second.Status() != entity::kPaymentStatusConfirmed &&
         it->second.Status() != entity::kPaymentStatusCancelled)) {
      return base::Fail(repo::MarkRefused(repo::NewConflictError(repo::kPaymentNotRevertible)));
    }
    // The change is made on a copy of the stored payment and written back last, so an early return
    // from TOLVIA_TRY leaves the map as it was. Other fields of p are not taken over.
    auto reverted = it->second;
    TOLVIA_TRY(reverted.RevertToPending());
    it->second = reverted;
    return base::Ok();
  }

  void Put(const entity::Payment& p) {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(Key(p), p);
  }
  std::vector<entity::Payment> All() const {
    std::lock_guard lock(mu_);
    std::vector<entity::Payment> out;
    for (const auto& [k, p] : items_) out.push_back(p);
    return out;
  }

  // Checked by Select, FindByID and FindByResidenceAndMonth, which covers every repository read
  // here. All ignores it, so a test can still inspect the contents during a simulated outage.
  bool fail_reads = false;
  // Consulted by Create and RevertToPending before they look at the map; the other writes do not
  // read it.
  bool fail_writes = false;
  int creates = 0;
  int updates = 0;
  int reverts = 0;
  std::vector<std::pair<std::string, std::string>> lookups;  // house, month as asked
  std::atomic<int> house_reads{0};  // reads of one house's payments
  std::atomic<int> range_reads{0};  // reads of several houses' payments at once

 protected:
  // Joins the parts with a bar, for example "t1|h2|2024-05". The map sorts by this text, so the
  // payments of one house come out by ascending month.
  static std::string Key(std::string_view t, std::string_view h, std::string_view m) {
    return std::string(t) + "|" + std::string(h) + "|" + std::string(m);
  }
  static std::string Key(const entity::Payment& p) { return Key(p.TenantID(), p.HouseID(), p.MonthPaid()); }

  base::Result<std::vector<entity::Payment>> HouseRange(std::string_view t, std::string_view h,
                                                        std::string_view first, std::string_view last) {
    return Select([&](const entity::Payment& p) {
      return p.TenantID() == t && p.HouseID() == h && p.MonthPaid() >= first && p.MonthPaid() <= last;
    });
  }
  // Takes the mutex itself, and std::mutex is not recursive, so callers must not hold mu_ and pred
  // must not call back into the repository. No match yields an empty list as a success.
  template <class Pred>
  base::Result<std::vector<entity::Payment>> Select(Pred pred) {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("payment list"));
    std::vector<entity::Payment> out;
    for (const auto& [k, p] : items_) {
      if (pred(p)) out.push_back(p);
    }
    return out;
  }

  mutable std::mutex mu_;
  std::map<std::string, entity::Payment> items_;
};

}  // namespace tolvia::testsupport::fake
