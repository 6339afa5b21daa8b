#pragma once
// The answer of a batch of payment work (bulk registration, month ranges, the
// yearly import and its store writer) and the import's read-back verification.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/application/payment/import_note.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::payment {

// An entry the run left out, and why: a sheet row the import left out while
// reading (index = sheet row number), or a bulk entry whose month already had
// a payment (index = its position).
struct SkipReason {
  int index = 0;
  std::string reason;
};

// The outcome of one item: empty `error` when it succeeded; `unconfirmed`
// (with an empty `error`) when none of its writes failed but the outcome of
// some is unknown, so that they may be stored or not. A failed bulk or
// month-range item carries the kind of its failure in `code`, the kind a single
// payment's refusal of the same failure has.
struct BatchItemResult {
  int index = 0;
  std::string error;
  std::string house_id;
  std::string resident_name;
  std::string phone;
  std::string email;
  std::string details;
  bool unconfirmed = false;
  // The yearly import's row, as the interface words it: the code of its error
  // (beside `error`, the internal text) and its notes (`details` stays empty).
  ImportNote error_note;
  std::vector<ImportNote> notes;
  base::ErrorCode code = base::ErrorCode::kInternal;
};

// One finding of the verification: "CRITICAL" or "WARNING" with its code.
struct VerificationIssue {
  std::string severity;
  std::string code;
  std::string message;
  std::string house_id;  // sample and duplicate findings only
  std::string month;
};

struct VerificationResult {
  std::int64_t expected_amount_cents = 0;
  std::int64_t actual_amount_cents = 0;
  int expected_payment_count = 0;
  int actual_payment_count = 0;
  int expected_residence_count = 0;
  int actual_residence_count = 0;
  int sampled_count = 0;
  std::vector<VerificationIssue> issues;

  bool HasCritical() const {
    for (const auto& issue : issues) {
      if (issue.severity == "CRITICAL") return true;
    }
    return false;
  }
};

struct BatchResult {
  int total = 0;      // entries the run considered
  int succeeded = 0;  // payments written
  int failed = 0;
  int skipped = 0;
  int unconfirmed = 0;  // the yearly import's rows whose writes' outcome is partly unknown
  std::vector<SkipReason> skip_reasons;
  std::vector<BatchItemResult> items;  // bulk runs: one per failure, empty when none failed
  // Filled by the yearly import only: what its writes stored (new residences,
  // new residents, payments created or overwritten and their amount), and the
  // payments whose write's outcome is unknown.
  int residence_count = 0;
  int resident_count = 0;
  int payment_count = 0;
  std::int64_t total_amount_cents = 0;
  int unconfirmed_payment_count = 0;
  std::string created_by;
  std::optional<VerificationResult> verification;
};

// The item of one failure: its position, the error's text and kind and (when
// known) house. A write whose outcome the store could not tell is of kind
// outcome_unknown, as a single payment's refusal says it.
inline BatchItemResult FailureItem(int index, const base::Error& error, std::string house_id = {}) {
  BatchItemResult item;
  item.index = index;
  item.error = error.Text();
  item.code = domain::repository::FateOf(error) == domain::repository::WriteFate::kUnknown
                  ? base::ErrorCode::kOutcomeUnknown
                  : error.Code();
  item.house_id = std::move(house_id);
  return item;
}

// The item of a house without a residence record ("residence not found: A12"),
// not found like a single payment for that house.
inline BatchItemResult ResidenceMissingItem(int index, const std::string& house, std::string house_id = {}) {
  BatchItemResult item;
  item.index = index;
  item.error = "residence not found: " + house;
  item.code = base::ErrorCode::kNotFound;
  item.house_id = std::move(house_id);
  return item;
}

}  // namespace tolvia::application::payment
