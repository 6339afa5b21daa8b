#pragma once
// The answer of a run of payment work (bulk registration, month ranges, the
// spreadsheet import): counts, the skipped entries with their reasons and one
// item per failure.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolvia::application::payment {

struct SkipReason {
  int index = 0;
  std::string reason;
};

struct BatchItemResult {
  int index = 0;
  std::string error;
  std::string house_id;
  std::string resident_name;
  std::string phone;
  std::string email;
  std::string details;
};

struct BatchResult {
  int total = 0;      // entries the run considered
  int succeeded = 0;  // payments written
  int failed = 0;     // the number of items
  int skipped = 0;    // entries whose month already had a payment
  std::vector<SkipReason> skip_reasons;
  std::vector<BatchItemResult> items;  // one per failure; empty when none failed
  // Filled by the spreadsheet import only.
  int residence_count = 0;
  int resident_count = 0;
  int payment_count = 0;
  std::int64_t total_amount_cents = 0;
  std::string created_by;
};

// The item of one failure: its position, text and (when known) house.
inline BatchItemResult FailureItem(int index, std::string error, std::string house_id = {}) {
  BatchItemResult item;
  item.index = index;
  item.error = std::move(error);
  item.house_id = std::move(house_id);
  return item;
}

}  // namespace tolvia::application::payment
