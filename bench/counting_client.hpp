#pragma once
// A store client that counts the requests passing through to the service, for
// the benchmarks' request figures.

#include <atomic>
#include <memory>
#include <nlohmann/json.hpp>

#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::bench {

using infrastructure::dynamodb::DynamoDBClient;
using infrastructure::dynamodb::Json;

// Counts the requests that pass through to the service.
class CountingClient final : public DynamoDBClient {
 public:
  explicit CountingClient(std::shared_ptr<DynamoDBClient> inner) : inner_(std::move(inner)) {}
  long Requests() const { return count_.load(); }
  void Reset() { count_ = 0; }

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
    return ((*inner_).*op)(c, r);
  }
  std::shared_ptr<DynamoDBClient> inner_;
  std::atomic<long> count_{0};
};

}  // namespace tolvia::bench
