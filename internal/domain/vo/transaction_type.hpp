#pragma once
// TransactionType: "INCOME" or "EXPENSE", compared exactly as written.

#include <string>
#include <string_view>

namespace tolvia::domain::vo {

class TransactionType {
 public:
  TransactionType() = default;
  explicit TransactionType(std::string_view value) : value_(value) {}

  const std::string& String() const { return value_; }
  // True exactly for "INCOME" and "EXPENSE".
  bool Valid() const;

  bool operator==(const TransactionType&) const = default;
  bool operator==(std::string_view text) const { return value_ == text; }

 private:
  std::string value_;
};

inline const TransactionType kTransactionTypeIncome{"INCOME"};
inline const TransactionType kTransactionTypeExpense{"EXPENSE"};

}  // namespace tolvia::domain::vo
