#include "internal/application/payment/validate_import.hpp"

#include <set>

#include "internal/base/text.hpp"
#include "internal/domain/clock/clock.hpp"

namespace tolvia::application::payment {

ValidateImportUseCase::~ValidateImportUseCase() = default;

bool IsMissingHeadersError(const base::Error& err) {
  return err.Code() == base::ErrorCode::kValidation &&
         (err.Field() == kImportHeadersField || err.Field() == kImportHeaderRowField);
}

ImportPreview BuildPreview(const std::vector<ValidationIssue>& errors, const PipelineResult& run) {
  ImportPreview p;
  p.target_year = run.target_year;
  p.total_rows = run.total_rows;
  // A row is counted once, as what it is: with an error when the analysis found one on
  // it (a sheet-level issue, index 0, is no row), valid when it was built and has none.
  std::set<int> rows_with_errors;
  for (const auto& issue : errors) {
    if (issue.index > 0) rows_with_errors.insert(issue.index);
  }
  p.error_rows = static_cast<int>(rows_with_errors.size());
  for (const auto& e : run.entities) {
    if (!rows_with_errors.contains(e.row_index)) ++p.valid_rows;
    if (e.residence) ++p.residences_to_create;
    p.payments_to_create += static_cast<int>(e.payments_to_create.size());
    p.payments_to_overwrite += static_cast<int>(e.payments_to_overwrite.size());
    p.payments_to_skip += e.payments_skipped;
    for (const auto* list : {&e.payments_to_create, &e.payments_to_overwrite}) {
      for (const auto& x : *list) p.total_amount_cents = domain::vo::AddCents(p.total_amount_cents, x.Amount().Cents());
    }
  }
  // Every built row whose house is already stored.
  p.residences_to_update = static_cast<int>(run.entities.size()) - p.residences_to_create;
  p.residents_to_create = p.residences_to_create;
  return p;
}

base::Result<ValidationResult> ValidateImport::Execute(const base::Context& ctx, const ImportPaymentsInput& in) {
  if (!pipeline_) return base::Fail("payment import is not configured");
  ValidationResult out;
  auto run = pipeline_->RunImportPipeline(ctx, in);
  if (!run) {
    if (!IsMissingHeadersError(run.error())) return base::Fail(run.error());
    // The sheet read and its faulty header cell, as the analysis names them.
    NoteArgs where;
    if (auto header = AnalyzeSheet(ctx, in.file_bytes, in.default_monthly_fee_cents, 5, 0, pipeline_->clock().Now(),
                                   nullptr);
        header && !header->errors.empty() && header->errors.front().code == issue::kMissingHeaders) {
      where = std::move(header->errors.front().args);
    }
    out.errors.push_back({0, "", issue::kMissingHeaders, run.error().Text(), std::move(where)});
    return out;
  }
  auto analysis = AnalyzeSheet(ctx, run->file_bytes, in.default_monthly_fee_cents, run->due_day, run->target_year,
                               pipeline_->clock().Now(), run->has_valid_rows ? &run->existing_payments : nullptr);
  if (!analysis) return base::Fail(analysis.error());
  out.errors = std::move(analysis->errors);
  out.warnings = std::move(analysis->warnings);
  for (const auto& e : run->entities) {
    IncompleteHouse house;
    if (e.email.empty()) house.missing_fields.push_back("email");
    if (e.phone.empty()) house.missing_fields.push_back("phone");
    if (house.missing_fields.empty()) continue;
    house.house_id = e.house_id;
    house.owner_name = e.owner_name;
    house.impact = kIncompleteHouseImpact;
    out.incomplete_houses.push_back(std::move(house));
  }
  out.preview = BuildPreview(out.errors, *run);
  out.preview.sheet = analysis->sheet;
  out.preview.incomplete_house_count = static_cast<int>(out.incomplete_houses.size());
  return out;
}

std::shared_ptr<ValidateImport> NewValidateImport(std::shared_ptr<ImportPayments> pipeline) {
  return std::make_shared<ValidateImport>(std::move(pipeline));
}

}  // namespace tolvia::application::payment
