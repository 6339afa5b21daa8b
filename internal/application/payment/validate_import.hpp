#pragma once
// The import's dry run: the whole pipeline without writing, the sheet's coded
// issues, a preview of what the import would do and the houses whose contact
// data is incomplete. Besides the sheet's issues it says every note the
// import will give a row (the row's failure among the errors, an imported
// row's notes among the warnings, each with its code and what it names), so
// that nothing the import says is first said after it has stored. A sheet of
// another year is the one error SHEET_OTHER_YEAR (naming the sheet and its
// year), as a header problem is the one MISSING_HEADERS.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/import_analysis.hpp"
#include "internal/application/payment/import_payments.hpp"

namespace tolvia::application::payment {

struct ImportPreview {
  std::string sheet;  // the sheet read
  int target_year = 0;
  int total_rows = 0;
  int valid_rows = 0;
  int error_rows = 0;
  int residences_to_create = 0;
  int residences_to_update = 0;
  int residents_to_create = 0;
  int payments_to_create = 0;
  int payments_to_overwrite = 0;
  int payments_to_skip = 0;
  std::int64_t total_amount_cents = 0;
  int incomplete_house_count = 0;
};

inline constexpr const char* kIncompleteHouseImpact = "No podrá recibir notificaciones ni ser contactado";

struct IncompleteHouse {
  std::string house_id;
  std::string owner_name;
  std::vector<std::string> missing_fields;  // "email", "phone"
  std::string impact;
};

struct ValidationResult {
  std::vector<ValidationIssue> errors;
  std::vector<ValidationIssue> warnings;
  ImportPreview preview;
  std::vector<IncompleteHouse> incomplete_houses;
};

class ValidateImportUseCase {
 public:
  virtual ~ValidateImportUseCase();
  virtual base::Result<ValidationResult> Execute(const base::Context& ctx, const ImportPaymentsInput& in) = 0;
};

// True for the reader's header failures (validation errors of kImportHeadersField
// or kImportHeaderRowField).
bool IsMissingHeadersError(const base::Error& err);
ImportPreview BuildPreview(const std::vector<ValidationIssue>& errors, const PipelineResult& run);

class ValidateImport final : public ValidateImportUseCase {
 public:
  // `pipeline`: an import built without a writer.
  explicit ValidateImport(std::shared_ptr<ImportPayments> pipeline) : pipeline_(std::move(pipeline)) {}
  base::Result<ValidationResult> Execute(const base::Context& ctx, const ImportPaymentsInput& in) override;

 private:
  std::shared_ptr<ImportPayments> pipeline_;
};

std::shared_ptr<ValidateImport> NewValidateImport(std::shared_ptr<ImportPayments> pipeline);

}  // namespace tolvia::application::payment
