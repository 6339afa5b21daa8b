#pragma once
// Records of the payment import's bound methods: the dry run, the import and
// the template download.

#include <cstdint>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// The dry run's request ("splitStartMonth", "targetYear" and
// "overwriteExisting" may be left out).
struct ValidateImportRequest {
  std::string file_base64;
  std::int64_t default_monthly_fee_cents = 0;
  int split_start_month = 0;
  int target_year = 0;
  bool overwrite_existing = false;
};

inline void from_json(const base::Json& j, ValidateImportRequest& r) {
  controller::ReadField(j, "fileBase64", r.file_base64);
  controller::ReadField(j, "defaultMonthlyFeeCents", r.default_monthly_fee_cents);
  controller::ReadField(j, "splitStartMonth", r.split_start_month);
  controller::ReadField(j, "targetYear", r.target_year);
  controller::ReadField(j, "overwriteExisting", r.overwrite_existing);
}

// The import's request: the dry run's keys and the call's own time-out.
struct ImportPaymentsRequest : ValidateImportRequest {
  int timeout_seconds = 0;
};

inline void from_json(const base::Json& j, ImportPaymentsRequest& r) {
  from_json(j, static_cast<ValidateImportRequest&>(r));
  controller::ReadField(j, "timeoutSeconds", r.timeout_seconds);
}

}  // namespace tolvia::adapters::dto
