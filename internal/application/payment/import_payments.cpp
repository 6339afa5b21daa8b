#include "internal/application/payment/import_payments.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <unordered_map>

#include "internal/application/payment/batch_run.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/application/payment/register_payment.hpp"
#include "internal/application/ports/request_context.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::payment {

namespace entity = domain::entity;
namespace ports = application::ports;

ImportPaymentWriter::~ImportPaymentWriter() = default;
ImportPaymentsUseCase::~ImportPaymentsUseCase() = default;

namespace {

namespace repository = domain::repository;

constexpr const char* kBatchWriteFailed = "batch write failed";
// New payments go to the store in chunks of at most this many (whole houses), so that
// the import can tell its progress between them. A chunk is as large as the store
// writes at once (four transactions of 100 side by side), so telling the progress
// costs the write no round trips.
constexpr int kImportWriteChunk = 400;
// New residences (each with its resident) go in chunks of this many, two records
// each: as many records as the store writes at once (four requests of 25 side by
// side), so that no request goes out once the call's time is up.
constexpr std::size_t kImportRecordChunk = 50;

// The import's conditional write of new payments: chunks of whole houses, a
// payment stored meanwhile skipped, the stop asked before each chunk.
constexpr BatchWriteOptions kImportWrite{.chunk = kImportWriteChunk, .conflict = BatchConflict::kSkips, .stop_at = StopAt::kEachChunk};

using repository::FateOf;
using repository::WriteFate;

// The fate of an import write that answered `err`: the store marks what it
// could not settle as unknown; anything else that failed is not stored.
WriteFate ImportFate(const base::Error& err) {
  const WriteFate fate = FateOf(err);
  return fate == WriteFate::kRefused ? WriteFate::kNotStored : fate;
}

// The context of an import's writes: the call's token, live while the call is
// and for `grace` after the call's context ends, so that the answers of the
// writes sent in time are waited for. Ends when the window is destroyed.
class WriteWindow {
 public:
  WriteWindow(const base::Context& call, std::chrono::milliseconds grace) {
    auto [writes, end_writes] = base::WithCancel(ports::DetachedWithToken(call));
    auto [watch, end_watch] = base::WithCancel(call);
    writes_ = writes;
    end_writes_ = end_writes;
    end_watch_ = end_watch;
    watcher_ = std::jthread([this, watch = watch, writes = writes, end_writes = end_writes, grace] {
      while (!watch.Done()) (void)watch.Wait(std::chrono::hours(1));
      if (closed_) return;
      (void)writes.Wait(grace);
      end_writes();
    });
  }
  ~WriteWindow() {
    closed_ = true;
    end_watch_();
    end_writes_();
  }
  WriteWindow(const WriteWindow&) = delete;
  WriteWindow& operator=(const WriteWindow&) = delete;

  const base::Context& ctx() const { return writes_; }

 private:
  base::Context writes_;
  base::CancelFunc end_writes_;
  base::CancelFunc end_watch_;
  std::atomic<bool> closed_{false};
  std::jthread watcher_;  // last: joined before the rest goes
};

}  // namespace

// Tells an import's progress: the start of each phase, then its count at most about
// fifty times (every unit when the phase is small) and always its last unit. A fault of
// the listener is swallowed: telling never stops the import.
class ImportProgressTeller {
 public:
  explicit ImportProgressTeller(const ImportProgressFunc& tell) : tell_(tell) {}

  void Start(ImportPhase phase, int total) {
    phase_ = phase;
    total_ = std::max(total, 0);
    done_ = 0;
    Tell();
  }
  void Advance(int units = 1) { AdvanceTo(done_ + units); }
  void AdvanceTo(int done) {
    done = std::min(done, total_);
    if (done <= done_) return;
    done_ = done;
    if (done_ == total_ || done_ - told_ >= std::max(1, total_ / 50)) Tell();
  }

