#pragma once
// The yearly payment import: the pipeline shared with its dry run (decode,
// settle the parameters, read the rows, check them, load what is stored,
// build residences, residents and confirmed payments, route each payment to
// create, overwrite or skip) and Execute, which writes, merges one result
// item per row and verifies the writes by reading them back.
//
// Execute sends no write once its context has ended, and answers only after
// the writes it sent have answered or a grace after that end has passed
// (kImportWriteGrace): a row whose writes are all stored succeeded, one with
// a write not stored failed, one whose writes' outcome is partly unknown is
// unconfirmed (it may be stored); the notes of a row name each such write,
// and the counts are of what is stored.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/application/payment/batch_result.hpp"
#include "internal/application/payment/import_analysis.hpp"
#include "internal/application/payment/import_reader.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/base/log.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/resident.hpp"

namespace tolvia::domain::clock {
class Clock;
}
namespace tolvia::domain::repository {
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::application::payment {

// How long an import waits, once its time is up, for the answers of the writes
// it sent in time; what has not answered then is reported as unconfirmed
// unless it is found stored. Shorter than the cloud client's bound of one
// transfer, so that the client does not send a request again meanwhile.
inline constexpr std::chrono::seconds kImportWriteGrace{10};

// The largest workbook the import takes, in bytes.
inline constexpr std::size_t kMaxImportFileBytes = 10 * 1024 * 1024;

// The import's steps, in order, as its progress names them.
enum class ImportPhase { kReading, kAnalysing, kWriting, kVerifying };
// "reading", "analysing", "writing", "verifying".
std::string_view ImportPhaseName(ImportPhase phase);

// Where a long import stands: `done` of `total` units of its phase (the sheet's rows
// while analysing, the records and payments while writing; 0 of 0 when the phase has
// nothing to count, or at its start).
struct ImportProgress {
  ImportPhase phase = ImportPhase::kReading;
  int done = 0;
  int total = 0;
};
using ImportProgressFunc = std::function<void(const ImportProgress&)>;

// What the import does with a payment of its file already stored (and
// neither confirmed nor settled): keep the stored one, or write the file's.
enum class StoredPayment { kSkip, kOverwrite };

struct ImportPaymentsInput {
  std::string tenant_id;
  std::string file_bytes;  // the workbook, at most kMaxImportFileBytes
  std::int64_t default_monthly_fee_cents = 0;
  std::string created_by;
  int split_start_month = 0;
  int target_year = 0;  // 0: the current year
  StoredPayment stored_payment = StoredPayment::kSkip;
  // Told where the run stands, from the calling thread, at each phase and every few units
  // of work; absent: nothing is told. A fault inside it never stops the import.
  ImportProgressFunc progress;
};

// Writes the new residences and residents of an import: every residence, then
// every resident; error k of the answer is record k's (residences first),
// empty when the record was written, else as the store settled it (its fate is
// domain::repository::FateOf's: unknown when the record may be stored).
class ImportPaymentWriter {
 public:
  virtual ~ImportPaymentWriter();
  virtual base::Result<std::vector<base::Error>> WriteImportBatch(const base::Context& ctx, std::string_view tenant_id,
                                                     const std::vector<domain::entity::Residence>& residences,
                                                     const std::vector<domain::entity::Resident>& residents) = 0;
};

class ImportPaymentsUseCase {
 public:
  virtual ~ImportPaymentsUseCase();
  virtual base::Result<BatchResult> Execute(const base::Context& ctx, const ImportPaymentsInput& in) = 0;
};

// One valid row, built.
struct EntityBuildResult {
  int row_index = 0;
  std::string house_id;
  std::string owner_name;
  std::string phone;
  std::string email;
  std::optional<domain::entity::Residence> residence;  // only for a house not yet stored
  std::optional<domain::entity::Resident> resident;
  std::vector<domain::entity::Payment> payments_to_create;
  std::vector<domain::entity::Payment> payments_to_overwrite;
  int payments_skipped = 0;
  std::vector<ImportNote> warnings;
};

struct PipelineResult {
  std::string file_bytes;
  int due_day = 5;
  int split_start_month = 1;
  int target_year = 0;
  int total_rows = 0;
  std::vector<SkipReason> skip_reasons;
  std::vector<BatchItemResult> row_failures;
  bool has_valid_rows = false;
  std::map<std::string, domain::entity::Residence> existing_residences;  // by normalised house
  PaymentIndex existing_payments;  // every loaded year
  std::vector<int> loaded_years;   // the target year first
  std::vector<EntityBuildResult> entities;
  std::vector<BatchItemResult> build_failures;
  // The payment keys whose create met a payment stored since the routing (by
  // another user or another import): the import found them stored, so the
  // verification expects whatever they hold.
  std::set<std::string> stored_meanwhile;
};

// Where one imported payment goes.
struct RouteResult {
  std::vector<domain::entity::Payment> create;
  std::vector<domain::entity::Payment> overwrite;
  std::vector<ImportNote> skip_notes;
};
// Not stored: create; stored confirmed or settled: skip whatever the flag;
// stored otherwise: as `stored_payment` says.
RouteResult RoutePayments(const std::vector<domain::entity::Payment>& payments, const PaymentIndex& stored,
                          StoredPayment stored_payment);
// Appends an OVERWRITE_FAILED note to each row for each of its overwrites found
// among the failures (by payment key).
void FoldOverwriteWarnings(std::vector<EntityBuildResult>& rows, const std::map<std::string, std::string>& failures);
// 0: the current year; otherwise within current-2..current+1, else "target
// year %d out of allowed range [%d, %d]".
base::Result<int> ResolveTargetYear(int requested, int current_year);
// n distinct positions of 0..count-1 (partial Fisher-Yates).
std::vector<int> SampleIndices(std::mt19937_64& rng, int count, int n);

class ImportProgressTeller;

// The import up to its writes: reads the file, loads what is stored and
// builds what would be written. It writes nothing, so it is also the whole of
// the dry run.
class ImportPipeline {
 public:
  using PaymentRepositoryPtr = std::shared_ptr<domain::repository::PaymentRepository>;
  using ResidenceRepositoryPtr = std::shared_ptr<domain::repository::ResidenceRepository>;
  using TenantRepositoryPtr = std::shared_ptr<domain::repository::TenantRepository>;

  ImportPipeline(PaymentRepositoryPtr payment_repo, ResidenceRepositoryPtr residence_repo,
                 TenantRepositoryPtr tenant_repo, base::log::LoggerPtr logger,
                 std::shared_ptr<const domain::clock::Clock> clock);

  base::Result<PipelineResult> RunImportPipeline(const base::Context& ctx, const ImportPaymentsInput& in) const;

  const domain::clock::Clock& clock() const { return *clock_; }

 protected:
  base::Result<std::map<std::string, domain::entity::Residence>> LoadExistingResidences(
      const base::Context& ctx, std::string_view tenant_id) const;
  base::Status LoadExistingPayments(const base::Context& ctx, std::string_view tenant_id, int year,
                                    PaymentIndex& into) const;
  // `row_done` is called once per row, however the row ends.
  void BuildEntities(PipelineResult& run, const std::vector<ImportRow>& rows, const std::string& tenant_id,
                     StoredPayment stored_payment, const std::string& created_by,
                     const std::function<void()>& row_done) const;
  // The given logger, else the process's default one at the time of the call.
  base::log::LoggerPtr Logger() const { return logger_ ? logger_ : base::log::Default(); }

  PaymentRepositoryPtr payment_repo_;
  ResidenceRepositoryPtr residence_repo_;
  TenantRepositoryPtr tenant_repo_;
  base::log::LoggerPtr logger_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

// The import: the pipeline, then its writes and their read-back check.
class ImportPayments final : public ImportPaymentsUseCase, public ImportPipeline {
 public:
  ImportPayments(std::shared_ptr<ImportPaymentWriter> writer, PaymentRepositoryPtr payment_repo,
                 ResidenceRepositoryPtr residence_repo, TenantRepositoryPtr tenant_repo, base::log::LoggerPtr logger,
                 std::shared_ptr<const domain::clock::Clock> clock);

  base::Result<BatchResult> Execute(const base::Context& ctx, const ImportPaymentsInput& in) override;

  // What a verification read back: the payments of every loaded year by
  // payment key, in the store's order, and the community's residences by
  // normalised house (absent when that read failed).
  struct ReadBack {
    std::unordered_map<std::string, std::vector<domain::entity::Payment>> payments;
    std::optional<std::set<std::string>> houses;
  };

  // The read-back check of what Execute meant to write (every loaded year),
  // over the payment keys this import wrote or found stored (loaded before the
  // writes, or met at its creates): payments another writer added under other
  // keys meanwhile are not this import's to account for. What it read is
  // handed on in `read_back` when given.
  base::Result<VerificationResult> VerifyImport(const base::Context& ctx, std::string_view tenant_id,
                                                int new_residences, const PipelineResult& run,
                                                ReadBack* read_back = nullptr);

  // How long Execute waits, after its context has ended, for the answers of
  // the writes it sent in time (kImportWriteGrace unless set; set it before
  // the first call).
  void SetWriteGrace(std::chrono::milliseconds grace) { write_grace_ = grace; }

 private:
  // The verification's residence count, and the houses it read into `read_back`.
  void VerifyResidences(const base::Context& ctx, std::string_view tenant_id, int new_residences,
                        const PipelineResult& run, VerificationResult& v, ReadBack* read_back) const;

  std::shared_ptr<ImportPaymentWriter> writer_;
  std::chrono::milliseconds write_grace_ = kImportWriteGrace;
  // Overlapping imports share the generator; draws happen under the lock.
  std::mutex rng_mu_;
  std::mt19937_64 rng_;
};

std::shared_ptr<ImportPayments> NewImportPayments(std::shared_ptr<ImportPaymentWriter> writer,
                                                  ImportPayments::PaymentRepositoryPtr payment_repo,
                                                  ImportPayments::ResidenceRepositoryPtr residence_repo,
                                                  ImportPayments::TenantRepositoryPtr tenant_repo,
                                                  base::log::LoggerPtr logger = nullptr,
                                                  std::shared_ptr<const domain::clock::Clock> clock = nullptr);
// The dry run's pipeline: nothing to write with.
std::shared_ptr<const ImportPipeline> NewImportPipeline(ImportPipeline::PaymentRepositoryPtr payment_repo,
                                                        ImportPipeline::ResidenceRepositoryPtr residence_repo,
                                                        ImportPipeline::TenantRepositoryPtr tenant_repo,
                                                        base::log::LoggerPtr logger = nullptr,
                                                        std::shared_ptr<const domain::clock::Clock> clock = nullptr);

}  // namespace tolvia::application::payment
