#pragma once
// The collection report: for every residence of the community and every month of a
// range, whether the fee was paid, condoned or is owed, with a sheet of statistics.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/report/generation.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/repository/payment_repository.hpp"
#include "internal/domain/repository/residence_repository.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::report {

// "paid", "settled", "unpaid", or "notdue" for a month after the current one.
enum class MonthStatus { kPaid, kSettled, kUnpaid, kNotDue };

struct ResidenceStat {
  std::string house_id, owner_name;
  std::int64_t monthly_fee = 0, total_deuda = 0, total_pagado = 0, pendiente = 0;  // cents
  std::int64_t delinquent_months = 0, settled_months = 0;
  std::vector<MonthStatus> month_statuses;
};

std::vector<std::string> BuildMonthRange(std::int64_t start_month, std::int64_t start_year, std::int64_t end_month,
                                         std::int64_t end_year);
// The row of one residence; months after `current_month` ("YYYY-MM") are not yet due unless
// paid. Its total owed is what was paid plus what is pending.
ResidenceStat ComputeResidenceStat(const domain::entity::Residence& residence,
                                   const std::vector<domain::entity::Payment>& payments,
                                   const std::vector<std::string>& months, std::string_view current_month);
base::Result<std::string> BuildDelinquencyExcel(const std::vector<ResidenceStat>& stats,
                                                const std::vector<std::string>& months, std::string_view community,
                                                const DelinquencyReportInput& in);
std::string BuildDelinquencyHTML(const std::vector<ResidenceStat>& stats, const std::vector<std::string>& months,
                                 std::string_view community, const DelinquencyReportInput& in);
// The e-mail body for a report whose table is too large to mail: the statistics, and the
// workbook `file_name` named as the attachment that holds the detail.
std::string BuildDelinquencySummaryHTML(const std::vector<ResidenceStat>& stats, const std::vector<std::string>& months,
                                        std::string_view community, const DelinquencyReportInput& in,
                                        std::string_view file_name);

class GenerateDelinquencyReport {
 public:
  GenerateDelinquencyReport(std::shared_ptr<domain::repository::ResidenceRepository> residences,
                            std::shared_ptr<domain::repository::PaymentRepository> payments,
                            std::shared_ptr<domain::repository::TenantRepository> tenants,
                            std::shared_ptr<const domain::clock::Clock> clock)
      : residences_(std::move(residences)),
        payments_(std::move(payments)),
        tenants_(std::move(tenants)),
        clock_(std::move(clock)) {}

  base::Result<Generation> Execute(const base::Context& ctx, DelinquencyReportInput input);

 private:
  std::shared_ptr<domain::repository::ResidenceRepository> residences_;
  std::shared_ptr<domain::repository::PaymentRepository> payments_;
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<const domain::clock::Clock> clock_;
  GenerationRunner runner_;
};

}  // namespace tolvia::application::report
