#pragma once
// Money: an amount as a signed 64-bit count of cents (1 unit = 100 cents).
// Passed and compared by value; the zero value is 0 cents.
//
// Sums and differences saturate at the ends of the 64-bit range instead of
// wrapping: every total of the system (reports, dashboard, summaries, batch
// totals) goes through AddCents / MulCents, so amounts read from the store,
// which another program may have written with any count, can never turn a
// total negative. Amounts entered into the system are bounded by
// kMaxAmountCents (CheckAmountLimit), the one refusal wherever money enters.

#include <compare>
#include <cstdint>
#include <limits>

#include "internal/base/error.hpp"

namespace tolvia::domain::vo {

// The largest amount accepted wherever money enters: B/. 1,000,000,000.00.
inline constexpr std::int64_t kMaxAmountCents = 100'000'000'000;
// The refusal of an amount above kMaxAmountCents (a fixed error, compared by
// identity): "El monto supera el máximo permitido de B/. 1,000,000,000.00", a
// validation error about the field "amount" (whatever the request calls it).
const base::Error& ErrAmountAboveLimit();

// a + b, held at the ends of the 64-bit range instead of wrapping.
constexpr std::int64_t AddCents(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
// a - b, held at the ends of the 64-bit range instead of wrapping.
constexpr std::int64_t SubCents(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
// a * b (a count of months times a fee), held at the ends of the 64-bit range.
constexpr std::int64_t MulCents(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (!__builtin_mul_overflow(a, b, &out)) return out;
  return (a < 0) != (b < 0) ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

class Money {
 public:
  constexpr Money() = default;

  // The signed count of cents.
  constexpr std::int64_t Cents() const { return cents_; }
  // The amount in currency units: the count as a double divided by 100.0.
  double Float64() const { return static_cast<double>(cents_) / 100.0; }

  constexpr Money Add(Money other) const { return Money(AddCents(cents_, other.cents_)); }
  constexpr Money Sub(Money other) const { return Money(SubCents(cents_, other.cents_)); }
  constexpr Money Subtract(Money other) const { return Sub(other); }

  constexpr bool IsZero() const { return cents_ == 0; }
  constexpr bool IsNegative() const { return cents_ < 0; }
  constexpr bool GreaterThan(Money other) const { return cents_ > other.cents_; }
  constexpr bool LessThan(Money other) const { return cents_ < other.cents_; }

  constexpr auto operator<=>(const Money&) const = default;

 private:
  friend constexpr Money MoneyFromCents(std::int64_t cents);
  constexpr explicit Money(std::int64_t cents) : cents_(cents) {}

  std::int64_t cents_ = 0;
};

// The amount of `cents` cents; no check (zero and negative amounts exist).
constexpr Money MoneyFromCents(std::int64_t cents) { return Money(cents); }

// Refuses a count of cents above kMaxAmountCents with ErrAmountAboveLimit; the
// lower bound (zero, negative) is each caller's own rule.
base::Status CheckAmountLimit(std::int64_t cents);
inline base::Status CheckAmountLimit(Money amount) { return CheckAmountLimit(amount.Cents()); }

}  // namespace tolvia::domain::vo
