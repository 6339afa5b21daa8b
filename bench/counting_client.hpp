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
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/sqs/client.hpp"

namespace tolvia::bench {

using infrastructure::dynamodb::DynamoDBClient;
using infrastructure::dynamodb::Json;

class CountingClient final : public DynamoDBClient {
 public:
  explicit CountingClient(std::shared_ptr<DynamoDBClient> inner,
                          std::chrono::milliseconds round_trip = std::chrono::milliseconds(0))
      : inner_(std::move(inner)), round_trip_(round_trip) {}
  long Requests() const { return count_.load(); }
  long Reads() const { return reads_.load(); }
  // The most reads that were in flight at one time since the last Reset.
  long PeakReads() const { return peak_reads_.load(); }
  void Reset() {
    count_ = 0;
    reads_ = 0;
    peak_reads_ = 0;
  }
  void SetRoundTrip(std::chrono::milliseconds d) { round_trip_ = d; }
  void SetOneAtATime(bool on) { one_at_a_time_ = on; }

  base::Result<Json> BatchGetItem(const base::Context& c, const Json& r) override {
    return Read(&DynamoDBClient::BatchGetItem, c, r);
  }
  base::Result<Json> BatchWriteItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::BatchWriteItem, c, r);
  }
  base::Result<Json> DeleteItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::DeleteItem, c, r);
  }
  base::Result<Json> GetItem(const base::Context& c, const Json& r) override {
    return Read(&DynamoDBClient::GetItem, c, r);
  }
  base::Result<Json> PutItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::PutItem, c, r);
  }
  base::Result<Json> Query(const base::Context& c, const Json& r) override {
    return Read(&DynamoDBClient::Query, c, r);
  }
  base::Result<Json> TransactWriteItems(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::TransactWriteItems, c, r);
  }
  base::Result<Json> UpdateItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::UpdateItem, c, r);
  }

 private:
  using Op = base::Result<Json> (DynamoDBClient::*)(const base::Context&, const Json&);
  base::Result<Json> Pass(Op op, const base::Context& c, const Json& r, bool read = false) {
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
    auto answer = ((*inner_).*op)(c, r);
    if (read) --reads_in_flight_;
    return answer;
  }
  base::Result<Json> Read(Op op, const base::Context& c, const Json& r) { return Pass(op, c, r, true); }
  std::shared_ptr<DynamoDBClient> inner_;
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
