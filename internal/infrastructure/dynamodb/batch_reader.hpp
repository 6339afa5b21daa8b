#pragma once
// Reading many items by key in few requests.
//
// BatchGetItems asks for the keys in BatchGetItem requests of at most 100
// keys, a few requests in flight at once, and asks again, after the cloud
// client's back-off, for the keys that the service leaves unprocessed. Reads
// are eventually consistent, like every read of the store.
//
//   std::vector<KeyRead> got = BatchGetItems(ctx, client, table, {TableKey(pk, sk), ...});
//   // got[i].error: the failure that kept key i from being read;
//   // got[i].item: its item, or nullopt when none is stored.

#include <nlohmann/json.hpp>  // KeyRead holds items by value; only this folder includes this header
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"

namespace tolvia::infrastructure::dynamodb {

// The service's limit of keys in one BatchGetItem.
inline constexpr int kBatchGetKeys = 100;
// Requests in flight at once within one call.
inline constexpr int kConcurrentBatchGets = 4;
// Requests for one set of keys, the first included, before what is still
// unprocessed fails.
inline constexpr int kBatchGetAttempts = 4;

struct KeyRead {
  base::Error error;         // set when the key could not be read
  std::optional<Json> item;  // nullopt: no such item
};

// One answer per input key ({"PK": {"S": ..}, "SK": {"S": ..}}), in input
// order; a key given twice is read once and answered twice. A failed request
// fails exactly its keys with the service's error (the context's own error
// once it has ended); keys still unprocessed after the last attempt fail with
// "unprocessed after 3 retries". A key over the table's limits is not sent and
// fails alone with ErrKeyTooLong(). `consistent` asks for strongly consistent
// reads (a write's read-back must see it).
std::vector<KeyRead> BatchGetItems(const base::Context& ctx, TableClient& client,
                                   const std::string& table_name, const std::vector<Json>& keys,
                                   bool consistent = false);

// BatchGetItems, each item found decoded by `decode` (item -> Result<T>): one
// (error, value) per key, in order; a failed read comes wrapped in
// `failure_prefix`, a failed decode is the reader's own error.
template <class T, class Reader>
std::vector<std::pair<base::Error, std::optional<T>>> FindEach(const base::Context& ctx, TableClient& client,
                                                               const std::string& table_name,
                                                               const std::vector<Json>& keys, Reader decode,
                                                               std::string_view failure_prefix) {
  std::vector<KeyRead> reads = BatchGetItems(ctx, client, table_name, keys);
  std::vector<std::pair<base::Error, std::optional<T>>> out(reads.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    if (reads[i].error) {
      // A key over the limits is the request's own fault, not the store's: it
      // keeps its text for the user.
      out[i].first = IsKeyTooLong(reads[i].error) ? reads[i].error : base::Wrap(reads[i].error, failure_prefix);
    } else if (reads[i].item) {
      auto value = decode(*reads[i].item);
      if (value) {
        out[i].second = std::move(*value);
      } else {
        out[i].first = value.error();
      }
    }
  }
  return out;
}

}  // namespace tolvia::infrastructure::dynamodb
