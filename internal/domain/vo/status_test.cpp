/*
 * Pins the exact texts that ChargeStatus and TransactionType accept, along with near misses that
 * must fail.
 */
#include <gtest/gtest.h>

#include "internal/domain/vo/charge_status.hpp"
#include "internal/domain/vo/transaction_type.hpp"

namespace tolvia::domain::vo {
namespace {

TEST(ChargeStatusTest, Valid) {
  EXPECT_TRUE(kChargeStatusConfirmed.Valid());
  EXPECT_TRUE(kChargeStatusReverted.Valid());
  EXPECT_EQ(kChargeStatusConfirmed.String(), "confirmed");
  EXPECT_EQ(kChargeStatusReverted.String(), "reverted");
  // Valid neither trims nor folds case, so a capital letter or a leading space is enough to fail.
  for (const char* s : {"Confirmed", "", " reverted", "cancelled"}) {
    EXPECT_FALSE(ChargeStatus(s).Valid()) << s;
  }
}

TEST(TransactionTypeTest, ValidOnlyInUpperCase) {
  EXPECT_TRUE(TransactionType("INCOME").Valid());
  EXPECT_TRUE(TransactionType("EXPENSE").Valid());
  EXPECT_EQ(kTransactionTypeIncome.String(), "INCOME");
  EXPECT_EQ(kTransactionTypeExpense.String(), "EXPENSE");
  // Here upper case is required, and one trailing space already makes the value invalid.
  for (const char* s : {"income", "Income", "expense", "", "INCOME "}) {
    EXPECT_FALSE(TransactionType(s).Valid()) << s;
  }
}

}  // namespace
}  // namespace tolvia::domain::vo
