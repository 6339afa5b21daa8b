#include "internal/domain/vo/money.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace tolvia::domain::vo {
namespace {

TEST(MoneyTest, ZeroValueAndAccessors) {
  Money zero;
  EXPECT_EQ(zero.Cents(), 0);
  EXPECT_TRUE(zero.IsZero());
  EXPECT_FALSE(zero.IsNegative());
  EXPECT_EQ(MoneyFromCents(-250).Cents(), -250);
  EXPECT_TRUE(MoneyFromCents(-1).IsNegative());
  EXPECT_FALSE(MoneyFromCents(1).IsNegative());
  EXPECT_FALSE(MoneyFromCents(1).IsZero());
}

TEST(MoneyTest, Float64DividesByOneHundred) {
  struct Case {
    std::int64_t cents;
    double want;
  };
  const std::vector<Case> cases = {
      {12345, 123.45}, {-5, -0.05}, {0, 0.0}, {1, 0.01}, {10, 0.1}, {999999999, 9999999.99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cents);
    // Exactly the quotient cents / 100.0 (not cents * 0.01).
    EXPECT_EQ(MoneyFromCents(c.cents).Float64(), static_cast<double>(c.cents) / 100.0);
    EXPECT_DOUBLE_EQ(MoneyFromCents(c.cents).Float64(), c.want);
  }
  EXPECT_EQ(MoneyFromCents(10).Float64(), 0.1);  // 10 * 0.01 would not be exactly 0.1
}

TEST(MoneyTest, Arithmetic) {
  const Money a = MoneyFromCents(1050), b = MoneyFromCents(-300);
  EXPECT_EQ(a.Add(b).Cents(), 750);
  EXPECT_EQ(a.Sub(b).Cents(), 1350);
  EXPECT_EQ(a.Subtract(b).Cents(), 1350);
  EXPECT_EQ(b.Sub(a).Cents(), -1350);
  EXPECT_EQ(a.Cents(), 1050);  // operands unchanged
  EXPECT_TRUE(a.Sub(a).IsZero());
}

TEST(MoneyTest, ArithmeticWrapsLikeSixtyFourBitIntegers) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(MoneyFromCents(kMax).Add(MoneyFromCents(1)).Cents(), kMin);
  EXPECT_EQ(MoneyFromCents(kMin).Sub(MoneyFromCents(1)).Cents(), kMax);
}

TEST(MoneyTest, Comparisons) {
  const Money one = MoneyFromCents(1), two = MoneyFromCents(2), neg = MoneyFromCents(-2);
  EXPECT_TRUE(two.GreaterThan(one));
  EXPECT_FALSE(one.GreaterThan(two));
  EXPECT_FALSE(one.GreaterThan(one));
  EXPECT_TRUE(neg.LessThan(one));
  EXPECT_FALSE(one.LessThan(one));
  EXPECT_TRUE(one == MoneyFromCents(1));
  EXPECT_TRUE(neg < one);
}

}  // namespace
}  // namespace tolvia::domain::vo
