/*
 * Answers the ledger's repository and e-mail ports from memory. The residence, payment and tenant
 * repositories keep entities in maps under string keys and hand out copies, so changing an answer
 * does not change the store; the notification and e-mail fakes append what they are given to
 * lists. A test usually fills a repository with Put, sets the failure switches, runs the use case
 * and then reads the counters and records. Each class has its own mutex, taken inside its methods,
 * while switches and lists that are public are reached without it and belong before or after
 * concurrent calls.
 */
#pragma once
// In-memory stand-ins for the repositories and the e-mail port, for the unit
// tests of the ledger's use cases: they keep records in maps, can be told to
// fail an operation, and record what was sent. The same use cases also run
// against the real store and queue in the controllers' services tests.

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/notification.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/notification_repository.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/errors.hpp"

namespace tolvia::testsupport {

namespace entity = domain::entity;
// The fakes answer the table's own refusals.
namespace repo = domain::repository;

// The error an operation answers when told to fail.
inline base::Error StoreDown(const std::string& what) { return base::Error::New(what + " failed: store down"); }

// Keeps one residence per community and house. Create insists on a free key and Delete on a taken
// one, while Update stores the record whether or not it was there.
class ResidenceRepo final : public domain::repository::ResidenceRepository {
 public:
  base::Status Create(const base::Context&, const entity::Residence& r) override {
    std::lock_guard lock(mu_);
    // Counted before the checks, so refused and failed attempts are included.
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
    // fail_writes plays no part here: a delete fails only when the house is not stored.
    if (items_.erase(Key(t, h)) == 0) return base::Fail(repo::ErrEntityNotFound());
    return base::Ok();
  }
  base::Result<std::optional<entity::Residence>> FindByID(const base::Context&, std::string_view t,
                                                          std::string_view h) override {
    ++lookups;
    // Lookup takes the lock itself, so it must be called without holding mu_.
    return Lookup(t, h);
  }
  // One read of all the houses, as the table answers it.
  std::vector<domain::repository::ResidenceLookup> FindByIDs(const base::Context&, std::string_view t,
                                                             const std::vector<std::string>& houses) override {
    // One batch counts once, however many houses it names. Since the houses go through Lookup and
    // not FindByID, three houses give batch_lookups 1 and lookups 0.
    ++batch_lookups;
    std::vector<domain::repository::ResidenceLookup> out;
    for (const auto& h : houses) {
      auto found = Lookup(t, h);
      // There is one answer for each requested house, in the order asked, with repeats answered
      // again. A house that is not stored has neither an error nor a residence, which keeps
      // "absent" apart from "could not be read".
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
      // Compares the entity's own tenant id and not a prefix of the key, so a tenant "a" does not
      // pick up records of "ab".
      if (r.TenantID() == t) out.push_back(r);
    }
    return out;
  }
  base::Status Update(const base::Context&, const entity::Residence& r) override {
    std::lock_guard lock(mu_);
    ++writes;
    if (fail_writes) return base::Fail(StoreDown("residence update"));
    items_.insert_or_assign(Key(r.TenantID(), r.ResidenceID()), r);
    return base::Ok();
  }

