#include "internal/application/payment/validate_import.hpp"

#include <fmt/format.h>

#include <algorithm>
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

namespace {

// Where a note or an issue points: its cell, else its row and month.
std::string NotePlace(const std::string& code, int index, const NoteArgs& a) {
  if (!a.cell.empty()) return code + "|" + a.cell;
  return code + "|" + std::to_string(index) + "|" + a.month + "|" + a.value;
}

bool IsIssueCode(std::string_view code) {
  for (const char* c : issue::kAll) {
    if (code == c) return true;
  }
  return false;
}

// Adds to `list` every note the import will give a row that the sheet's
// analysis did not raise itself, in row order: the dry run says what the
// import will. Past kMaxListedIssues the notes are counted in MORE_ISSUES;
// once the analysis itself stopped listing, a note of a code it raises is
// among those it counted.
class NoteMerger {
 public:
  // `other`: the issues of the other list, which say their notes already.
  NoteMerger(std::vector<ValidationIssue>& list, const std::vector<ValidationIssue>& other, std::string_view more_text)
      : list_(list), more_text_(more_text) {
    for (const auto& i : list_) {
      if (i.code == issue::kMoreIssues) capped_ = true;
      else seen_.insert(NotePlace(i.code, i.index, i.args));
    }
    for (const auto& i : other) seen_.insert(NotePlace(i.code, i.index, i.args));
  }
  void Add(int index, const std::string& house, const ImportNote& n) {
    if (!seen_.insert(NotePlace(n.code, index, n.args)).second) return;
    if (capped_ && IsIssueCode(n.code)) return;
    if (Listed() >= kMaxListedIssues) {
      ++unlisted_;
      return;
    }
    added_.push_back({index, house, n.code, fmt::format("row {}: the import notes {}", index, n.code), n.args});
  }
  // Puts the notes among the issues by row; the count of those not listed last.
  void Finish() {
    if (added_.empty() && unlisted_ == 0) return;
    std::size_t more = 0;
    auto it = std::find_if(list_.begin(), list_.end(), [](const auto& i) { return i.code == issue::kMoreIssues; });
    if (it != list_.end()) {
      more = static_cast<std::size_t>(it->args.count);
      list_.erase(it);
    }
    list_.insert(list_.end(), added_.begin(), added_.end());
    std::stable_sort(list_.begin(), list_.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    more += unlisted_;
    if (more > 0) {
      list_.push_back({0, "", issue::kMoreIssues, fmt::format("{} more {} not listed", more, more_text_),
                       {.count = static_cast<int>(more)}});
    }
  }

 private:
  std::size_t Listed() const { return list_.size() + added_.size() - (capped_ ? 1 : 0); }

  std::vector<ValidationIssue>& list_;
  std::string_view more_text_;
  std::set<std::string> seen_;
  std::vector<ValidationIssue> added_;
  std::size_t unlisted_ = 0;
  bool capped_ = false;
};

}  // namespace

base::Result<ValidationResult> ValidateImport::Execute(const base::Context& ctx, const ImportPaymentsInput& in) {
  if (!pipeline_) return base::Fail("payment import is not configured");
  ValidationResult out;
  auto run = pipeline_->RunImportPipeline(ctx, in);
  if (!run && run.error().Code() == base::ErrorCode::kValidation && run.error().Field() == kImportSheetYearField) {
    // The sheet of the year is of another year: the one error, naming the
    // sheet and its year; nothing of it can be imported.
    const int current_year = base::ToCivil(pipeline_->clock().Now(), pipeline_->clock().Location()).year;
    NoteArgs where;
    if (auto year = ResolveTargetYear(in.target_year, current_year)) {
      if (auto sheet = ReadDataSheet(in.file_bytes, *year, ctx)) where = {.sheet = sheet->name, .year = sheet->year};
    }
    out.errors.push_back({0, "", issue::kSheetOtherYear, run.error().Text(), std::move(where)});
    return out;
  }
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
  // What the import will say of each row, before anything is stored: a row
  // that fails, its failure among the errors; a row imported, its notes among
  // the warnings.
  NoteMerger errors(out.errors, out.warnings, "errors");
  for (const auto* failures : {&run->row_failures, &run->build_failures}) {
    for (const auto& f : *failures) {
      if (!f.error_note.code.empty()) errors.Add(f.index, f.house_id, f.error_note);
    }
  }
  errors.Finish();
  NoteMerger warnings(out.warnings, out.errors, "warnings");
  for (const auto& e : run->entities) {
    for (const auto& n : e.warnings) warnings.Add(e.row_index, e.house_id, n);
  }
  warnings.Finish();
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