 private:
  void Tell() {
    told_ = done_;
    if (!tell_) return;
    const ImportProgress progress{phase_, done_, total_};
    (void)base::CatchAll([&] { tell_(progress); });
  }

  const ImportProgressFunc& tell_;
  ImportPhase phase_ = ImportPhase::kReading;
  int total_ = 0;
  int done_ = 0;
  int told_ = 0;
};

namespace {

// One built row's writes and what each did.
struct RowWrites {
  struct PaymentWrite {
    entity::Payment payment;
    WriteFate fate = WriteFate::kNotStored;
    bool stored_meanwhile = false;  // a create refused by a payment of its house and month stored since
    std::string failure;            // an overwrite not stored: its failure's text
  };
  EntityBuildResult* row = nullptr;
  bool new_house = false;  // the row brings a new residence and its resident
  WriteFate residence = WriteFate::kNotStored;
  WriteFate resident = WriteFate::kNotStored;
  std::vector<PaymentWrite> creates;
  std::vector<PaymentWrite> overwrites;
};

// Tells each payment to create what its write did, through the slot of its
// position in the import's create list; a payment whose chunk was not sent
// stays not stored.
class CreateOutcomes final : public BatchReport {
 public:
  CreateOutcomes(std::vector<RowWrites::PaymentWrite*> slots, ImportProgressTeller& progress,
                 const base::Context& call)
      : slots_(std::move(slots)), progress_(progress), call_(call) {}
  // No chunk goes once the call's time is up.
  bool Stopped() const override { return call_.Done(); }
  void Failed(std::size_t item, BatchStage /*stage*/, const base::Error& error,
              const entity::Payment* /*payment*/) override {
    if (item < slots_.size()) slots_[item]->fate = ImportFate(error);
    progress_.Advance();
  }
  void Skipped(std::size_t item) override {
    if (item < slots_.size()) slots_[item]->stored_meanwhile = true;
    progress_.Advance();
  }
  void Written(std::size_t item, const entity::Payment& /*payment*/) override {
    if (item < slots_.size()) slots_[item]->fate = WriteFate::kStored;
    progress_.Advance();
  }
  void Cancelled(std::size_t /*unsettled*/) override {}