  void Put(const entity::Residence& r) {
    // Stores without counting a write or looking at fail_writes, so preparing data does not
    // disturb what a test counts.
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
  // Atomic because it is raised before the lock is taken, as is batch_lookups.
  std::atomic<int> lookups{0};        // reads of one house
  std::atomic<int> batch_lookups{0};  // reads of several houses at once

 private:
  static std::string Key(std::string_view t, std::string_view h) {
    // The separator keeps different pairs from joining to the same text; it relies on ids that
    // contain no "|".
    return std::string(t) + "|" + std::string(h);
  }
  base::Result<std::optional<entity::Residence>> Lookup(std::string_view t, std::string_view h) const {
    std::lock_guard lock(mu_);
    // Both FindByID and FindByIDs come through here, so with fail_reads set a batch answers the
    // error for each of its houses.
    if (fail_reads) return base::Fail(StoreDown("residence get"));
    auto it = items_.find(Key(t, h));
    if (it == items_.end()) return std::optional<entity::Residence>{};
    return std::optional<entity::Residence>{it->second};
  }
  mutable std::mutex mu_;
  std::map<std::string, entity::Residence> items_;
};

// One payment per community, house and month, like the table's key.
class PaymentRepo : public domain::repository::PaymentRepository {
 public:
  base::Result<domain::repository::BatchFailures> BatchCreate(
      const base::Context&, const std::vector<entity::Payment>& ps) override {
    std::lock_guard lock(mu_);
    // Replaces a payment already stored under the same community, house and month; when the list
    // holds two with one key, the later one stays. The empty answer means that no payment failed.
    // Neither `creates` nor fail_writes is involved.
    for (const auto& p : ps) items_.insert_or_assign(Key(p), p);
    return domain::repository::BatchFailures{};
  }
  base::Status Create(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    ++creates;
    if (fail_writes) return base::Fail(StoreDown("payment create"));
    // The key leaves out the payment id, so a second payment for the same house and month is a
    // conflict even with a new id.
    if (items_.contains(Key(p))) return base::Fail(repo::NewConflictError(repo::kPaymentExists));
    items_.emplace(Key(p), p);
    return base::Ok();
  }
  base::Result<std::optional<entity::Payment>> FindByID(const base::Context&,
                                                        std::string_view id) override {
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("payment find by id"));
    // The map is not keyed by payment id, so this walks all payments and answers the first match
    // in key order.
    for (const auto& [k, p] : items_) {
      if (p.PaymentID() == id) return std::optional<entity::Payment>{p};
    }
    return std::optional<entity::Payment>{};
  }
  base::Result<std::vector<entity::Payment>> FindByMonthRange(const base::Context&, std::string_view t,
                                                              std::string_view first,
                                                              std::string_view last) override {
    return Select([&](const entity::Payment& p) {
      // Months are compared as text, both ends included. That equals calendar order as long as the
      // month has two digits: "2024-09" sorts before "2024-10", but "2024-9" would sort after it.
      return p.TenantID() == t && p.MonthPaid() >= first && p.MonthPaid() <= last;
    });
  }
  base::Result<std::vector<entity::Payment>> FindByResidence(const base::Context&, std::string_view t,
                                                             std::string_view h) override {
    // Raised here and not in HouseRange, so that reads for several houses do not count as reads of
    // one house.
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
    // Raised once per call: a range read for five houses gives range_reads 1 and leaves
    // house_reads at 0.
    ++range_reads;
    std::vector<domain::repository::HousePayments> out;
    for (const auto& h : houses) {
      // Each house is selected under its own lock, so a write from another thread may fall between
      // two houses of one answer.
      auto found = HouseRange(t, h, first, last);
      // An error belongs to its house alone. A house without payments in the range gets an empty
      // list and no error.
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
    // Recorded under the lock, since it grows a vector, and before the failure check, so failed
    // lookups are seen too.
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
    // The dash closes the year: 2024 gives "2024-", which matches "2024-03".
    const std::string prefix = std::to_string(year) + "-";
    return Select([&](const entity::Payment& p) {
      return p.TenantID() == t && p.MonthPaid().starts_with(prefix);
    });
  }
  base::Result<std::vector<entity::Payment>> FindConfirmedPaymentsByMonthRange(
      const base::Context&, std::string_view t, std::string_view first, std::string_view last) override {
    return Select([&](const entity::Payment& p) {
      // Settled payments count as confirmed here; leaving them out would drop them from the range.
      return p.TenantID() == t && p.MonthPaid() >= first && p.MonthPaid() <= last &&
             (p.Status() == entity::kPaymentStatusConfirmed || p.Status() == entity::kPaymentStatusSettled);
    });
  }
  base::Status PutImported(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    // Overwrites whatever is stored for the house and month, even a confirmed or settled payment
    // that Update would refuse.
    items_.insert_or_assign(Key(p), p);
    return base::Ok();
  }
  // The table's general update refuses stored confirmed or settled payments.
  base::Status Update(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    ++updates;
    auto it = items_.find(Key(p));
    // The stored status decides, not the new one: a pending payment may be replaced by a confirmed
    // one, but a confirmed one may not be replaced through this call. A missing payment gets the
    // same conflict.
    if (it == items_.end() || it->second.Status() == entity::kPaymentStatusConfirmed ||
        it->second.Status() == entity::kPaymentStatusSettled) {
      return base::Fail(repo::NewConflictError(repo::kPaymentNotModifiable));
    }
    it->second = p;
    return base::Ok();
  }
  base::Status RevertToPending(const base::Context&, const entity::Payment& p) override {
    std::lock_guard lock(mu_);
    ++reverts;
    if (fail_writes) return base::Fail(StoreDown("payment revert"));
    auto it = items_.find(Key(p));
    // The id is checked as well because the key holds only community, house and month: another
    // payment may since have taken the same place, and it must not be reverted in the name of the
    // old one.
    if (it == items_.end() || it->second.PaymentID() != p.PaymentID() ||
        (it->second.Status() != entity::kPaymentStatusConfirmed &&
         it->second.Status() != entity::kPaymentStatusCancelled)) {
      return base::Fail(repo::NewConflictError(repo::kPaymentNotRevertible));
    }
    // Starts from the stored payment, so apart from the key and id nothing in `p` reaches the
    // store. The change is made on a copy and written back only after the entity has accepted it.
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
    // Comes out in key order, not in the order of creation.
    for (const auto& [k, p] : items_) out.push_back(p);
    return out;
  }

  bool fail_reads = false;
  bool fail_writes = false;
  int creates = 0;
  int updates = 0;
  int reverts = 0;
  // Filled by FindByResidenceAndMonth only; the other reads leave no entry.
  std::vector<std::pair<std::string, std::string>> lookups;  // house, month as asked
  std::atomic<int> house_reads{0};  // reads of one house's payments
  std::atomic<int> range_reads{0};  // reads of several houses' payments at once

 protected:
  // One place builds the key for storing and for looking up. Community "t", house "h" and month
  // "2024-03" give "t|h|2024-03", so the payments of one house lie together in month order.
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
  template <class Pred>
  base::Result<std::vector<entity::Payment>> Select(Pred pred) {
    // The lock is held while `pred` runs, so a predicate must not call back into this repository.
    // Callers must not hold the lock either.
    std::lock_guard lock(mu_);
    if (fail_reads) return base::Fail(StoreDown("payment list"));
    std::vector<entity::Payment> out;
    // Matches keep the map's key order, which the list methods built on this pass on to their
    // callers.
    for (const auto& [k, p] : items_) {
      if (pred(p)) out.push_back(p);
    }
    return out;
  }

  mutable std::mutex mu_;
  std::map<std::string, entity::Payment> items_;
};

// Keeps communities by tenant id. Create and Update both insert or replace, so neither reports a
// conflict or a missing tenant.
class TenantRepo final : public domain::repository::TenantRepository {
 public:
  base::Status Create(const base::Context&, const entity::Tenant& t) override {
    std::lock_guard lock(mu_);
    items_.insert_or_assign(t.TenantID(), t);
    return base::Ok();
  }
  base::Result<std::optional<entity::Tenant>> FindByID(const base::Context&, std::string_view id) override {
    // Counts reads that fail or find nothing as well; atomic because it is raised outside the
    // lock.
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

// Records what is created but does not serve it back: both finders answer an empty list even after
// a Create, so a use case that looks for earlier notifications finds none. Tests read the records
// through Created.
class NotificationRepo final : public domain::repository::NotificationRepository {
 public:
  base::Status Create(const base::Context&, const entity::Notification& n) override {
    std::lock_guard lock(mu_);
    created.push_back(n);
    return base::Ok();
  }
  base::Result<std::vector<entity::Notification>> FindByResidence(const base::Context&, std::string_view,
                                                                  std::string_view) override {
    return std::vector<entity::Notification>{};
  }
  base::Result<std::vector<entity::Notification>> FindByTenantAndMonth(const base::Context&,
                                                                       std::string_view,
                                                                       std::string_view) override {
    return std::vector<entity::Notification>{};
  }
  std::vector<entity::Notification> Created() const {
    std::lock_guard lock(mu_);
    // The copy is made while the lock is held, so the caller can walk it while further
    // notifications are created.
    return created;
  }

 private:
  mutable std::mutex mu_;
  std::vector<entity::Notification> created;
};

// Records receipts; refuses a blank recipient like the queue sender does.
class EmailSender final : public application::ports::EmailSender {
 public:
  struct Sent {
    std::string to;
    application::ports::ReceiptData data;
  };
  struct SentConsolidated {
    std::string to;
    application::ports::ConsolidatedReceiptData data;
  };

  base::Status SendReceipt(const base::Context&, std::string_view to,
                           const application::ports::ReceiptData& data) override {
    std::lock_guard lock(mu_);
    // The order of the checks sets which error a caller sees: with `fail` set, even a blank
    // recipient answers "queue down".
    if (fail) return base::Fail("queue down");
    if (to.empty()) return base::Fail("sqs email sender: recipient email is empty");
    if (!lose_to.empty() && to == lose_to) {
      // The DeliveryUnknown detail sets this apart from a plain refusal: the message may have gone
      // out. The receipt is not added to `receipts`, so a test finds only those that were answered
      // with success.
      return base::Fail(base::Error::WithDetail("sqs: send message: connection closed without an answer",
                                                std::make_shared<application::ports::DeliveryUnknown>()));
    }
    receipts.push_back({std::string(to), data});
    return base::Ok();
  }
  base::Status SendConsolidatedReceipt(const base::Context&, std::string_view to,
                                       const application::ports::ConsolidatedReceiptData& data) override {
    std::lock_guard lock(mu_);
    if (fail) return base::Fail("queue down");
    if (to.empty()) return base::Fail("sqs email sender: recipient email is empty");
    consolidated.push_back({std::string(to), data});
    return base::Ok();
  }
  base::Status SendDelinquencyNotice(const base::Context&, std::string_view to,
                                     const application::ports::DelinquencyData& data) override {
    std::lock_guard lock(mu_);
    // The emptiness test on fail_to is needed because a blank recipient would otherwise equal an
    // unset fail_to and answer "queue down" in place of the blank-recipient error below.
    if (fail || (!fail_to.empty() && to == fail_to)) return base::Fail("queue down");
    if (to.empty()) return base::Fail("sqs email sender: recipient email is empty");
    notices.push_back({std::string(to), data});
    return base::Ok();
  }
  base::Status SendInvitation(const base::Context&, std::string_view, std::string_view, std::string_view,
                              std::string_view, std::string_view) override {
    // Fails instead of quietly succeeding, so a use case that reaches this call by mistake shows
    // up in its test. The other "not used" methods do the same.
    return base::Fail("not used");
  }
  base::Status SendInvitationToExistingUser(const base::Context&, std::string_view, std::string_view,
                                            std::string_view, std::string_view) override {
    return base::Fail("not used");
  }
  base::Status SendPasswordReset(const base::Context&, std::string_view, std::string_view, std::string_view,
                                 std::string_view) override {
    return base::Fail("not used");
  }
  base::Status SendReminder(const base::Context&, std::string_view to,
                            const application::ports::ReminderData& data) override {
    std::lock_guard lock(mu_);
    // Checked before the blank recipient, with the same guard for an unset fail_to as in
    // SendDelinquencyNotice.
    if (fail || (!fail_to.empty() && to == fail_to)) return base::Fail("queue down");
    if (to.empty()) return base::Fail("sqs email sender: recipient email is empty");
    reminders.push_back({std::string(to), data});
    return base::Ok();
  }
  base::Status SendReport(const base::Context&, std::string_view to, std::string_view subject,
                          std::string_view body, const std::vector<application::ports::Attachment>&) override {
    std::lock_guard lock(mu_);
    if (fail) return base::Fail("queue down");
    // Attachments are not kept, so a test can check the address, subject and body but not the
    // files. A blank recipient is recorded here and not refused.
    reports.push_back({std::string(to), std::string(subject), std::string(body)});
    return base::Ok();
  }
  base::Status SendWelcome(const base::Context&, std::string_view, std::string_view, std::string_view,
                           std::string_view) override {
    return base::Fail("not used");
  }

  // Makes the sends that are otherwise recorded answer "queue down", and nothing is recorded while
  // it is set.
  bool fail = false;
  // Looked at by the delinquency notices and the reminders; receipts and reports go by `fail`.
  std::string fail_to;  // sends to this address fail
  // Concerns SendReceipt alone; a consolidated receipt to the same address is recorded as usual.
  std::string lose_to;  // receipts to this address are handed over and their answer lost
  std::vector<Sent> receipts;
  std::vector<SentConsolidated> consolidated;
  struct SentReport {
    std::string to, subject, body;
  };
  std::vector<SentReport> reports;
  struct SentReminder {
    std::string to;
    application::ports::ReminderData data;
  };
  struct SentNotice {
    std::string to;
    application::ports::DelinquencyData data;
  };
  std::vector<SentReminder> reminders;
  std::vector<SentNotice> notices;

 private:
  // Guards the recorded lists while sends run in parallel; tests read those lists directly, so
  // they should do so once the sends have finished.
  std::mutex mu_;
};

}  // namespace tolvia::testsupport
