#pragma once
// The real payment store (the one given) with seams for what cannot be timed
// on the real table: a hook that runs before each batch write (to store a
// rival payment at the worst moment), a pause before each lookup of what
// exists that ends with the caller's context, a gate that holds those lookups
// until released (to hold a run open), and range reads that stall until the
// caller's context ends. Without a seam set, every call goes to the real store.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "internal/domain/entity/payment.hpp"
#include "internal/domain/repository/payment_repository.hpp"

namespace tolvia::testsupport::fake {

namespace entity = domain::entity;

class SeamPaymentRepo final : public domain::repository::PaymentRepository {
 public:
  explicit SeamPaymentRepo(std::shared_ptr<domain::repository::PaymentRepository> inner) : inner_(std::move(inner)) {}
  base::Result<domain::repository::BatchFailures> BatchCreate(const base::Context& c,
                                                              const std::vector<entity::Payment>& p) override {
    if (before_batch) before_batch();
    return inner_->BatchCreate(c, p);
  }
  base::Status Create(const base::Context& c, const entity::Payment& p) override { return inner_->Create(c, p); }
  base::Result<std::optional<entity::Payment>> FindByID(const base::Context& c, std::string_view id) override {
    return inner_->FindByID(c, id);
  }
  base::Result<std::vector<entity::Payment>> FindByMonthRange(const base::Context& c, std::string_view t,
                                                              std::string_view a, std::string_view b) override {
    if (stall_range_reads) return Stall(c);
    return inner_->FindByMonthRange(c, t, a, b);
  }
  base::Result<std::vector<entity::Payment>> FindByResidence(const base::Context& c, std::string_view t,
                                                             std::string_view h) override {
    return inner_->FindByResidence(c, t, h);
  }
  base::Result<std::vector<entity::Payment>> FindByResidenceAndDateRange(const base::Context& c, std::string_view t,
                                                                         std::string_view h, std::string_view a,
                                                                         std::string_view b) override {
    if (stall_range_reads) return Stall(c);
    if (lookup_pause.count() > 0) {
      if (base::Error e = c.Wait(lookup_pause)) return base::Fail(e);
    }
    HoldLookup(c);
    return inner_->FindByResidenceAndDateRange(c, t, h, a, b);
  }
  base::Result<std::optional<entity::Payment>> FindByResidenceAndMonth(const base::Context& c, std::string_view t,
                                                                       std::string_view h, std::string_view m) override {
    return inner_->FindByResidenceAndMonth(c, t, h, m);
  }
  std::vector<domain::repository::PaymentLookup> FindByResidencesAndMonths(
      const base::Context& c, std::string_view t, const std::vector<domain::repository::HouseMonth>& keys) override {
    if (lookup_pause.count() > 0) {
      if (base::Error e = c.Wait(lookup_pause)) {
        return std::vector<domain::repository::PaymentLookup>(keys.size(), {e, std::nullopt});
      }
    }
    HoldLookup(c);
    return inner_->FindByResidencesAndMonths(c, t, keys);
  }
  base::Result<std::vector<entity::Payment>> FindByTenant(const base::Context& c, std::string_view t) override {
    return inner_->FindByTenant(c, t);
  }
  base::Result<std::vector<entity::Payment>> FindByTenantAndMonth(const base::Context& c, std::string_view t,
                                                                  std::string_view m) override {
    return inner_->FindByTenantAndMonth(c, t, m);
  }
  base::Result<std::vector<entity::Payment>> FindByTenantAndYear(const base::Context& c, std::string_view t,
                                                                 int y) override {
    return inner_->FindByTenantAndYear(c, t, y);
  }
  base::Result<std::vector<entity::Payment>> FindConfirmedPaymentsByMonthRange(const base::Context& c,
                                                                               std::string_view t, std::string_view a,
                                                                               std::string_view b) override {
    return inner_->FindConfirmedPaymentsByMonthRange(c, t, a, b);
  }
  base::Status PutImported(const base::Context& c, const entity::Payment& p) override { return inner_->PutImported(c, p); }
  base::Status Update(const base::Context& c, const entity::Payment& p) override { return inner_->Update(c, p); }
  base::Status RevertToPending(const base::Context& c, const entity::Payment& p) override {
    return inner_->RevertToPending(c, p);
  }

  std::function<void()> before_batch;
  std::chrono::milliseconds lookup_pause{0};
  // Every range read (one house's, or the community's months) waits until its
  // context ends and fails with it: a slow report.
  bool stall_range_reads = false;
  std::atomic<bool> stalled{false};  // a range read has begun to stall

  // While held, every lookup of what exists waits until Release (or until its
  // context ends): a run that stays open for exactly as long as a test needs.
  void Hold() {
    std::lock_guard lock(gate_mu_);
    held_ = true;
  }
  void Release() {
    {
      std::lock_guard lock(gate_mu_);
      held_ = false;
    }
    gate_cv_.notify_all();
  }
  // Waits (up to 60 s) until `count` lookups are held at the gate.
  bool WaitHeld(int count = 1) {
    std::unique_lock lock(gate_mu_);
    return gate_cv_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= count; });
  }

 private:
  base::Result<std::vector<entity::Payment>> Stall(const base::Context& c) {
    stalled = true;
    while (!c.Done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return base::Fail(c.Err());
  }

  void HoldLookup(const base::Context& c) {
    std::unique_lock lock(gate_mu_);
    if (!held_) return;
    ++waiting_;
    gate_cv_.notify_all();
    while (held_ && !c.Done()) gate_cv_.wait_for(lock, std::chrono::milliseconds(20));
    --waiting_;
  }

  std::shared_ptr<domain::repository::PaymentRepository> inner_;
  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  bool held_ = false;
  int waiting_ = 0;
};

}  // namespace tolvia::testsupport::fake
