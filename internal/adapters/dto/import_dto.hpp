#pragma once
// Records of the payment import's bound methods: the dry run, the import and
// the template download.

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/error.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// The workbook's bytes from "fileBase64": the text after a data-URL prefix
// (up to the first comma), trimmed, as standard base64. Refused: a text
// whose bytes would pass 10 MB ("file size exceeds 10MB limit"), and one that
// does not decode ("decode base64 payload: " and the decoder's text).
base::Result<std::string> WorkbookBytes(std::string_view file_base64);

// The dry run's request ("splitStartMonth", "targetYear" and
// "overwriteExisting" may be left out). The workbook is decoded with the
// record: its bytes, or the refusal the call answers once it is known to be
// the community's (the import's own checks come after the access checks).
struct ValidateImportRequest {
  std::string file_bytes;
  base::Error file_error;
  std::int64_t default_monthly_fee_cents = 0;
  int split_start_month = 0;
  int target_year = 0;
  bool overwrite_existing = false;
};

inline void from_json(const base::Json& j, ValidateImportRequest& r) {
  std::string file_base64;
  controller::ReadField(j, "fileBase64", file_base64);
  if (auto bytes = WorkbookBytes(file_base64)) {
    r.file_bytes = std::move(*bytes);
  } else {
    r.file_error = bytes.error();
  }
  controller::ReadField(j, "defaultMonthlyFeeCents", r.default_monthly_fee_cents);
  controller::ReadField(j, "splitStartMonth", r.split_start_month);
  controller::ReadField(j, "targetYear", r.target_year);
  controller::ReadField(j, "overwriteExisting", r.overwrite_existing);
}

// The import's request: the dry run's keys, the call's own time-out and the
// page's name for the run's "import:progress" events ("progressId", optional).
struct ImportPaymentsRequest : ValidateImportRequest {
  int timeout_seconds = 0;
  std::string progress_id;
};

inline void from_json(const base::Json& j, ImportPaymentsRequest& r) {
  from_json(j, static_cast<ValidateImportRequest&>(r));
  controller::ReadField(j, "timeoutSeconds", r.timeout_seconds);
  controller::ReadField(j, "progressId", r.progress_id);
}

}  // namespace tolvia::adapters::dto
