// The import's read-back check: what it meant to write, read back from the
// store and compared key by key.

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;

namespace {

// A payment this import wrote, as the read-back is to find it.
struct WrittenPayment {
  std::string key;
  std::string house_id;
  std::string month;
  std::int64_t amount_cents = 0;
};

// One payment key: what the import knew of it, and what the read-back found.
struct KeyCheck {
  const entity::Payment* loaded = nullptr;         // stored before the writes
  std::optional<std::int64_t> written_cents;      // what this import wrote under it
  bool overwritten = false;                        // the write replaced the loaded payment
  bool stored_meanwhile = false;                   // met stored at its create
  std::vector<const entity::Payment*> found;       // read back, in the store's order

  // The keys this import answers for: what it loaded, what it wrote and what
  // it met stored at its creates.
  bool Known() const { return loaded || written_cents || stored_meanwhile; }
};

// The check's working state: one record per payment key, the written payments
// in the order the sample draws from, and the keys in the order first read.
class PaymentCheck {
 public:
  explicit PaymentCheck(const PipelineResult& run) {
    for (const auto& e : run.entities) {
      for (const auto& p : e.payments_to_create) Write(p);
      for (const auto& p : e.payments_to_overwrite) Write(p).overwritten = true;
    }
    for (const auto& [key, p] : run.existing_payments) keys_[key].loaded = &p;
    for (const auto& key : run.stored_meanwhile) keys_[key].stored_meanwhile = true;
  }

  // What should be on file: the loaded payments the import did not replace,
  // and every payment it wrote.
  void Expect(const PipelineResult& run, VerificationResult& v) const {
    for (const auto& [key, p] : run.existing_payments) {
      if (keys_.at(key).overwritten) continue;
      v.expected_amount_cents = domain::vo::AddCents(v.expected_amount_cents, p.Amount().Cents());
      ++v.expected_payment_count;
    }
    for (const auto& w : written_) {
      v.expected_amount_cents = domain::vo::AddCents(v.expected_amount_cents, w.amount_cents);
      ++v.expected_payment_count;
    }
  }

  // Takes in what was read back and counts what this import answers for; a
  // payment found stored at a create is expected as it stands.
  void Find(const std::vector<entity::Payment>& read, VerificationResult& v) {
    for (const auto& p : read) {
      auto key = PaymentKey(p.HouseID(), p.MonthPaid());
      KeyCheck& k = keys_[key];
      if (k.found.empty()) read_order_.push_back(key);
      k.found.push_back(&p);
      if (!k.Known()) continue;
      v.actual_amount_cents = domain::vo::AddCents(v.actual_amount_cents, p.Amount().Cents());
      ++v.actual_payment_count;
      if (k.stored_meanwhile && !k.overwritten && !k.loaded) {
        v.expected_amount_cents = domain::vo::AddCents(v.expected_amount_cents, p.Amount().Cents());
        ++v.expected_payment_count;
      }
    }
  }

  const std::vector<WrittenPayment>& Written() const { return written_; }

  // True when the read-back holds this written payment with its amount.
  bool FoundAsWritten(const WrittenPayment& w) const {
    auto it = keys_.find(w.key);
    if (it == keys_.end()) return false;
    return std::ranges::any_of(it->second.found, [&](const entity::Payment* p) { return p->Amount().Cents() == w.amount_cents; });
  }

  // Every key read back more than once, in the order first read.
  void ReportDuplicates(VerificationResult& v) const {
    for (const auto& key : read_order_) {
      const auto& group = keys_.at(key).found;
      if (group.size() <= 1) continue;
      v.issues.push_back({"CRITICAL", verification::kDuplicatePayment,
                          fmt::format("{} payment items found for house {} month {}, expected at most 1", group.size(),
                                      group.front()->HouseID(), group.front()->MonthPaid()),
                          group.front()->HouseID(), group.front()->MonthPaid()});
    }
  }

 private:
  // The record of the payment's key, with the payment written under it.
  KeyCheck& Write(const entity::Payment& p) {
    WrittenPayment w{PaymentKey(p.HouseID(), p.MonthPaid()), p.HouseID(), p.MonthPaid(), p.Amount().Cents()};
    KeyCheck& k = keys_[w.key];
    k.written_cents = w.amount_cents;
    written_.push_back(std::move(w));
    return k;
  }

