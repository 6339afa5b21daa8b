#pragma once
// A table client for benchmarks: counts the requests that pass through to the
// service and, when told, holds each one for a fixed round trip first (to see
// a road as it would run against a distant service, with its own concurrency).

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::bench {

using infrastructure::dynamodb::DynamoDBClient;
using infrastructure::dynamodb::Json;

class CountingClient final : public DynamoDBClient {
 public:
  explicit CountingClient(std::shared_ptr<DynamoDBClient> inner,
                          std::chrono::milliseconds round_trip = std::chrono::milliseconds(0))
      : inner_(std::move(inner)), round_trip_(round_trip) {}
  long Requests() const { return count_.load(); }
  void Reset() { count_ = 0; }
  void SetRoundTrip(std::chrono::milliseconds d) { round_trip_ = d; }

  base::Result<Json> BatchWriteItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::BatchWriteItem, c, r);
  }
  base::Result<Json> DeleteItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::DeleteItem, c, r);
  }
  base::Result<Json> GetItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::GetItem, c, r);
  }
  base::Result<Json> PutItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::PutItem, c, r);
  }
  base::Result<Json> Query(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::Query, c, r);
  }
  base::Result<Json> TransactWriteItems(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::TransactWriteItems, c, r);
  }
  base::Result<Json> UpdateItem(const base::Context& c, const Json& r) override {
    return Pass(&DynamoDBClient::UpdateItem, c, r);
  }

 private:
  using Op = base::Result<Json> (DynamoDBClient::*)(const base::Context&, const Json&);
  base::Result<Json> Pass(Op op, const base::Context& c, const Json& r) {
    ++count_;
    if (round_trip_.load().count() > 0) std::this_thread::sleep_for(round_trip_.load());
    return ((*inner_).*op)(c, r);
  }
  std::shared_ptr<DynamoDBClient> inner_;
  std::atomic<std::chrono::milliseconds> round_trip_;
  std::atomic<long> count_{0};
};

}  // namespace tolvia::bench
