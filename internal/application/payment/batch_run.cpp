/*
 * Carries a planned batch of payments through reading, checking, building and writing, telling a
 * BatchReport what became of the items. Run looks up stored payments and residences, either for
 * all items up front or only for those that passed the check, and decides which to build. Write
 * then sends the built payments to the repository in chunks and returns those that were written.
 * Items are known throughout by their position in plan.keys, which survives the sorting in Write.
 */
#include "internal/application/payment/batch_run.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>

#include "internal/application/payment/parallel.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;
namespace repository = domain::repository;

BatchReport::~BatchReport() = default;

std::vector<std::pair<std::size_t, std::size_t>> HouseChunks(const std::vector<std::string>& sorted_houses,
                                                              int limit) {
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < sorted_houses.size();) {
    std::size_t end = i;
    while (end < sorted_houses.size() && sorted_houses[end] == sorted_houses[i]) ++end;
    // A chunk closes only at a house boundary, so no house is split. With limit 3, houses A A B C
    // C give (0,3) and (3,5). A house with more entries than the limit gets an oversized chunk of
    // its own, since i equals begin there.
    if (i > begin && (end - begin) > static_cast<std::size_t>(limit)) {
      chunks.emplace_back(begin, i);
      begin = i;
    }
    i = end;
  }
  if (begin < sorted_houses.size()) chunks.emplace_back(begin, sorted_houses.size());
  return chunks;
}

void BatchRun::Read(const base::Context& ctx, std::string_view tenant_id, const BatchPlan& plan,
                    const std::vector<std::size_t>& items, std::vector<BatchFound>& found) const {
  std::vector<std::size_t> asked;
  std::vector<repository::HouseMonth> keys;
  for (std::size_t i : items) {
    // A month that does not parse is not looked up, so asked maps each position in keys back to
    // its item; the two vectors must grow together.
    if (!base::ParseMonthKey(plan.keys[i].month)) continue;
    asked.push_back(i);
    keys.push_back({plan.keys[i].house_id, plan.keys[i].month});
  }
  // The houses whose residences are asked, read together with the months.
  const bool with_residences = plan.options.residences != BatchResidences::kNone && residences_ != nullptr;
  std::vector<std::string> houses;
  if (with_residences) {
    std::set<std::string> distinct;
    for (std::size_t i : items) {
      const std::string& house = plan.keys[i].house_id;
      if (!house.empty() && distinct.insert(house).second) houses.push_back(house);
    }
  }
  std::vector<repository::PaymentLookup> stored;
  std::vector<repository::ResidenceLookup> homes;
  std::vector<std::function<void()>> reads;
  reads.push_back([&] {
    if (!payments_) {
      stored.assign(keys.size(), repository::PaymentLookup{ErrNoPaymentRepository(), std::nullopt});
    } else if (!keys.empty()) {
      stored = payments_->FindByResidencesAndMonths(ctx, tenant_id, keys);
    }
  });
  if (!houses.empty()) reads.push_back([&] { homes = residences_->FindByIDs(ctx, tenant_id, houses); });
  // Each closure fills its own vector through a reference, so the reads can run side by side
  // without a lock.
  RunTogether(reads, "batch read failed");

  // By house: the first failed read and the months stored.
  std::map<std::string, base::Error> house_error;
  std::map<std::string, std::set<std::string>> house_months;
  for (std::size_t k = 0; k < stored.size() && k < asked.size(); ++k) {
    BatchFound& f = found[asked[k]];
    const std::string& house = keys[k].house_id;
    if (stored[k].error) {
      f.error = stored[k].error;
      house_error.try_emplace(house, stored[k].error);
    } else if (stored[k].payment) {
      f.stored = true;
      house_months[house].insert(stored[k].payment->MonthPaid());
    }
  }
  if (plan.options.read_failure == BatchReadFailure::kWholeHouse) {
    // One failed month makes each item of its house fail, even those whose own read succeeded.
    // Example: if house A1 is read as stored for 2024-01 but the read for 2024-02 fails, both
    // items carry the error and stored is false.
    for (std::size_t i : items) {
      const BatchKey& key = plan.keys[i];
      BatchFound& f = found[i];
      if (auto e = house_error.find(key.house_id); e != house_error.end()) {
        f.error = e->second;
        f.stored = false;
      } else if (auto m = house_months.find(key.house_id); m != house_months.end()) {
        f.stored = m->second.contains(key.month);
      }
    }
  }
  // A house whose months could not be read fails whole before its residence
  // counts, unless the residence is required first.
  if (houses.empty()) return;
  if (plan.options.read_failure == BatchReadFailure::kWholeHouse &&
      plan.options.residences != BatchResidences::kRequiredFirst) {
    for (std::size_t k = 0; k < houses.size() && k < homes.size(); ++k) {
      if (house_error.contains(houses[k])) homes[k] = repository::ResidenceLookup{};
    }
  }
  std::map<std::string, repository::ResidenceLookup> by_house;
  for (std::size_t k = 0; k < homes.size() && k < houses.size(); ++k) by_house.emplace(houses[k], std::move(homes[k]));
  for (std::size_t i : items) {
    auto it = by_house.find(plan.keys[i].house_id);
    if (it == by_house.end()) continue;
    found[i].residence_error = it->second.error;
    // Copied rather than moved, since further items of the same house need it too.
    found[i].residence = it->second.residence;
  }
}