 private:
  std::vector<RowWrites::PaymentWrite*> slots_;
  ImportProgressTeller& progress_;
  const base::Context& call_;
};

// The unknown writes of the rows that the verification's read-back finds
// stored as this import wrote them: a payment under its key with its own
// identifier and amount, a new residence on file. Residents are not read back.
void SettleByReadBack(std::vector<RowWrites>& rows, const ImportPayments::ReadBack& read) {
  auto found = [&](const entity::Payment& p) {
    auto it = read.payments.find(PaymentKey(p.HouseID(), p.MonthPaid()));
    if (it == read.payments.end()) return false;
    for (const auto& stored : it->second) {
      if (stored.PaymentID() == p.PaymentID() && stored.Amount().Cents() == p.Amount().Cents()) return true;
    }
    return false;
  };
  for (RowWrites& r : rows) {
    for (auto* list : {&r.creates, &r.overwrites}) {
      for (auto& w : *list) {
        if (w.fate == WriteFate::kUnknown && found(w.payment)) w.fate = WriteFate::kStored;
      }
    }
    if (r.new_house && r.residence == WriteFate::kUnknown && read.houses &&
        read.houses->contains(entity::NormalizeHouseID(r.row->residence->ResidenceID()))) {
      r.residence = WriteFate::kStored;
    }
  }
}


// One record per built row, in row order; `houses` gets the rows that bring a
// new residence, in order.
std::vector<RowWrites> GatherRows(PipelineResult& run, std::vector<RowWrites*>& houses) {
  std::vector<RowWrites> rows(run.entities.size());
  for (std::size_t r = 0; r < run.entities.size(); ++r) {
    EntityBuildResult& e = run.entities[r];
    RowWrites& w = rows[r];
    w.row = &e;
    w.new_house = e.residence && e.resident;
    for (const auto& p : e.payments_to_create) w.creates.push_back({p});
    for (const auto& p : e.payments_to_overwrite) w.overwrites.push_back({p});
  }
  for (RowWrites& w : rows) {
    if (w.new_house) houses.push_back(&w);
  }
  return rows;
}

// Every new residence and its resident, in chunks; a chunk not sent (the
// call's time is up) leaves its records not stored. Fails only when the
// writer could not build the items.
base::Status WriteRecords(const base::Context& call, const base::Context& writes, ImportPaymentWriter& writer,
                          std::string_view tenant_id, const std::vector<RowWrites*>& houses,
                          ImportProgressTeller& progress) {
  for (std::size_t begin = 0; begin == 0 || begin < houses.size(); begin += kImportRecordChunk) {
    if (call.Done()) break;
    const std::size_t end = std::min(houses.size(), begin + kImportRecordChunk);
    std::vector<entity::Residence> homes;
    std::vector<entity::Resident> people;
    for (std::size_t k = begin; k < end; ++k) {
      homes.push_back(*houses[k]->row->residence);
      people.push_back(*houses[k]->row->resident);
    }
    auto written = writer.WriteImportBatch(writes, tenant_id, homes, people);
    if (!written) return base::Fail(base::Wrap(written.error(), "import write failed"));
    const std::size_t n = end - begin;
    for (std::size_t k = begin; k < end; ++k) houses[k]->residence = houses[k]->resident = WriteFate::kStored;
    // Error k is record k's: the residences first, then their residents.
    for (std::size_t pos = 0; pos < written->size() && pos < 2 * n; ++pos) {
      const base::Error& err = (*written)[pos];
      if (!err) continue;
      RowWrites& w = *houses[begin + pos % n];
      (pos < n ? w.residence : w.resident) = ImportFate(err);
    }
    progress.AdvanceTo(static_cast<int>(2 * end));
  }
  return base::Ok();
}

// New payments through the batch run's conditional write (in chunks of whole
// houses, the progress told between them, no chunk sent once the call's time
// is up), so that a payment registered since the routing is reported rather
// than replaced: it is the row's no more, noted, skipped and expected by the
// verification as it stands.
void WriteCreates(const base::Context& call, const base::Context& writes,
                  const std::shared_ptr<repository::PaymentRepository>& payments, std::vector<RowWrites>& rows,
                  PipelineResult& run, ImportProgressTeller& progress) {
  std::vector<BatchWritten> creates;
  std::vector<RowWrites::PaymentWrite*> slots;
  for (RowWrites& w : rows) {
    for (auto& c : w.creates) {
      creates.push_back(BatchWritten{creates.size(), c.payment, std::nullopt});
      slots.push_back(&c);
    }
  }
  if (!creates.empty()) {
    CreateOutcomes outcomes(std::move(slots), progress, call);
    const BatchRun batch(payments, nullptr);
    (void)base::CatchAll([&] { (void)batch.Write(writes, kImportWrite, std::move(creates), outcomes); });
  }
  for (RowWrites& w : rows) {
    EntityBuildResult& e = *w.row;
    std::vector<RowWrites::PaymentWrite> kept;
    e.payments_to_create.clear();
    for (auto& c : w.creates) {
      if (!c.stored_meanwhile) {
        e.payments_to_create.push_back(c.payment);
        kept.push_back(std::move(c));
        continue;
      }
      run.stored_meanwhile.insert(PaymentKey(c.payment.HouseID(), c.payment.MonthPaid()));
      e.warnings.push_back({note::kPaymentStoredMeanwhile, {.month = c.payment.MonthPaid()}});
      ++e.payments_skipped;
    }
    w.creates = std::move(kept);
  }
}

// Every overwrite, one put each, none once the call's time is up; answers the
// failures' texts by payment key.
std::map<std::string, std::string> WriteOverwrites(const base::Context& call, const base::Context& writes,
                                                   repository::PaymentRepository& payments,
                                                   std::vector<RowWrites>& rows, ImportProgressTeller& progress) {
  std::map<std::string, std::string> failures;
  for (RowWrites& w : rows) {
    for (auto& o : w.overwrites) {
      if (base::Error ended = call.Err()) {
        o.failure = ended.Text();  // not sent
      } else if (auto ok = payments.PutImported(writes, o.payment); ok) {
        o.fate = WriteFate::kStored;
      } else {
        o.fate = ImportFate(ok.error());
        if (o.fate == WriteFate::kNotStored) o.failure = ok.error().Text();
      }
      if (!o.failure.empty()) failures[PaymentKey(o.payment.HouseID(), o.payment.MonthPaid())] = o.failure;
      progress.Advance();
    }
  }
  return failures;
}

// A built row's item: failed when a write of it is not stored (an overwrite
// only notes it), unconfirmed when none is but the outcome of one is unknown;
// the notes name each such write. `result`'s counts get what is stored.
BatchItemResult RowItem(RowWrites& w, BatchResult& result) {
  EntityBuildResult& e = *w.row;
  std::vector<ImportNote> notes;
  bool failed = false;
  bool unknown = false;
  auto note = [&](WriteFate fate, const char* not_stored, const char* unconfirmed, std::string month) {
    if (fate == WriteFate::kNotStored) {
      failed = true;
      notes.push_back({not_stored, {.month = std::move(month)}});
    } else if (fate == WriteFate::kUnknown) {
      unknown = true;
      notes.push_back({unconfirmed, {.month = std::move(month)}});
    }
  };
  auto count = [&](const entity::Payment& p) {
    ++result.payment_count;
    result.total_amount_cents = domain::vo::AddCents(result.total_amount_cents, p.Amount().Cents());
  };
  if (w.new_house) {
    note(w.residence, note::kResidenceNotStored, note::kResidenceUnconfirmed, "");
    note(w.resident, note::kResidentNotStored, note::kResidentUnconfirmed, "");
    if (w.residence == WriteFate::kStored) ++result.residence_count;
    if (w.resident == WriteFate::kStored) ++result.resident_count;
  }
  for (const auto& c : w.creates) {
    note(c.fate, note::kPaymentNotStored, note::kPaymentUnconfirmed, c.payment.MonthPaid());
    if (c.fate == WriteFate::kStored) count(c.payment);
    if (c.fate == WriteFate::kUnknown) ++result.unconfirmed_payment_count;
  }
  for (const auto& o : w.overwrites) {
    if (o.fate == WriteFate::kStored) count(o.payment);
    if (o.fate == WriteFate::kUnknown) {
      unknown = true;
      notes.push_back({note::kOverwriteUnconfirmed, {.month = o.payment.MonthPaid()}});
      ++result.unconfirmed_payment_count;
    }
  }
  BatchItemResult item;
  item.index = e.row_index;
  if (e.residence) {
    item.house_id = e.residence->ResidenceID();
    item.resident_name = e.residence->OwnerName();
    item.phone = e.resident->Phone();
    item.email = e.resident->Email();
  } else {
    item.house_id = e.house_id;
    item.resident_name = e.owner_name;
    item.phone = e.phone;
    item.email = e.email;
  }
  if (failed) {
    item.error = kBatchWriteFailed;
    item.error_note = {note::kWriteFailed, {}};
    item.notes = std::move(notes);
    ++result.failed;
  } else {
    for (auto& n : notes) e.warnings.push_back(std::move(n));
    item.notes = e.warnings;
    item.unconfirmed = unknown;
    ++(unknown ? result.unconfirmed : result.succeeded);
  }
  return item;
}

}  // namespace

