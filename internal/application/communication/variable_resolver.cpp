/*
 * Turns the placeholders of a message into the values for each house. Names are first extracted
 * from the texts, and the resolver then works out which of residence, community and payments they
 * call for, reads each of these once for the whole batch and builds one answer per house. Values
 * supplied by the caller win over computed ones. A missing residence or a failed payment read
 * spoils just that house's answer, while a community failure reaches each house. Keys take the
 * form {{name}} throughout, so values from either source meet under the same key.
 */
#include "internal/application/communication/variable_resolver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>

#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::communication {

namespace {

// Accepts ASCII letters, digits and underscore only. A name with an accent, such as {{año}}, is
// therefore not taken as a placeholder, because the bytes of ñ fail here.
bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Strips any number of braces of either kind from both ends, so "{{month}}", "{month}" and "month"
// all give "month". The result is a view into the argument and must not outlive it.
std::string_view TrimBraces(std::string_view s) {
  while (!s.empty() && (s.front() == '{' || s.front() == '}')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == '{' || s.back() == '}')) s.remove_suffix(1);
  return s;
}

// The names that need the house's residence, the community, the house's payments.
constexpr std::string_view kResidenceNames[] = {"ownerName", "houseID", "monthlyFee", "amount", "email", "totalDebt"};
// The names month, outstandingMonths and totalDebt are computed from other data, but being listed
// here they still require the community to be found.
constexpr std::string_view kCommunityNames[] = {"tenantName", "dueDate", "month", "outstandingMonths", "totalDebt"};
// totalDebt appears in all three tables because it multiplies the residence's fee by the months
// found unpaid. A new computed name needs its entry in these tables as well as a branch in
// FillValues, which uses the pointers without testing them.
constexpr std::string_view kPaymentNames[] = {"outstandingMonths", "totalDebt"};

// A name in none of the tables triggers no read.
bool Needs(const std::vector<std::string>& names, std::span<const std::string_view> any) {
  for (const auto& n : names) {
    std::string_view bare = TrimBraces(n);
    for (auto a : any) {
      if (bare == a) return true;
    }
  }
  return false;
}

// Two decimals and no thousands separator: 1234.5 becomes "$1234.50".
std::string Dollars(double units) { return fmt::format("${:.2f}", units); }

// The month the clock is in, in the clock's own zone.
base::YearMonth CurrentMonth(const domain::clock::Clock* clock) {
  // Without a clock, the system time and local zone are used. The zone decides the month near its
  // edges: 02:00 UTC on 1 June is still May in a zone three hours behind.
  const base::Time now = clock ? clock->Now() : base::Now();
  const base::CivilTime local = base::ToCivil(now, clock ? clock->Location() : base::LocalZone());
  return base::YearMonth{local.year, local.month};
}

// Every name not given a free-form value, from what was read for its house
// (each pointer set whenever a name needs it).
void FillValues(ValueMap& values, const std::vector<std::string>& names, const domain::entity::Residence* residence,
                const domain::entity::Tenant* community, int outstanding, base::YearMonth current) {
  for (const auto& name : names) {
    const std::string key = PlaceholderKey(name);
    // Skips names the caller supplied, and also names that occur twice in the list.
    if (values.contains(key)) continue;
    const std::string_view bare = TrimBraces(name);
    if (bare == "ownerName") {
      values[key] = residence->OwnerName();
    } else if (bare == "email") {
      values[key] = residence->ContactEmail();
    } else if (bare == "houseID") {
      values[key] = residence->ResidenceID();
    } else if (bare == "monthlyFee" || bare == "amount") {
      values[key] = Dollars(residence->MonthlyFee().Float64());
    } else if (bare == "tenantName") {
      values[key] = community->Name();
    } else if (bare == "month") {
      values[key] = SpanishMonthYear(current.year, current.month);
    } else if (bare == "dueDate") {
      values[key] = FormatDueDate(current.year, current.month, community->DueDay());
    } else if (bare == "outstandingMonths") {
      values[key] = fmt::format("{}", outstanding);
    } else if (bare == "totalDebt") {
      // A fee of 150.00 with 3 months outstanding gives "$450.00". A name that matches no branch
      // gets no entry, so it is absent from the map.
      values[key] = Dollars(residence->MonthlyFee().Float64() * outstanding);
    }
  }
}

}  // namespace

