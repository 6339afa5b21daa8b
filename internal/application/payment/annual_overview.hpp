#pragma once
// The annual overview: for one year, the paid months of every active residence
// of a community, which of them are delinquent, per-month paid and delinquent
// counts with collection rates, and the year's collection rate.
//
// A month is paid when the house has a payment of it with status "confirmed"
// or "settled". The months due ("counted") are 12 for a past year, the
// current month's number in the current year and 0 for a later year, by the
// clock in the configured zone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::domain::repository {
class CommunityLedgerReader;
class PaymentRepository;
class ResidenceRepository;
class TenantRepository;
}  // namespace tolvia::domain::repository

namespace tolvia::domain::clock {
class Clock;
}

namespace tolvia::application::payment {

struct AnnualOverviewInput {
  std::string tenant_id;
  int year = 0;  // four digits (1000..9999)
};

struct ResidenceAnnualStatus {
  std::string house_id;
  std::string owner_name;
  std::int64_t monthly_fee_cents = 0;
  std::vector<std::string> paid_months;  // "YYYY-MM", January first; never absent
  int total_paid = 0;                    // paid months of the whole year (a count)
  int total_months = 12;
  bool is_delinquent = false;
};

struct MonthlyDelinquency {
  std::string month;  // "YYYY-MM"
  int delinquent_count = 0;  // 0 for a month not yet due
  int paid_count = 0;
  int total_residences = 0;
  double collection_rate = 0;  // percent, one decimal
};

struct AnnualOverviewOutput {
  int year = 0;
  std::vector<ResidenceAnnualStatus> residences;      // natural order of house IDs
  std::vector<MonthlyDelinquency> monthly_delinquency;  // always 12
  int total_residences = 0;
  int fully_paid_count = 0;
  double collection_rate = 0;  // percent of due house-months paid, one decimal
};

class GetAnnualOverviewUseCase {
 public:
  virtual ~GetAnnualOverviewUseCase();
  virtual base::Result<AnnualOverviewOutput> Execute(const base::Context& ctx,
                                                     const AnnualOverviewInput& in) = 0;
};

class GetAnnualOverview final : public GetAnnualOverviewUseCase {
 public:
  // The residences and the year's payments come from `ledger` in one read (as
  // two lists: NewSeparateListsLedger). The community repository may be absent
  // (threshold 3); without a clock the machine's clock in its local zone is
  // used. Without a ledger the call fails as without repositories.
  GetAnnualOverview(std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
                    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
                    std::shared_ptr<const domain::clock::Clock> clock);

  // A year outside 1000..9999 is refused before any read. The ledger (the
  // residences and the year's payments) and the community's delinquency
  // threshold (its delinquency months, else 3) are read at the same time; a
  // failed half of the ledger fails the call, the residences first ("get
  // annual overview: residences: %w" / "... payments: %w"); a failed community
  // read never does.
  //
  // A house is fully paid when every month due so far is paid, and delinquent
  // when some month due is unpaid and either fewer months are due than the
  // threshold or a month at least `threshold` months old is unpaid. Months paid
  // in advance count in TotalPaid and PaidCount but never make up for an unpaid
  // month that is due.
  base::Result<AnnualOverviewOutput> Execute(const base::Context& ctx,
                                             const AnnualOverviewInput& in) override;

 private:
  std::shared_ptr<domain::repository::CommunityLedgerReader> ledger_;
  std::shared_ptr<domain::repository::TenantRepository> tenant_repo_;
  std::shared_ptr<const domain::clock::Clock> clock_;
};

std::shared_ptr<GetAnnualOverview> NewGetAnnualOverview(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger,
    std::shared_ptr<domain::repository::TenantRepository> tenant_repo,
    std::shared_ptr<const domain::clock::Clock> clock);

// The ledger read as two lists at the same time: the residences from
// FindByTenant of `residence_repo`, the payments from FindByTenantAndYear (a
// year) or FindByMonthRange (a range) of `payment_repo`, each half with its
// repository's outcome. An absent repository fails its half ("residence
// repository not configured", "payment repository not configured"), and so
// does a fault inside its read (the fault's text). For repositories that cannot
// answer both from one read.
std::shared_ptr<domain::repository::CommunityLedgerReader> NewSeparateListsLedger(
    std::shared_ptr<domain::repository::ResidenceRepository> residence_repo,
    std::shared_ptr<domain::repository::PaymentRepository> payment_repo);
// `ledger`, or, when it is absent, a ledger whose reads fail as without
// repositories.
std::shared_ptr<domain::repository::CommunityLedgerReader> LedgerOrMissing(
    std::shared_ptr<domain::repository::CommunityLedgerReader> ledger);

// The quotient as a percentage to one decimal: quotient x 1000 rounded to the
// nearest whole number (halves away from zero), divided by 10.
double PercentOneDecimal(double quotient);

}  // namespace tolvia::application::payment