std::string_view ImportPhaseName(ImportPhase phase) {
  switch (phase) {
    case ImportPhase::kReading: return "reading";
    case ImportPhase::kAnalysing: return "analysing";
    case ImportPhase::kWriting: return "writing";
    case ImportPhase::kVerifying: return "verifying";
  }
  return "reading";
}

base::Result<int> ResolveTargetYear(int requested, int current_year) {
  if (requested == 0) return current_year;
  const int low = current_year - 2;
  const int high = current_year + 1;
  if (requested < low || requested > high) {
    return base::Fail(base::Invalid(kImportYearField),
                      fmt::format("target year {} out of allowed range [{}, {}]", requested, low, high));
  }
  return requested;
}

std::vector<int> SampleIndices(std::mt19937_64& rng, int count, int n) {
  if (count <= 0) return {};
  std::vector<int> all(count);
  for (int k = 0; k < count; ++k) all[k] = k;
  n = std::min(n, count);
  for (int i = 0; i < n; ++i) {
    std::uniform_int_distribution<int> pick(0, count - i - 1);
    std::swap(all[i], all[i + pick(rng)]);
  }
  all.resize(n);
  return all;
}

RouteResult RoutePayments(const std::vector<entity::Payment>& payments, const PaymentIndex& stored,
                          StoredPayment stored_payment) {
  RouteResult out;
  for (const auto& p : payments) {
    auto it = stored.find(PaymentKey(p.HouseID(), p.MonthPaid()));
    if (it == stored.end()) {
      out.create.push_back(p);
      continue;
    }
    const std::string& status = it->second.Status().String();
    if (status == "confirmed" || status == "settled") {
      out.skip_notes.push_back({note::kPaymentLocked, {.month = p.MonthPaid(), .status = status}});
    } else if (stored_payment == StoredPayment::kOverwrite) {
      out.overwrite.push_back(p);
    } else {
      out.skip_notes.push_back({note::kPaymentStored, {.month = p.MonthPaid()}});
    }
  }
  return out;
}