// Returns each name once, without braces, in order of first appearance across all the texts; the
// set does the duplicate test and the vector keeps the order.
std::vector<std::string> ExtractPlaceholders(const std::vector<std::string>& texts) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const auto& text : texts) {
    std::size_t i = 0;
    while ((i = text.find("{{", i)) != std::string::npos) {
      std::size_t j = i + 2;
      while (j < text.size() && IsWordByte(text[j])) ++j;
      // At least one name character is required, so "{{}}" is passed over. At the end of the text
      // j equals the size, which compare accepts, and the shorter remainder simply does not match.
      if (j > i + 2 && text.compare(j, 2, "}}") == 0) {
        std::string name = text.substr(i + 2, j - i - 2);
        if (seen.insert(name).second) out.push_back(std::move(name));
        i = j + 2;
      } else {
        ++i;  // "{{{x}}" still finds "{{x}}" one byte later
      }
    }
  }
  return out;
}

// The single form in which values are stored and looked up, whatever braces the name came with.
std::string PlaceholderKey(std::string_view name) { return "{{" + std::string(TrimBraces(name)) + "}}"; }

// When two keys reduce to the same name, the later one in map order wins: "{{month}}" sorts after
// "month", so its value is kept.
ValueMap FreeFormValues(const std::map<std::string, std::string>& free_form) {
  ValueMap out;
  for (const auto& [k, v] : free_form) out[PlaceholderKey(k)] = v;
  return out;
}

std::string SpanishMonthName(int month) {
  static const char* const kNames[] = {"enero", "febrero", "marzo",     "abril",   "mayo",      "junio",
                                       "julio", "agosto",  "septiembre", "octubre", "noviembre", "diciembre"};
  // Months count from 1, and a number outside 1 to 12 gives an empty text instead of reading past
  // the table.
  if (month < 1 || month > 12) return "";
  return kNames[month - 1];
}

// Year 2024 and month 5 give "mayo 2024".
std::string SpanishMonthYear(int year, int month) { return fmt::format("{} {}", SpanishMonthName(month), year); }

std::string FormatDueDate(int year, int month, int due_day) {
  // A due day outside 1 to 31 is replaced by the default, and the result is then limited to the
  // length of the month: day 31 in February 2023 gives "28 de febrero de 2023".
  int day = (due_day >= 1 && due_day <= 31) ? due_day : domain::entity::kDefaultDueDay;
  day = std::min(day, base::DaysInMonth(year, month));
  return fmt::format("{} de {} de {}", day, SpanishMonthName(month), year);
}

// Counts the months from January to the current one, inclusive, that have no confirmed or settled
// payment. In April, with January and March paid, the answer is 2: February and April.
int CountOutstandingMonths(const std::vector<domain::entity::Payment>& payments, base::YearMonth current) {
  // A set, so several payments for one month count once. MonthPaid has to use the same text form
  // as MonthKey for the lookup below to match.
  std::set<std::string, std::less<>> paid;
  for (const auto& p : payments) {
    if (p.Status() == domain::entity::kPaymentStatusConfirmed || p.Status() == domain::entity::kPaymentStatusSettled) {
      paid.insert(p.MonthPaid());
    }
  }
  int count = 0;
  for (int m = 1; m <= current.month; ++m) {
    if (!paid.contains(base::MonthKey(current.year, m))) ++count;
  }
  return count;
}

// Any of the four may be null. A missing repository becomes an error only when a requested name
// needs it, and a missing clock falls back to the system's.
VariableResolver::VariableResolver(std::shared_ptr<domain::repository::ResidenceRepository> residences,
                                   std::shared_ptr<domain::repository::TenantRepository> tenants,
                                   std::shared_ptr<domain::repository::PaymentRepository> payments,
                                   std::shared_ptr<const domain::clock::Clock> clock)
    : residences_(std::move(residences)),
      tenants_(std::move(tenants)),
      payments_(std::move(payments)),
      clock_(std::move(clock)) {}

std::shared_ptr<VariableResolver> NewVariableResolver(
    std::shared_ptr<domain::repository::ResidenceRepository> residences,
    std::shared_ptr<domain::repository::TenantRepository> tenants,
    std::shared_ptr<domain::repository::PaymentRepository> payments,
    std::shared_ptr<const domain::clock::Clock> clock) {
  return std::make_shared<VariableResolver>(std::move(residences), std::move(tenants), std::move(payments),
                                            std::move(clock));
}

