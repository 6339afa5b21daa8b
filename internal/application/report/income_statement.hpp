#pragma once
// The income statement of the community over a range of months: fees, charges and
// other income by category, expenses by category, and the period's profit or loss.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/finance/period_summary.hpp"
#include "internal/application/report/generation.hpp"
#include "internal/domain/repository/tenant_repository.hpp"

namespace tolvia::application::report {

// Category names in byte order.
std::vector<std::string> SortedCategories(const std::map<std::string, domain::vo::Money>& categories);
base::Result<std::string> BuildIncomeExcel(const finance::PeriodSummary& summary, std::string_view community,
                                           const IncomeStatementInput& in);
std::string BuildIncomeHTML(const finance::PeriodSummary& summary, std::string_view community,
                            const IncomeStatementInput& in);

class GenerateIncomeStatement {
 public:
  // `tenants` may be null: the community is then named "Urbanización".
  GenerateIncomeStatement(std::shared_ptr<domain::repository::TenantRepository> tenants,
                          std::shared_ptr<finance::CalculatePeriodSummaryUseCase> summary)
      : tenants_(std::move(tenants)), summary_(std::move(summary)) {}

  base::Result<Generation> Execute(const base::Context& ctx, IncomeStatementInput input);

 private:
  std::shared_ptr<domain::repository::TenantRepository> tenants_;
  std::shared_ptr<finance::CalculatePeriodSummaryUseCase> summary_;
  GenerationRunner runner_;
};

}  // namespace tolvia::application::report