void FoldOverwriteWarnings(std::vector<EntityBuildResult>& rows, const std::map<std::string, std::string>& failures) {
  if (failures.empty()) return;
  for (auto& row : rows) {
    for (const auto& p : row.payments_to_overwrite) {
      auto it = failures.find(PaymentKey(p.HouseID(), p.MonthPaid()));
      if (it != failures.end()) {
        row.warnings.push_back({note::kOverwriteFailed, {.month = p.MonthPaid()}});
      }
    }
  }
}

ImportPipeline::ImportPipeline(PaymentRepositoryPtr payment_repo, ResidenceRepositoryPtr residence_repo,
                               TenantRepositoryPtr tenant_repo, base::log::LoggerPtr logger,
                               std::shared_ptr<const domain::clock::Clock> clock)
    : payment_repo_(std::move(payment_repo)),
      residence_repo_(std::move(residence_repo)),
      tenant_repo_(std::move(tenant_repo)),
      logger_(std::move(logger)),
      clock_(clock ? std::move(clock) : domain::clock::New(std::nullopt)) {}

ImportPayments::ImportPayments(std::shared_ptr<ImportPaymentWriter> writer, PaymentRepositoryPtr payment_repo,
                               ResidenceRepositoryPtr residence_repo, TenantRepositoryPtr tenant_repo,
                               base::log::LoggerPtr logger, std::shared_ptr<const domain::clock::Clock> clock)
    : ImportPipeline(std::move(payment_repo), std::move(residence_repo), std::move(tenant_repo), std::move(logger),
                     std::move(clock)),
      writer_(std::move(writer)),
      rng_(static_cast<std::uint64_t>(base::UnixNanos(clock_->Now()))) {}

