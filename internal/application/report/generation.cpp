/*
 * Checks report requests, runs report tasks on background threads and holds finished reports for
 * later lookup. Start creates a queue and a 60-second context, then launches a thread whose task
 * sends events through a GenerationSink into that queue until it is closed. An event that cannot
 * be delivered becomes a Dropped exception, which unwinds the task. ReadyReports works apart from
 * the runner: Started must be called for a generation before Ready, or its report is not kept.
 */
#include "internal/application/report/generation.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <fmt/format.h>

#include "internal/base/log.hpp"

namespace tolvia::application::report {

namespace {
// Each refusal names the request field it is about (an end before the start:
// the end).
template <class In>
base::Error ValidatePeriod(const In& in) {
  auto fail = [](const char* field, const char* text) { return base::Error::New(base::Invalid(field), text); };
  if (in.start_month < 1 || in.start_month > 12) return fail("startMonth", "el mes de inicio debe estar entre 1 y 12");
  if (in.end_month < 1 || in.end_month > 12) return fail("endMonth", "el mes final debe estar entre 1 y 12");
  if (in.start_year < 2000 || in.start_year > 2100) return fail("startYear", "el año de inicio está fuera de rango");
  if (in.end_year < 2000 || in.end_year > 2100) return fail("endYear", "el año final está fuera de rango");
  // Months are compared only within one year, so 2025-11 to 2026-02 passes. 2026-01 to 2025-12 is
  // refused on endYear, 2025-06 to 2025-05 on endMonth, and equal months pass as a one-month
  // period.
  if (in.end_year < in.start_year || (in.end_year == in.start_year && in.end_month < in.start_month)) {
    return fail(in.end_year < in.start_year ? "endYear" : "endMonth",
                "la fecha de inicio debe ser anterior a la fecha final");
  }
  return {};
}
}  // namespace

base::Error Validate(const AccountStatementInput& in) {
  if (in.tenant_id.empty()) return base::Error::New("identificador de inquilino requerido");
  if (in.house_id.empty()) return base::Error::New(base::Invalid("houseId"), "identificador de residencia requerido");
  return ValidatePeriod(in);
}

base::Error Validate(const DelinquencyReportInput& in) {
  if (in.tenant_id.empty()) return base::Error::New("identificador de inquilino requerido");
  return ValidatePeriod(in);
}

std::string PeriodKey(std::int64_t year, std::int64_t month) { return fmt::format("{}-{:02}", year, month); }

std::int64_t MonthsInPeriod(std::int64_t start_month, std::int64_t start_year, std::int64_t end_month,
                            std::int64_t end_year) {
  // The + 1 counts the starting month itself: November 2025 to February 2026 gives 12 * 1 + 2 - 11
  // + 1 = 4.
  return 12 * (end_year - start_year) + end_month - start_month + 1;
}

void ReadyReports::Started(std::string_view kind, std::string_view generation_id) {
  std::lock_guard lock(mu_);
  Slot& slot = slots_[std::string(kind)];
  slot.latest = std::string(generation_id);
  slot.held.reset();
}

void ReadyReports::Ready(std::string_view kind, ReadyReport report) {
  std::lock_guard lock(mu_);
  auto it = slots_.find(kind);
  // A generation overtaken by a newer Started is dropped silently, so a slow old task cannot
  // replace the current one.
  if (it == slots_.end() || it->second.latest != report.generation_id) return;
  it->second.held = std::move(report);
}

std::optional<ReadyReport> ReadyReports::Find(std::string_view generation_id, std::string_view tenant_id,
                                              std::string_view staff_email) const {
  std::lock_guard lock(mu_);
  for (const auto& [kind, slot] : slots_) {
    if (slot.held && slot.held->generation_id == generation_id) {
      // A mismatch gives the same empty answer as an unknown identifier, so the caller cannot tell
      // the two apart.
      if (slot.held->tenant_id != tenant_id || slot.held->staff_email != staff_email) return std::nullopt;
      return slot.held;
    }
  }
  return std::nullopt;
}

std::string NewGenerationID(std::string_view prefix) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return fmt::format("{}-{}", prefix, ns);
}

void GenerationSink::Send(GenerationEvent event) {
  // Trying without the context first lets an event through even after cancellation while there is
  // room, so a task can still report its final error.
  if (queue_->TrySend(event)) return;
  if (!queue_->Send(ctx_, std::move(event))) throw Dropped{};
}

GenerationRunner::~GenerationRunner() {
  std::lock_guard lock(mu_);
  // All contexts are cancelled before the first join, so the threads wind down together instead of
  // one after another.
  for (auto& r : running_) r.cancel();
  running_.clear();  // joins
}

Generation GenerationRunner::Start(const base::Context& ctx, std::string id, std::string_view prefix,
                                   std::string fault_log, Task task) {
  if (id.empty()) id = NewGenerationID(prefix);
  auto queue = std::make_shared<EventQueue>(kEventQueueSize);
  auto [gen_ctx, cancel] = base::WithTimeout(ctx, std::chrono::seconds(60));
  auto done = std::make_shared<std::atomic<bool>>(false);

  std::lock_guard lock(mu_);
  std::erase_if(running_, [](const Running& r) { return r.done->load(); });  // joins finished threads
  running_.push_back({done, cancel,
                      std::jthread([queue, gen_ctx, id, fault_log = std::move(fault_log), task = std::move(task),
                                    done] {
                        GenerationSink sink(queue, gen_ctx, id);
                        auto fault = [&](const std::string& what) {
                          base::log::Default()->Error(fault_log, {{"panic", what}, {"genID", id}});
                          // Fail itself throws Dropped when the queue is full and the context has
                          // ended; an exception leaving the thread function would terminate the
                          // process.
                          try {
                            sink.Fail("error interno: " + what);
                          } catch (...) {
                          }
                        };
                        try {
                          sink.Send(MakeEvent(id, 0, kStatusStarted));
                          task(sink);
                        } catch (const GenerationSink::Dropped&) {
                        } catch (const std::exception& e) {
                          fault(e.what());
                        } catch (...) {
                          fault("unknown fault");
                        }
                        // The close tells a draining reader to stop, so it follows the outcome.
                        // The flag is set last, so that a later Start joins this thread without a
                        // real wait.
                        queue->Close();
                        done->store(true);
                      })});
  return {queue, cancel};
}

}  // namespace tolvia::application::report
