/*
 * Builds the three report use cases and gives them to the controller as plain callables, together
 * with the access wrapper and the email sender. A request passes from the controller through one
 * of these callables into the use case's Execute, with the input moved along.
 */
#include "main/report_wiring.hpp"

#include "internal/application/report/account_statement.hpp"
#include "internal/application/report/delinquency_report.hpp"
#include "internal/application/report/income_statement.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"

namespace tolvia::main {

namespace report = application::report;

std::shared_ptr<adapters::controller::ReportController> InitReportController(const ReportWiring& w) {
  std::shared_ptr<domain::repository::ChargeRepository> charges;
  // Only the account statement takes the charges; without a store client it is built with a null
  // repository.
  if (w.store_client) charges = infrastructure::dynamodb::NewChargeRepo(w.store_client, w.table_name);
  auto account = std::make_shared<report::GenerateAccountStatement>(w.residence_repo, w.payment_repo, w.tenant_repo,
                                                                    charges, w.clock);
  auto delinquency =
      std::make_shared<report::GenerateDelinquencyReport>(w.residence_repo, w.payment_repo, w.tenant_repo, w.clock);
  // The figures come from the period summary supplied by the caller, so no payment repository or
  // clock is passed here.
  auto income = std::make_shared<report::GenerateIncomeStatement>(w.tenant_repo, w.period_summary);

  adapters::controller::ReportControllerDeps deps;
  // Capturing the pointer by value keeps the use case alive after this function returns; a
  // reference to the local would dangle.
  deps.account = [account](const base::Context& c, report::AccountStatementInput in) {
    return account->Execute(c, std::move(in));
  };
  deps.delinquency = [delinquency](const base::Context& c, report::DelinquencyReportInput in) {
    return delinquency->Execute(c, std::move(in));
  };
  deps.income = [income](const base::Context& c, report::IncomeStatementInput in) {
    return income->Execute(c, std::move(in));
  };
  deps.staff_auth = w.staff_auth;
  deps.email_sender = w.email_sender;
  return std::make_shared<adapters::controller::ReportController>(std::move(deps));
}

}  // namespace tolvia::main