std::shared_ptr<const ImportPipeline> NewImportPipeline(ImportPipeline::PaymentRepositoryPtr payment_repo,
                                                        ImportPipeline::ResidenceRepositoryPtr residence_repo,
                                                        ImportPipeline::TenantRepositoryPtr tenant_repo,
                                                        base::log::LoggerPtr logger,
                                                        std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<const ImportPipeline>(std::move(payment_repo), std::move(residence_repo),
                                                std::move(tenant_repo), std::move(logger), std::move(clock));
}

std::shared_ptr<ImportPayments> NewImportPayments(std::shared_ptr<ImportPaymentWriter> writer,
                                                  ImportPayments::PaymentRepositoryPtr payment_repo,
                                                  ImportPayments::ResidenceRepositoryPtr residence_repo,
                                                  ImportPayments::TenantRepositoryPtr tenant_repo,
                                                  base::log::LoggerPtr logger,
                                                  std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<ImportPayments>(std::move(writer), std::move(payment_repo), std::move(residence_repo),
                                          std::move(tenant_repo), std::move(logger), std::move(clock));
}

base::Result<std::map<std::string, entity::Residence>> ImportPipeline::LoadExistingResidences(
    const base::Context& ctx, std::string_view tenant_id) const {
  std::map<std::string, entity::Residence> out;
  if (!residence_repo_) return out;
  auto list = residence_repo_->FindByTenant(ctx, tenant_id);
  if (!list) return base::Fail(base::Wrap(list.error(), "load existing residences"));
  for (auto& r : *list) out.insert_or_assign(entity::NormalizeHouseID(r.ResidenceID()), std::move(r));
  return out;
}

base::Status ImportPipeline::LoadExistingPayments(const base::Context& ctx, std::string_view tenant_id, int year,
                                                  PaymentIndex& into) const {
  if (!payment_repo_) return base::Ok();
  auto list = payment_repo_->FindByTenantAndYear(ctx, tenant_id, year);
  if (!list) return base::Fail(base::Wrap(list.error(), "load existing payments"));
  for (auto& p : *list) into.insert_or_assign(PaymentKey(p.HouseID(), p.MonthPaid()), std::move(p));
  return base::Ok();
}

base::Result<PipelineResult> ImportPipeline::RunImportPipeline(const base::Context& ctx,
                                                               const ImportPaymentsInput& in) const {
  PipelineResult run;
  // 1. Parameters: the file, the due day, the target year, the split month.
  if (in.file_bytes.size() > kMaxImportFileBytes) return base::Fail(base::Invalid(kImportFileSizeField), "file size exceeds 10MB limit");
  run.file_bytes = in.file_bytes;

  run.due_day = 5;
  if (tenant_repo_) {
    if (auto tenant = tenant_repo_->FindByID(ctx, in.tenant_id); tenant && tenant->has_value()) {
      int day = (*tenant)->DueDay();
      if (day >= 1 && day <= 31) run.due_day = day;
    }
  }
  const int current_year = base::ToCivil(clock_->Now(), clock_->Location()).year;
  auto year = ResolveTargetYear(in.target_year, current_year);
  if (!year) return base::Fail(year.error());
  run.target_year = *year;
  run.split_start_month = in.split_start_month >= 1 && in.split_start_month <= 12 ? in.split_start_month : 1;

  ImportProgressTeller progress(in.progress);
  // 2. The rows.
  progress.Start(ImportPhase::kReading, 0);
  auto sheet = ReadImportRows(ctx, run.file_bytes, in.default_monthly_fee_cents, run.due_day, run.split_start_month,
                              run.target_year);
  if (!sheet) return base::Fail(sheet.error());
  run.total_rows = static_cast<int>(sheet->rows.size() + sheet->skip_reasons.size());
  run.skip_reasons = std::move(sheet->skip_reasons);

  // 3. The row check.
  std::vector<ImportRow> valid;
  for (auto& row : sheet->rows) {
    if (auto ok = ValidateRow(row); !ok) {
      run.row_failures.push_back(
          {row.index, ok.error().Text(), row.house_id, row.owner_name, row.phone, row.email, "", false, RowFailureNote(row)});
    } else {
      valid.push_back(std::move(row));
    }
  }
  if (valid.empty()) return run;
  run.has_valid_rows = true;
  progress.Start(ImportPhase::kAnalysing, static_cast<int>(valid.size()));

  // 4. What is stored: every residence, and the payments of every year the
  // rows touch (a split can run into the next year), the target year first.
  auto residences = LoadExistingResidences(ctx, in.tenant_id);
  if (!residences) return base::Fail(residences.error());
  run.existing_residences = std::move(*residences);
  std::set<int> years;
  for (const auto& row : valid) {
    for (const auto& p : row.payments) {
      if (auto ym = base::ParseMonthKey(p.month)) years.insert(ym->year);
    }
  }
  years.erase(run.target_year);
  run.loaded_years.push_back(run.target_year);
  run.loaded_years.insert(run.loaded_years.end(), years.begin(), years.end());
  for (int y : run.loaded_years) TOLVIA_TRY(LoadExistingPayments(ctx, in.tenant_id, y, run.existing_payments));

  // 5. The entities.
  BuildEntities(run, valid, in.tenant_id, in.stored_payment, in.created_by, [&progress] { progress.Advance(); });
  return run;
}

