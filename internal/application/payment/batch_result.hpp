#pragma once
// The answer of a batch of payment work (bulk registration, the yearly import
// and its store writer) and the import's read-back verification.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvia::application::payment {

// A sheet row the import left out while reading, and why.
struct SkipReason {
  int index = 0;  // sheet row number
  std::string reason;
};

// The outcome of one item: empty `error` when it succeeded.
struct BatchItemResult {
  int index = 0;
  std::string error;
  std::string house_id;
  std::string resident_name;
  std::string phone;
  std::string email;
  std::string details;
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
  int total = 0;
  int succeeded = 0;
  int failed = 0;
  int skipped = 0;
  std::vector<SkipReason> skip_reasons;
  std::vector<BatchItemResult> items;
  int residence_count = 0;
  int resident_count = 0;
  int payment_count = 0;
  std::int64_t total_amount_cents = 0;
  std::string created_by;
  std::optional<VerificationResult> verification;
};

}  // namespace tolvia::application::payment