std::vector<BatchWritten> BatchRun::Run(const base::Context& ctx, std::string_view tenant_id, const BatchPlan& plan,
                                        BatchReport& report) const {
  const std::size_t n = plan.keys.size();
  std::vector<BatchFound> found(n);
  std::size_t settled = 0;
  const bool read_first = plan.options.read == BatchRead::kFirst;
  if (read_first && n > 0 && !report.Stopped()) {
    std::vector<std::size_t> all(n);
    std::iota(all.begin(), all.end(), std::size_t{0});
    Read(ctx, tenant_id, plan, all, found);
  }

  std::vector<std::size_t> to_build;
  auto decide = [&](std::size_t i) {
    const BatchFound& f = found[i];
    const bool homeless = plan.options.residences != BatchResidences::kNone && (f.residence_error || !f.residence);
    // Counted as settled up front so that each early return is covered, and taken back when the
    // item goes on to be built. With kRequiredFirst a missing residence outranks a read error;
    // otherwise an item already stored is skipped even if its residence is missing.
    ++settled;
    if (homeless && plan.options.residences == BatchResidences::kRequiredFirst) return report.Failed(i, BatchStage::kResidence, f.residence_error, nullptr);
    if (f.error) return report.Failed(i, BatchStage::kRead, f.error, nullptr);
    if (f.stored) return report.Skipped(i);
    if (homeless) return report.Failed(i, BatchStage::kResidence, f.residence_error, nullptr);
    --settled;
    to_build.push_back(i);
  };
  std::vector<std::size_t> passed;
  for (std::size_t i = 0; i < n; ++i) {
    if (plan.options.write.stop_at == StopAt::kEachItem && report.Stopped()) {
      // Items waiting in to_build count as cancelled too, as nothing is written yet. With 10
      // items, 3 settled, 3 to build and 4 unvisited, it reports 7.
      report.Cancelled(n - settled);
      return {};
    }
    if (plan.check) {
      if (base::Error err = plan.check(i)) {
        ++settled;
        report.Failed(i, BatchStage::kCheck, err, nullptr);
        continue;
      }
    }
    report.Checked(i);
    if (read_first) {
      decide(i);
    } else {
      passed.push_back(i);
    }
  }
  if (!read_first && !passed.empty()) {
    Read(ctx, tenant_id, plan, passed, found);
    for (std::size_t i : passed) decide(i);
  }

  std::vector<BatchWritten> built;
  for (std::size_t i : to_build) {
    auto payment = plan.build(i, found[i]);
    if (!payment) {
      report.Failed(i, BatchStage::kBuild, payment.error(), nullptr);
      continue;
    }
    built.push_back(BatchWritten{i, std::move(*payment), std::move(found[i].residence)});
  }
  return Write(ctx, plan.options.write, std::move(built), report);
}

std::vector<BatchWritten> BatchRun::Write(const base::Context& ctx, const BatchWriteOptions& options,
                                          std::vector<BatchWritten> built, BatchReport& report) const {
  std::vector<std::pair<std::size_t, std::size_t>> chunks;
  if (built.empty()) return {};
  if (options.chunk > 0) {
    // Sorting brings a house's payments together, as HouseChunks needs; a stable sort keeps plan
    // order within a house. The returned list is therefore in house order, not plan order.
    std::stable_sort(built.begin(), built.end(), [](const BatchWritten& a, const BatchWritten& b) {
      return a.payment.HouseID() < b.payment.HouseID();
    });
    std::vector<std::string> houses;
    for (const auto& b : built) houses.push_back(b.payment.HouseID());
    chunks = HouseChunks(houses, options.chunk);
  } else {
    // A chunk size of 0 or less sends everything in a single BatchCreate.
    chunks.emplace_back(0, built.size());
  }

  std::vector<BatchWritten> written;
  for (const auto& [begin, end] : chunks) {
    if (options.stop_at == StopAt::kEachChunk && report.Stopped()) {
      report.Cancelled(end - begin);
      break;
    }
    std::vector<entity::Payment> chunk;
    for (std::size_t k = begin; k < end; ++k) chunk.push_back(built[k].payment);
    // A missing payment repository becomes a failed result, so it takes the same path as a call
    // that fails outright: each item of the chunk is reported as failed.
    base::Result<repository::BatchFailures> failures =
        payments_ ? payments_->BatchCreate(ctx, chunk)
                  : base::Result<repository::BatchFailures>(base::Fail(ErrNoPaymentRepository()));
    for (std::size_t k = begin; k < end; ++k) {
      BatchWritten& b = built[k];
      if (!failures) {
        report.Failed(b.item, BatchStage::kWrite, failures.error(), &b.payment);
        continue;
      }
      // Failures are keyed by position within the chunk: for a chunk starting at 5, key 2 is
      // built[7].
      if (auto it = failures->find(static_cast<int>(k - begin)); it != failures->end()) {
        // Only a write known to be refused may count as skipped; one with an unknown outcome may
        // have been stored or not, so it stays a failure.
        if (options.conflict == BatchConflict::kSkips &&
            repository::FateOf(it->second) == repository::WriteFate::kRefused) {
          report.Skipped(b.item);
        } else {
          report.Failed(b.item, BatchStage::kWrite, it->second, &b.payment);
        }
        continue;
      }
      // The report needs the payment before it is moved into written.
      report.Written(b.item, b.payment);
      written.push_back(std::move(b));
    }
  }
  return written;
}

}  // namespace tolvia::application::payment