void ImportPipeline::BuildEntities(PipelineResult& run, const std::vector<ImportRow>& rows,
                                   const std::string& tenant_id, StoredPayment stored_payment,
                                   const std::string& created_by,
                                   const std::function<void()>& row_done) const {
  // A house listed twice is merged into its first row: no second residence,
  // its payments join the house's; a month the file already pays for that
  // house is refused. Both are said on the later row.
  std::map<std::string, int> first_row_of_house;
  std::map<std::string, int> row_of_payment;
  for (const auto& row : rows) {
    // Each row counts as analysed however it ends.
    struct RowDone {
      const std::function<void()>& done;
      ~RowDone() {
        if (done) done();
      }
    } row_end{row_done};
    const std::string house = entity::NormalizeHouseID(row.house_id);
    EntityBuildResult built;
    built.row_index = row.index;
    built.house_id = row.house_id;
    built.owner_name = row.owner_name;
    built.phone = row.phone;
    built.email = row.email;
    auto earlier = first_row_of_house.find(house);
    if (!run.existing_residences.contains(house) && earlier == first_row_of_house.end()) {
      auto residence = entity::NewResidence(tenant_id, row.house_id, row.owner_name, row.email,
                                            domain::vo::MoneyFromCents(row.monthly_fee), row.phone, created_by);
      if (!residence) {
        run.build_failures.push_back({row.index, "residence: " + residence.error().Text(), row.house_id,
                                      row.owner_name, row.phone, row.email, "", false,
                                      {note::kResidenceRefused, {.field = residence.error().Field()}}});
        continue;
      }
      auto resident = entity::NewResident(tenant_id, row.house_id, row.owner_name, row.email, row.phone, created_by);
      if (!resident) {
        run.build_failures.push_back({row.index, "resident: " + resident.error().Text(), row.house_id, row.owner_name,
                                      row.phone, row.email, "", false,
                                      {note::kResidentRefused, {.field = resident.error().Field()}}});
        continue;
      }
      built.residence = std::move(*residence);
      built.resident = std::move(*resident);
    }
    built.warnings = row.warnings;
    if (earlier != first_row_of_house.end()) {
      built.warnings.push_back({note::kHouseRepeated, {.value = row.house_id, .row = earlier->second}});
    } else {
      first_row_of_house.emplace(house, row.index);
    }

    std::vector<entity::Payment> payments;
    for (const auto& p : row.payments) {
      const std::string key = PaymentKey(row.house_id, p.month);
      if (auto seen = row_of_payment.find(key); seen != row_of_payment.end()) {
        built.warnings.push_back({note::kPaymentRepeated, {.month = p.month, .row = seen->second}});
        ++built.payments_skipped;
        continue;
      }
      auto payment = CreateAndConfirmPayment(tenant_id, row.house_id, p.amount, p.month, p.batch_id, p.paid_at,
                                             created_by);
      if (!payment) {
        built.warnings.push_back({note::kPaymentRefused, {.month = p.month, .field = payment.error().Field()}});
        continue;
      }
      row_of_payment.emplace(key, row.index);
      payments.push_back(std::move(*payment));
    }
    RouteResult routed = RoutePayments(payments, run.existing_payments, stored_payment);
    built.payments_to_create = std::move(routed.create);
    built.payments_to_overwrite = std::move(routed.overwrite);
    built.payments_skipped += static_cast<int>(routed.skip_notes.size());
    for (auto& note : routed.skip_notes) built.warnings.push_back(std::move(note));
    run.entities.push_back(std::move(built));
  }
}