// Passes a batch of one house; front is valid because ResolveMany returns exactly one answer per
// house.
base::Result<ValueMap> VariableResolver::Resolve(const base::Context& ctx, std::string_view tenant_id,
                                                 std::string_view house_id,
                                                 const std::map<std::string, std::string>& free_form,
                                                 const std::vector<std::string>& names) const {
  auto answers = ResolveMany(ctx, tenant_id, {std::string(house_id)}, free_form, names);
  return std::move(answers.front());
}

// Answers stand in the order of house_ids, with failures kept in their places. The reads come
// first and are shared, and the answers are then put together without touching the repositories
// again.
std::vector<base::Result<ValueMap>> VariableResolver::ResolveMany(
    const base::Context& ctx, std::string_view tenant_id, const std::vector<std::string>& house_ids,
    const std::map<std::string, std::string>& free_form, const std::vector<std::string>& names) const {
  const ValueMap given = FreeFormValues(free_form);
  std::vector<base::Result<ValueMap>> out;
  out.reserve(house_ids.size());
  // With no names to fill there is nothing to read, so each house gets the caller's values even if
  // no repository is configured.
  if (names.empty() || house_ids.empty()) {
    for (std::size_t i = 0; i < house_ids.size(); ++i) out.emplace_back(given);
    return out;
  }
  const std::string tenant(tenant_id);
  const bool need_residence = Needs(names, kResidenceNames);
  const bool need_community = Needs(names, kCommunityNames);
  const bool need_payments = Needs(names, kPaymentNames);

  std::vector<domain::repository::ResidenceLookup> homes;
  if (need_residence && residences_) {
    homes = residences_->FindByIDs(ctx, tenant_id, house_ids);
    // Houses and answers are matched by index alone. A different count would give one house
    // another's data, so the whole batch stops with an exception instead of an error per house.
    if (homes.size() != house_ids.size()) throw std::runtime_error("residence read answered another number of houses");
  }
  // The community's answer is the same for every house.
  std::optional<domain::entity::Tenant> community;
  // Kept instead of returned at once, because each house must still have its own entry and reports
  // a problem with its residence first.
  base::Error community_error;
  if (need_community) {
    if (!tenants_) {
      community_error = base::Error::New("resolve tenant " + tenant + ": tenant repository not configured");
    } else if (auto t = tenants_->FindByID(ctx, tenant_id); !t) {
      community_error = base::Wrap(t.error(), "resolve tenant " + tenant);
    } else if (!*t) {
      community_error = base::Error::New("resolve tenant " + tenant + ": tenant not found");
    } else {
      community = std::move(**t);
    }
  }
  // Only the current year's months up to the current one count as outstanding.
  const base::YearMonth current = CurrentMonth(clock_.get());
  std::vector<domain::repository::HousePayments> paid;
  if (need_payments && payments_) {
    paid = payments_->FindByResidencesAndDateRange(ctx, tenant_id, house_ids, base::MonthKey(current.year, 1),
                                                   base::MonthKey(current.year, current.month));
    if (paid.size() != house_ids.size()) throw std::runtime_error("payment read answered another number of houses");
  }

  // One house's answer from what was read for all of them.
  auto answer = [&](std::size_t i) -> base::Result<ValueMap> {
    const std::string& house = house_ids[i];
    const domain::entity::Residence* residence = nullptr;
    if (need_residence) {
      if (!residences_) return base::Fail("resolve residence " + house + ": residence repository not configured");
      if (homes[i].error) return base::Fail(base::Wrap(homes[i].error, "resolve residence " + house));
      if (!homes[i].residence) return base::Fail("resolve residence " + house + ": residence not found");
      // Points into homes, which outlives the lambda's calls, so the residence is not copied.
      residence = &*homes[i].residence;
    }
    // Errors are reported in a fixed order: residence, then community, then payments. The first
    // one found is the house's answer, and no partly filled map is returned.
    if (community_error) return base::Fail(community_error);
    int outstanding = 0;
    if (need_payments) {
      if (!payments_) return base::Fail("resolve payments " + house + ": payment repository not configured");
      if (paid[i].error) return base::Fail(base::Wrap(paid[i].error, "resolve payments " + house));
      outstanding = CountOutstandingMonths(paid[i].payments, current);
    }
    // Each house starts from its own copy of the caller's values, so what is filled in for one
    // does not leak into the next.
    ValueMap values = given;
    FillValues(values, names, residence, community ? &*community : nullptr, outstanding, current);
    return values;
  };
  for (std::size_t i = 0; i < house_ids.size(); ++i) out.push_back(answer(i));
  return out;
}

}  // namespace tolvia::application::communication
