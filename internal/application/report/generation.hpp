#pragma once
// The shape shared by the three reports: Execute starts a background task and answers
// at once with a bounded event queue and the generation's cancel function; the task
// reports "started", its progress, and one outcome ("error" or "ready").

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "internal/base/channel.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::report {

inline constexpr std::string_view kStatusStarted = "started";
inline constexpr std::string_view kStatusGenerating = "generating";
inline constexpr std::string_view kStatusError = "error";
inline constexpr std::string_view kStatusReady = "ready";

struct GenerationEvent {
  std::string generation_id;
  std::int64_t percentage = 0;
  std::string status;
  std::string file_base64;
  std::string file_name;
  std::string email_html;
  // A shorter body for e-mail when `email_html` and the workbook do not fit one message
  // (the collection report's totals); empty when the report has none.
  std::string email_summary_html;
  std::string error;
};

inline GenerationEvent MakeEvent(std::string id, std::int64_t percentage, std::string_view status) {
  GenerationEvent e;
  e.generation_id = std::move(id);
  e.percentage = percentage;
  e.status = std::string(status);
  return e;
}

using EventQueue = base::Channel<GenerationEvent>;
inline constexpr std::size_t kEventQueueSize = 10;

struct AccountStatementInput {
  std::string generation_id, tenant_id, house_id;
  std::int64_t start_month = 0, start_year = 0, end_month = 0, end_year = 0;
};
struct DelinquencyReportInput {
  std::string generation_id, tenant_id;
  std::int64_t start_month = 0, start_year = 0, end_month = 0, end_year = 0;
};
using IncomeStatementInput = DelinquencyReportInput;

// The first failing rule's message, or an empty error. A rule about the
// request's period or house is a validation error of that request field.
base::Error Validate(const AccountStatementInput& in);
base::Error Validate(const DelinquencyReportInput& in);

// "%d-%02d".
std::string PeriodKey(std::int64_t year, std::int64_t month);
// Number of months of the period, both ends included.
std::int64_t MonthsInPeriod(std::int64_t start_month, std::int64_t start_year, std::int64_t end_month,
                            std::int64_t end_year);

struct Generation {
  std::shared_ptr<EventQueue> events;
  base::CancelFunc cancel;
};

// What a report's task sees: sends under the sending rule and the generation's context.
class GenerationSink {
 public:
  GenerationSink(std::shared_ptr<EventQueue> queue, base::Context ctx, std::string id)
      : queue_(std::move(queue)), ctx_(std::move(ctx)), id_(std::move(id)) {}
  const base::Context& ctx() const { return ctx_; }
  const std::string& id() const { return id_; }
  // Puts the event at once when there is room; while full waits for room or the end of
  // the context, which drops the event and ends the task (throws Dropped).
  void Send(GenerationEvent event);
  void Progress(std::int64_t percentage) { Send(MakeEvent(id_, percentage, kStatusGenerating)); }
  void Fail(std::string message) {
    GenerationEvent e = MakeEvent(id_, 0, kStatusError);
    e.error = std::move(message);
    Send(std::move(e));
  }
  struct Dropped {};

 private:
  std::shared_ptr<EventQueue> queue_;
  base::Context ctx_;
  std::string id_;
};

// Owns the generations' threads: finished ones are joined as new ones start; the
// destructor cancels and joins what still runs.
class GenerationRunner {
 public:
  using Task = std::function<void(GenerationSink&)>;
  ~GenerationRunner();
  // Forms the identifier (prefix + Unix nanoseconds when `id` is empty), derives the
  // context with the 60-second deadline and starts `task`; the fault handler logs
  // `fault_log` and sends "error interno: ..."; the queue is closed last.
  Generation Start(const base::Context& ctx, std::string id, std::string_view prefix, std::string fault_log,
                   Task task);

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> done;
    base::CancelFunc cancel;
    std::jthread thread;
  };
  std::mutex mu_;
  std::list<Running> running_;
};

// A finished report as its card shows it: the page and workbook that "Enviar" e-mails, and
// the community and staff member it was made for.
struct ReadyReport {
  std::string generation_id, tenant_id, staff_email;
  std::string file_base64, file_name, email_html;
  std::string email_summary_html;  // may be empty
};

// The text of an e-mail request for a report that is no longer held.
inline constexpr std::string_view kReportNotHeld = "el reporte ya no está disponible: genérelo de nuevo";

// The ready report of each kind ("report", "income", "account"), held for as long as the
// interface can show it: the card of a kind follows one generation at a time and leaves its
// ready report only through "Nuevo" (then a new generation), a community switch or a sign-out.
// So the latest generation of a kind that became ready is held until the next one of that kind
// starts; a report made for another community or staff member is not found. Safe for
// concurrent use.
class ReadyReports {
 public:
  // A generation of the kind started: the report held for the kind goes, and only this
  // generation's report will be held.
  void Started(std::string_view kind, std::string_view generation_id);
  // Holds the report when its generation is the latest started of the kind.
  void Ready(std::string_view kind, ReadyReport report);
  std::optional<ReadyReport> Find(std::string_view generation_id, std::string_view tenant_id,
                                  std::string_view staff_email) const;

 private:
  struct Slot {
    std::string latest;  // the generation last started
    std::optional<ReadyReport> held;
  };
  mutable std::mutex mu_;
  std::map<std::string, Slot, std::less<>> slots_;
};

// "PREFIX-<unix nanoseconds>".
std::string NewGenerationID(std::string_view prefix);

}  // namespace tolvia::application::report
