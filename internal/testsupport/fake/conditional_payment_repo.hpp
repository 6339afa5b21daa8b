#pragma once
// The in-memory payments with the real store's conditional batch creation (a
// stored payment of the same house and month fails at its position with the
// conflict text) and a few seams: a payment that appears between the pre-check
// and the write, slow lookups (by range and batched) that wait on the caller's
// context, a write that fails whole (stored or not, as the store tells), and a
// write that throws.

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "internal/testsupport/fake/payment_repo.hpp"

namespace tolvia::testsupport::fake {

class ConditionalPaymentRepo final : public PaymentRepo {
 public:
  base::Result<domain::repository::BatchFailures> BatchCreate(const base::Context& ctx,
                                                              const std::vector<entity::Payment>& ps) override {
    if (throw_on_batch) throw std::runtime_error("boom");
    if (before_batch) before_batch();
    std::lock_guard lock(mu_);
    ++batch_calls;
    batch_sizes.push_back(static_cast<int>(ps.size()));
    if (fail_batch) {
      const base::Error down = base::Error::New("payment batch failed: store down");
      if (!batch_outcome_unknown) return base::Fail(down);
      return base::Fail(domain::repository::MarkOutcomeUnknown(down, down.Text() + "; outcome unknown"));
    }
    if (ctx.Done()) return base::Fail(ctx.Err());
    domain::repository::BatchFailures failures;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      if (items_.contains(Key(ps[i]))) {
        failures[static_cast<int>(i)] =
            domain::repository::MarkRefused(domain::repository::NewConflictError(domain::repository::kPaymentExists));
        continue;
      }
      items_.emplace(Key(ps[i]), ps[i]);
    }
    return failures;
  }
  base::Result<std::vector<entity::Payment>> FindByResidenceAndDateRange(const base::Context& ctx, std::string_view t,
                                                                         std::string_view h, std::string_view first,
                                                                         std::string_view last) override {
    if (lookup_delay.count() > 0) {
      if (base::Error e = ctx.Wait(lookup_delay)) return base::Fail(e);
    }
    {
      std::lock_guard lock(mu_);
      ++range_lookups;
      range_bounds = {std::string(first), std::string(last)};
    }
    return PaymentRepo::FindByResidenceAndDateRange(ctx, t, h, first, last);
  }

  std::vector<domain::repository::PaymentLookup> FindByResidencesAndMonths(
      const base::Context& ctx, std::string_view t, const std::vector<domain::repository::HouseMonth>& keys) override {
    if (lookup_delay.count() > 0) {
      if (base::Error e = ctx.Wait(lookup_delay)) {
        return std::vector<domain::repository::PaymentLookup>(keys.size(), {e, std::nullopt});
      }
    }
    {
      std::lock_guard lock(mu_);
      ++batched_lookups;
      for (const auto& k : keys) batched_months.push_back(k.house_id + "/" + k.month);
    }
    return PaymentRepo::FindByResidencesAndMonths(ctx, t, keys);
  }

  bool throw_on_batch = false;
  bool fail_batch = false;
  bool batch_outcome_unknown = false;  // with fail_batch: whether the payments were stored cannot be told
  std::function<void()> before_batch;  // runs before the write (e.g. stores a rival payment)
  std::chrono::milliseconds lookup_delay{0};
  int batch_calls = 0;
  int range_lookups = 0;
  int batched_lookups = 0;
  std::vector<std::string> batched_months;  // "house/month" of every key asked, in order
  std::vector<int> batch_sizes;
  std::pair<std::string, std::string> range_bounds;
};

}  // namespace tolvia::testsupport::fake