  std::unordered_map<std::string, KeyCheck> keys_;
  std::vector<WrittenPayment> written_;
  std::vector<std::string> read_order_;
};

void CompareTotals(VerificationResult& v) {
  if (v.actual_amount_cents != v.expected_amount_cents) {
    v.issues.push_back({"CRITICAL", verification::kChecksumMismatch,
                        fmt::format("expected total {} cents, found {} cents in the post-import DynamoDB read-back",
                                    v.expected_amount_cents, v.actual_amount_cents),
                        "", ""});
  }
  if (v.actual_payment_count != v.expected_payment_count) {
    v.issues.push_back({"WARNING", verification::kCountMismatch,
                        fmt::format("expected {} payments on file for the tenant/year, found {}",
                                    v.expected_payment_count, v.actual_payment_count),
                        "", ""});
  }
}

}  // namespace

// The new residences found stored; the check is skipped when they cannot be read.
void ImportPayments::VerifyResidences(const base::Context& ctx, std::string_view tenant_id, int new_residences,
                                      const PipelineResult& run, VerificationResult& v, ReadBack* read_back) const {
  v.expected_residence_count = new_residences;
  auto stored = LoadExistingResidences(ctx, tenant_id);
  if (!stored) {
    Logger()->Warn("import verification: residence count check skipped",
                   {{"error", base::Wrap(stored.error(), "verify: read back residences")}});
    return;
  }
  int found = 0;
  for (const auto& e : run.entities) {
    if (e.residence && stored->contains(entity::NormalizeHouseID(e.residence->ResidenceID()))) ++found;
  }
  v.actual_residence_count = found;
  if (read_back) {
    read_back->houses.emplace();
    for (const auto& [house, residence] : *stored) read_back->houses->insert(house);
  }
  if (found != new_residences) {
    v.issues.push_back({"WARNING", verification::kCountMismatch,
                        fmt::format("expected {} new residences, found {}", new_residences, found), "", ""});
  }
}

base::Result<VerificationResult> ImportPayments::VerifyImport(const base::Context& ctx, std::string_view tenant_id,
                                                              int new_residences, const PipelineResult& run,
                                                              ReadBack* read_back) {
  if (!payment_repo_) return base::Fail("verify: read back payments: payment repository not configured");
  PaymentCheck check(run);
  VerificationResult v;
  check.Expect(run, v);

  // Read back every year the import loaded.
  std::vector<entity::Payment> read;
  for (int year : run.loaded_years) {
    auto list = payment_repo_->FindByTenantAndYear(ctx, tenant_id, year);
    if (!list) return base::Fail(base::Wrap(list.error(), "verify: read back payments"));
    for (auto& p : *list) read.push_back(std::move(p));
  }
  check.Find(read, v);
  CompareTotals(v);
  VerifyResidences(ctx, tenant_id, new_residences, run, v, read_back);

  // A sample of the written payments, each looked for with its amount.
  const std::vector<WrittenPayment>& written = check.Written();
  const int n = std::min<int>(static_cast<int>(written.size()), 10);
  if (!written.empty()) {
    std::vector<int> drawn;
    {
      std::lock_guard lock(rng_mu_);
      drawn = SampleIndices(rng_, static_cast<int>(written.size()), n);
    }
    for (int k : drawn) {
      const WrittenPayment& w = written[k];
      if (check.FoundAsWritten(w)) continue;
      v.issues.push_back({"CRITICAL", verification::kSampleMismatch,
                          fmt::format("sampled payment for house {} month {} not found (or amount mismatch) in the "
                                      "post-import read-back",
                                      w.house_id, w.month),
                          w.house_id, w.month});
    }
  }
  check.ReportDuplicates(v);
  v.sampled_count = n;
  if (read_back) {
    for (const auto& p : read) read_back->payments[PaymentKey(p.HouseID(), p.MonthPaid())].push_back(p);
  }
  return v;
}

}  // namespace tolvia::application::payment
