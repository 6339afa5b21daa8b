#pragma once
// Writers of many items at once.
//
// BatchWriteItemsWithResult sends put requests in BatchWriteItem calls of at
// most 25, a few calls in flight at once, sends again what the service leaves
// unprocessed (4 attempts, pauses of 100, 200 and 400 ms) and answers for every
// input position whether it was written or why not. Its puts carry no
// condition. Safe for concurrent use when the client is.
//
// Both check every item's keys first: an item over the table's limits is not
// sent and fails alone with ErrKeyTooLong() (key_limits.hpp). A call whose
// answer was lost after it went out (the context ended, the connection broke),
// or that failed after an earlier send of it got no answer, has its items
// settled by the rule of read_back.hpp: those stored as sent are written, the
// others fail with the call's error, or say that their outcome is unknown (and
// are listed as unconfirmed) when the read-back fails too or when the call's
// context had ended, so that the service may still carry the call out.
//
// PutItemsConcurrently puts items one by one with a condition, chunk by chunk
// of 25, the puts of a chunk running at the same time; it serves writes that
// must never replace a stored item.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

inline constexpr int kBatchChunkSize = 25;
inline constexpr int kBatchAttempts = 4;
// Conditional puts in flight at once within one chunk.
inline constexpr int kConcurrentPuts = 8;
// BatchWriteItem calls in flight at once within one attempt.
inline constexpr int kConcurrentBatchWrites = 4;

struct BatchWriteResult {
  // Input positions in the order the service confirmed them (chunks of the first
  // attempt, then the second, ...; not sorted).
  std::vector<int> succeeded;
  // Input position -> the item's settled error, whose fate FateOf reads
  // (domain/repository/write_outcome.hpp): marked unknown when the call's
  // answer was lost and the read-back failed, or the call gave up waiting for
  // it and the item was not stored yet (the service may still carry it out);
  // not stored otherwise.
  std::map<int, base::Error> failed;
};

// `requests` are write requests in their put form ({"PutRequest": {"Item": ...}}).
// Never fails as a whole: every failure is the error of one item.
BatchWriteResult BatchWriteItemsWithResult(const base::Context& ctx, TableClient& client,
                                           const std::string& table_name,
                                           const std::vector<Json>& requests);

// One PutItem per item with `condition` (no names or values). Answers one error
// per input position, empty where the put succeeded. An item not sent because
// the context had ended carries the context's error.
std::vector<base::Error> PutItemsConcurrently(const base::Context& ctx, TableClient& client,
                                              const std::string& table_name,
                                              const std::vector<Json>& items,
                                              const std::string& condition);

// Runs `worker` on `count` threads at once, the caller's own included, and
// waits for them all. When no more threads can be started, the ones running
// share the work. `worker` takes its share of a common list and must not throw.
void RunWorkers(std::size_t count, const std::function<void()>& worker);

}  // namespace tolvia::infrastructure::dynamodb
