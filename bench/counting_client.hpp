#pragma once
// A table client for benchmarks: counts the requests that pass through to the
// service (and the reads among them, with the most in flight at once) and, when
// told, holds each one for a fixed round trip first (to see a road as it would
// run against a distant service, with its own concurrency) or lets only one
// through at a time (to see the road without its concurrency).
//
// CountingQueue does the same for the e-mail queue: it counts the send
// requests and the messages they carry, holding each request for the round
// trip first.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/sqs/client.hpp"

namespace tolvia::bench {

using infrastructure::dynamodb::TableClient;
using infrastructure::dynamodb::Json;

class CountingClient final : public infrastructure::dynamodb::ForwardingClient {
 public:
  explicit CountingClient(std::shared_ptr<TableClient> inner,
                          std::chrono::milliseconds round_trip = std::chrono::milliseconds(0))
      : ForwardingClient(std::move(inner)), round_trip_(round_trip) {}
  long Requests() const { return count_.load(); }
  long Reads() const { return reads_.load(); }
  // The most reads that were in flight at one time since the last Reset.
  long PeakReads() const { return peak_reads_.load(); }
  void Reset() {
    count_ = 0;
    reads_ = 0;
    peak_reads_ = 0;
    std::lock_guard lock(figures_mu_);
    figures_.clear();
  }
  // Per operation since the last Reset: its requests, the time they took one
  // by one (summed, the round trip included) and the span from the first one's
  // start to the last one's end.
  struct OpFigures {
    long requests = 0;
    double seconds = 0;
    std::chrono::steady_clock::time_point first_start, last_end;
    double Span() const { return std::chrono::duration<double>(last_end - first_start).count(); }
  };
  std::map<std::string, OpFigures> Figures() {
    std::lock_guard lock(figures_mu_);
    return figures_;
  }
  void SetRoundTrip(std::chrono::milliseconds d) { round_trip_ = d; }
  void SetOneAtATime(bool on) { one_at_a_time_ = on; }

 protected:
  base::Result<Json> Forward(const char* name, Operation op, const base::Context& c, const Json& r) override {
    const bool read = op == &TableClient::BatchGetItem || op == &TableClient::GetItem ||
                      op == &TableClient::Query;
    const auto started = std::chrono::steady_clock::now();
    ++count_;
    if (read) ++reads_;
    std::unique_lock one(one_, std::defer_lock);
    if (one_at_a_time_) one.lock();
    if (read) {
      const long now = ++reads_in_flight_;
      for (long seen = peak_reads_.load(); now > seen && !peak_reads_.compare_exchange_weak(seen, now);) {
      }
    }
    if (round_trip_.load().count() > 0) std::this_thread::sleep_for(round_trip_.load());
    auto answer = ForwardingClient::Forward(name, op, c, r);
    if (read) --reads_in_flight_;
    const auto ended = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(figures_mu_);
      OpFigures& f = figures_[name];
      if (f.requests == 0 || started < f.first_start) f.first_start = started;
      if (f.requests == 0 || ended > f.last_end) f.last_end = ended;
      ++f.requests;
      f.seconds += std::chrono::duration<double>(ended - started).count();
    }
    return answer;
  }

 private:
  std::mutex figures_mu_;
  std::map<std::string, OpFigures> figures_;
  std::atomic<std::chrono::milliseconds> round_trip_;
  std::atomic<bool> one_at_a_time_{false};
  std::mutex one_;
  std::atomic<long> count_{0};
  std::atomic<long> reads_{0};
  std::atomic<long> reads_in_flight_{0};
  std::atomic<long> peak_reads_{0};
};

class CountingQueue final : public infrastructure::sqs::SQSAPI {
 public:
  explicit CountingQueue(std::shared_ptr<infrastructure::sqs::SQSAPI> inner,
                         std::chrono::milliseconds round_trip = std::chrono::milliseconds(0))
      : inner_(std::move(inner)), round_trip_(round_trip) {}
  long Requests() const { return requests_.load(); }
  long Messages() const { return messages_.load(); }
  void Reset() {
    requests_ = 0;
    messages_ = 0;
  }
  void SetRoundTrip(std::chrono::milliseconds d) { round_trip_ = d; }

  base::Status SendMessage(const base::Context& ctx, const infrastructure::sqs::SendMessageInput& input) override {
    Hold();
    auto sent = inner_->SendMessage(ctx, input);
    if (sent) ++messages_;
    return sent;
  }
  base::Result<infrastructure::sqs::SendMessageBatchOutput> SendMessageBatch(
      const base::Context& ctx, const infrastructure::sqs::SendMessageBatchInput& input) override {
    Hold();
    auto sent = inner_->SendMessageBatch(ctx, input);
    if (sent) messages_ += static_cast<long>(sent->SuccessfulIds.size());
    return sent;
  }

 private:
  void Hold() {
    ++requests_;
    if (round_trip_.load().count() > 0) std::this_thread::sleep_for(round_trip_.load());
  }
  std::shared_ptr<infrastructure::sqs::SQSAPI> inner_;
  std::atomic<std::chrono::milliseconds> round_trip_;
  std::atomic<long> requests_{0};
  std::atomic<long> messages_{0};
};

}  // namespace tolvia::bench