base::Result<BatchResult> ImportPayments::Execute(const base::Context& ctx, const ImportPaymentsInput& in) {
  auto pipeline = RunImportPipeline(ctx, in);
  if (!pipeline) return base::Fail(pipeline.error());
  PipelineResult& run = *pipeline;

  BatchResult result;
  result.total = run.total_rows;
  result.skipped = static_cast<int>(run.skip_reasons.size());
  result.skip_reasons = run.skip_reasons;
  for (const auto& item : run.row_failures) {
    result.items.push_back(item);
    ++result.failed;
  }
  if (!run.has_valid_rows) return result;
  for (const auto& item : run.build_failures) {
    result.items.push_back(item);
    ++result.failed;
  }
  if (run.entities.empty()) return result;
  result.created_by = in.created_by;
  if (!writer_ || !payment_repo_) return base::Fail("import write failed: the data store is not configured");

  std::vector<RowWrites*> houses;
  std::vector<RowWrites> rows = GatherRows(run, houses);
  std::size_t creates = 0;
  std::size_t overwrites = 0;
  for (const RowWrites& w : rows) {
    creates += w.creates.size();
    overwrites += w.overwrites.size();
  }

  // The writes go out while the call's time lasts and are waited for up to a
  // grace after it: what the answer reports is what they did. Every residence
  // and resident first, then every new payment, then every overwrite.
  WriteWindow window(ctx, write_grace_);
  const base::Context& writes = window.ctx();
  ImportProgressTeller progress(in.progress);
  const int records = static_cast<int>(2 * houses.size());
  progress.Start(ImportPhase::kWriting, records + static_cast<int>(creates + overwrites));
  TOLVIA_TRY(WriteRecords(ctx, writes, *writer_, in.tenant_id, houses, progress));
  progress.AdvanceTo(records);
  WriteCreates(ctx, writes, payment_repo_, rows, run, progress);
  progress.AdvanceTo(records + static_cast<int>(creates));
  FoldOverwriteWarnings(run.entities, WriteOverwrites(ctx, writes, *payment_repo_, rows, progress));

  // The verification's read-back settles the writes it finds stored; a row
  // it cannot confirm is a finding of its own.
  progress.Start(ImportPhase::kVerifying, 0);
  ReadBack read_back;
  auto verification = VerifyImport(ctx, in.tenant_id, static_cast<int>(houses.size()), run, &read_back);
  if (verification) SettleByReadBack(rows, read_back);
  for (RowWrites& w : rows) result.items.push_back(RowItem(w, result));
  if (!verification) {
    Logger()->Warn("import verification failed, writes were not affected", {{"error", verification.error()}});
    return result;
  }
  if (result.unconfirmed > 0) {
    verification->issues.push_back(
        {"WARNING", verification::kUnconfirmedRows,
         fmt::format("{} imported rows could not be confirmed in the post-import read-back", result.unconfirmed), "",
         ""});
  }
  result.verification = std::move(*verification);
  return result;
}

}  // namespace tolvia::application::payment
