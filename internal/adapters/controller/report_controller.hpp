#pragma once
// ReportController: starts the three reports, relays their events as
// "report:", "income:" and "account:" events, cancels them, and e-mails a
// finished report. Generations, cancellations and e-mails act only within the
// caller's community; an e-mail sends the generation's own page and workbook,
// held while the interface can show it (report::ReadyReports). The workbook does
// not travel in the ready event: the interface fetches it with DownloadReport,
// which, like the e-mail, answers only the community and staff member it was
// made for.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/adapters/controller/frame.hpp"
#include "internal/application/ports/email_sender.hpp"
#include "internal/application/report/generation.hpp"

namespace tolvia::adapters::controller {

namespace report = application::report;

using GenerateAccountStatementUseCase =
    std::function<base::Result<report::Generation>(const base::Context&, report::AccountStatementInput)>;
using GenerateDelinquencyReportUseCase =
    std::function<base::Result<report::Generation>(const base::Context&, report::DelinquencyReportInput)>;
using GenerateIncomeStatementUseCase =
    std::function<base::Result<report::Generation>(const base::Context&, report::IncomeStatementInput)>;

// The months of a generate request, and the house of an account statement.
struct ReportPeriod {
  std::int64_t start_month = 0, start_year = 0, end_month = 0, end_year = 0;
  std::string house_id;
};

struct ReportControllerDeps {
  GenerateDelinquencyReportUseCase delinquency;
  GenerateIncomeStatementUseCase income;
  GenerateAccountStatementUseCase account;
  base::HandlerWrapperPtr staff_auth;                             // "admin", "treasurer"
  std::shared_ptr<application::ports::EmailSender> email_sender;  // null: no queue configured
};

class ReportController final : public ShellContextHolder {
 public:
  explicit ReportController(ReportControllerDeps deps);
  ~ReportController();

  base::Result<base::Json> GenerateDelinquencyReport(const base::Request& request);
  base::Result<base::Json> GenerateIncomeStatement(const base::Request& request);
  base::Result<base::Json> GenerateAccountStatement(const base::Request& request);
  base::Result<base::Json> CancelGeneration(const base::Request& request);
  base::Result<base::Json> SendReportByEmail(const base::Request& request);
  // {"generationId"} -> {"fileName", "fileBase64"} of a held ready report.
  base::Result<base::Json> DownloadReport(const base::Request& request);
  // Cancels every running generation (the stop hook).
  void Shutdown();

 private:
  using Start = std::function<base::Result<report::Generation>(const base::Context&, const std::string& id,
                                                               const std::string& tenant, const ReportPeriod& period)>;
  base::Result<base::Json> Generate(const base::Request& request, std::string_view prefix, std::string_view events,
                                    Start start);
  void Forget(const std::string& id);

  ReportControllerDeps deps_;
  std::shared_ptr<TaskRegistry> running_ = std::make_shared<TaskRegistry>();
  std::mutex mu_;
  std::map<std::string, JobOwner> owners_;  // running generation -> who started it
  report::ReadyReports ready_;
  TaskGroup forwarders_;  // last: joined before the maps go
};

// The bound object "ReportController".
shell::BoundObject BindReportController(std::shared_ptr<ReportController> controller);

}  // namespace tolvia::adapters::controller
