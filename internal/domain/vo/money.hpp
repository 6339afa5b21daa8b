#pragma once
// Money: an amount as a signed 64-bit count of cents (1 unit = 100 cents).
// Passed and compared by value; the zero value is 0 cents. Sums and differences
// are plain 64-bit arithmetic that wraps around instead of checking the range.

#include <compare>
#include <cstdint>

namespace tolvia::domain::vo {

class Money {
 public:
  constexpr Money() = default;

  // The signed count of cents.
  constexpr std::int64_t Cents() const { return cents_; }
  // The amount in currency units: the count as a double divided by 100.0.
  double Float64() const { return static_cast<double>(cents_) / 100.0; }

  constexpr Money Add(Money other) const { return Money(Wrap(U(cents_) + U(other.cents_))); }
  constexpr Money Sub(Money other) const { return Money(Wrap(U(cents_) - U(other.cents_))); }
  constexpr Money Subtract(Money other) const { return Sub(other); }

  constexpr bool IsZero() const { return cents_ == 0; }
  constexpr bool IsNegative() const { return cents_ < 0; }
  constexpr bool GreaterThan(Money other) const { return cents_ > other.cents_; }
  constexpr bool LessThan(Money other) const { return cents_ < other.cents_; }

  constexpr auto operator<=>(const Money&) const = default;

 private:
  friend constexpr Money MoneyFromCents(std::int64_t cents);
  constexpr explicit Money(std::int64_t cents) : cents_(cents) {}
  static constexpr std::uint64_t U(std::int64_t v) { return static_cast<std::uint64_t>(v); }
  static constexpr std::int64_t Wrap(std::uint64_t v) { return static_cast<std::int64_t>(v); }

  std::int64_t cents_ = 0;
};

// The amount of `cents` cents; no check (zero and negative amounts exist).
constexpr Money MoneyFromCents(std::int64_t cents) { return Money(cents); }

}  // namespace tolvia::domain::vo
