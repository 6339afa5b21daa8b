/*
 * Exercises Money and the saturating helpers beneath it: accessors, conversion to a double,
 * arithmetic, the ends of the 64-bit range, the entry limit and comparisons. Add and Sub are
 * checked both through Money and through AddCents and SubCents, which do the actual work. The
 * limit test also follows the refusal through base::Wrap, since its kind and field have to survive
 * there.
 */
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
  // Negative counts are ordinary values here; MoneyFromCents keeps the sign and refuses nothing.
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
    // The decimal literal is matched within 4 units in the last place, whereas the check above
    // demands the identical double.
    EXPECT_DOUBLE_EQ(MoneyFromCents(c.cents).Float64(), c.want);
  }
  EXPECT_EQ(MoneyFromCents(10).Float64(), 0.1);  // 10 * 0.01 would not be exactly 0.1
}

TEST(MoneyTest, Arithmetic) {
  const Money a = MoneyFromCents(1050), b = MoneyFromCents(-300);
  EXPECT_EQ(a.Add(b).Cents(), 750);
  // Taking away a negative adds: 1050 - (-300) = 1350, and swapping the operands only flips the
  // sign.
  EXPECT_EQ(a.Sub(b).Cents(), 1350);
  EXPECT_EQ(a.Subtract(b).Cents(), 1350);
  EXPECT_EQ(b.Sub(a).Cents(), -1350);
  EXPECT_EQ(a.Cents(), 1050);  // operands unchanged
  EXPECT_TRUE(a.Sub(a).IsZero());
}

TEST(MoneyTest, SumsHoldAtTheEndsOfTheSixtyFourBitRange) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Two stored amounts of the largest count (another program may have written them)
  // must not wrap into a negative total.
  EXPECT_EQ(MoneyFromCents(kMax).Add(MoneyFromCents(kMax)).Cents(), kMax);
  EXPECT_EQ(MoneyFromCents(kMax).Add(MoneyFromCents(1)).Cents(), kMax);
  // On overflow SubCents picks the end by the sign of b alone: b = 1 gives the minimum here, and b
  // = -1 gives the maximum two lines below.
  EXPECT_EQ(MoneyFromCents(kMin).Sub(MoneyFromCents(1)).Cents(), kMin);
  EXPECT_EQ(MoneyFromCents(kMin).Add(MoneyFromCents(-1)).Cents(), kMin);
  EXPECT_EQ(MoneyFromCents(kMax).Sub(MoneyFromCents(-1)).Cents(), kMax);

  struct Case {
    const char* what;
    std::int64_t got, want;
  };
  // The add and sub rows marked "in range" land exactly on an end without overflowing. Adding the
  // two ends gives -1, since operands of opposite sign cannot overflow. For products the end
  // follows from whether the signs differ, so -3 times a negative goes to the top and -3 times a
  // positive to the bottom, in either order.
  const std::vector<Case> cases = {
      {"add in range", AddCents(kMax - 1, 1), kMax},
      {"add past the top", AddCents(kMax, kMax), kMax},
      {"add past the bottom", AddCents(kMin, -5), kMin},
      {"add across zero", AddCents(kMax, kMin), -1},
      {"sub in range", SubCents(kMin + 1, 1), kMin},
      {"sub past the top", SubCents(kMax, -1), kMax},
      {"sub past the bottom", SubCents(kMin, kMax), kMin},
      {"mul in range", MulCents(12, 100'000'000'000), 1'200'000'000'000},
      {"mul past the top", MulCents(3, kMax / 2), kMax},
      {"mul of two negatives", MulCents(-3, kMin / 2), kMax},
      {"mul past the bottom", MulCents(-3, kMax / 2), kMin},
      {"mul past the bottom, other order", MulCents(kMax / 2, -3), kMin},
      {"mul by zero", MulCents(0, kMax), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(MoneyTest, AmountLimitIsOneBillionBalboas) {
  struct Case {
    std::int64_t cents;
    bool accepted;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // The limit is inclusive: kMaxAmountCents passes and one cent more is refused. Zero and -5 pass
  // because the check has no lower bound.
  const std::vector<Case> cases = {
      {0, true},  {-5, true}, {1, true}, {kMaxAmountCents, true}, {kMaxAmountCents + 1, false},
      {kMax, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cents);
    auto st = CheckAmountLimit(MoneyFromCents(c.cents));
    // A Status holds a value on success; ASSERT keeps the block below from reading an error that
    // is not there.
    ASSERT_EQ(st.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(base::Is(st.error(), ErrAmountAboveLimit()));
      EXPECT_EQ(st.error().Text(), "El monto supera el máximo permitido de B/. 1,000,000,000.00");
      // The interface puts it on the amount field by its kind, not by its words.
      EXPECT_EQ(st.error().Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(st.error().Field(), "amount");
      // Added context must not hide the code or the field, or a wrapped refusal could no longer be
      // tied to the amount.
      const auto wrapped = base::Wrap(st.error(), "create payment");
      EXPECT_EQ(wrapped.Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(wrapped.Field(), "amount");
    }
  }
}

TEST(MoneyTest, Comparisons) {
  // -2 has the same magnitude as two but must sort below one, which shows that the sign counts.
  const Money one = MoneyFromCents(1), two = MoneyFromCents(2), neg = MoneyFromCents(-2);
  EXPECT_TRUE(two.GreaterThan(one));
  EXPECT_FALSE(one.GreaterThan(two));
  // Equal amounts are neither greater nor less, so both named comparisons are strict.
  EXPECT_FALSE(one.GreaterThan(one));
  EXPECT_TRUE(neg.LessThan(one));
  EXPECT_FALSE(one.LessThan(one));
  EXPECT_TRUE(one == MoneyFromCents(1));
  EXPECT_TRUE(neg < one);
}

}  // namespace
}  // namespace tolvia::domain::vo
