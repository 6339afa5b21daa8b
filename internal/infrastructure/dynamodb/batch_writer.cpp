/*
 * Writes many items to one table, either as unconditional batches that are sent again while the
 * service leaves items unprocessed, or as single puts under a condition. Every item keeps its
 * input position from start to end, so threads may finish in any order and the result still tells
 * which input each outcome belongs to. The threads of one round share an atomic counter that hands
 * out work and a vector sized beforehand, in which each fills its own slots. RunWorkers joins them
 * before those slots are merged, and failed calls go through SettleWrites before their errors are
 * reported.
 */
#include "internal/infrastructure/dynamodb/batch_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>

#include "internal/cloud/http.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/read_back.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// index is the position in the caller's requests, which differs from the position in the pending
// list once an over-limit item is skipped or a retry shortens the list. request points into the
// caller's vector, so that vector must stay unchanged until the writer returns.
struct PendingItem {
  int index;
  const Json* request;
};

// The result refers into request, or to a static empty object when either level is absent, so it
// must not outlive request. Callers therefore need no check of their own for a request in another
// form.
const Json& PutItemOf(const Json& request) {
  static const Json kEmpty = Json::object();
  auto put = request.find("PutRequest");
  if (put == request.end()) return kEmpty;
  auto item = put->find("Item");
  return item == put->end() ? kEmpty : *item;
}

// The service hands back the refused requests themselves, not their positions, so items are
// matched by key. An answer without a list for this table counts as nothing left over, and the
// whole chunk is then taken as written.
std::unordered_set<std::string> UnprocessedKeys(const Json& answer, const std::string& table) {
  std::unordered_set<std::string> keys;
  auto unprocessed = answer.find("UnprocessedItems");
  if (unprocessed == answer.end() || !unprocessed->is_object()) return keys;
  auto list = unprocessed->find(table);
  if (list == unprocessed->end() || !list->is_array()) return keys;
  for (const Json& request : *list) keys.insert(ItemKey(PutItemOf(request)));
  return keys;
}

// What one attempt did to one pending item.
struct ItemOutcome {
  enum class State { kWritten, kUnprocessed, kFailed };
  State state = State::kFailed;
  base::Error error;  // kFailed: the settled error
};

// Sends pending[start, end) in one BatchWriteItem call and records each item's
// outcome at its position in `out`. A failed call whose items may have been
// written has them settled (read_back.hpp). Never throws.
void SendChunk(const base::Context& ctx, TableClient& client, const std::string& table_name,
               const std::vector<PendingItem>& pending, std::size_t start, std::size_t end,
               std::vector<ItemOutcome>& out) {
  auto fail_all = [&](const base::Error& err) {
    for (std::size_t i = start; i < end; ++i) out[i] = {ItemOutcome::State::kFailed, err};
  };
  // This runs on worker threads, where an escaping exception would call std::terminate. It becomes
  // the error of every item in the chunk instead.
  try {
    Json chunk = Json::array();
    for (std::size_t i = start; i < end; ++i) chunk.push_back(*pending[i].request);
    Json request = {{"RequestItems", {{table_name, std::move(chunk)}}}};
    auto answer = client.BatchWriteItem(ctx, request);
    if (!answer) {
      std::vector<Write> writes;
      writes.reserve(end - start);
      // The call failed as a whole, so each item starts with a copy of the same error. Slot k of
      // writes belongs to pending[start + k]: in a chunk that starts at 25, item 27 has slot 2.
      for (std::size_t i = start; i < end; ++i) {
        writes.push_back({{LeavesItem(PutItemOf(*pending[i].request))}, answer.error()});
      }
      SettleWrites(ctx, client, table_name, writes);
      // An error that is empty after settling means the item counts as written although the call
      // failed.
      for (std::size_t i = start; i < end; ++i) {
        base::Error& settled = writes[i - start].error;
        out[i] = settled ? ItemOutcome{ItemOutcome::State::kFailed, std::move(settled)}
                         : ItemOutcome{ItemOutcome::State::kWritten, {}};
      }
      return;
    }
    auto unprocessed = UnprocessedKeys(*answer, table_name);
    for (std::size_t i = start; i < end; ++i) {
      const bool again = !unprocessed.empty() && unprocessed.count(ItemKey(PutItemOf(*pending[i].request))) > 0;
      out[i] = {again ? ItemOutcome::State::kUnprocessed : ItemOutcome::State::kWritten, {}};
    }
  } catch (const std::exception& e) {
    fail_all(base::Error::New(std::string("batch write failed: ") + e.what()));
  }
}

}  // namespace

BatchWriteResult BatchWriteItemsWithResult(const base::Context& ctx, TableClient& client,
                                           const std::string& table_name,
                                           const std::vector<Json>& requests) {
  using std::chrono::milliseconds;
  // One pause fits between each two attempts, so this needs at least kBatchAttempts - 1 entries;
  // raising the attempts alone would read past its end.
  static constexpr milliseconds kPauses[] = {milliseconds(100), milliseconds(200),
                                             milliseconds(400)};
  BatchWriteResult result;
  if (requests.empty()) return result;

  std::vector<PendingItem> pending;
  pending.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // A key over the table's limits would make the service refuse its whole chunk.
    if (base::Error over = CheckKeyLimits(PutItemOf(requests[i]))) {
      result.failed[static_cast<int>(i)] = over;
      continue;
    }
    pending.push_back({static_cast<int>(i), &requests[i]});
  }
  if (pending.empty()) return result;

  for (int attempt = 1; attempt <= kBatchAttempts; ++attempt) {
    // The chunks of one attempt go a few at once; each item's outcome is kept
    // at its position, so that they are merged in input order, whichever
    // chunk answered first.
    const std::size_t chunks = (pending.size() + kBatchChunkSize - 1) / kBatchChunkSize;
    // Sized before the threads start, so that they write to separate elements and nothing is
    // reallocated under them. With 26 pending items the count of chunks is (26 + 24) / 25 = 2, the
    // second holding one item.
    std::vector<ItemOutcome> outcomes(pending.size());
    std::atomic<std::size_t> next_chunk{0};
    auto worker = [&] {
      // fetch_add gives each chunk number to one worker. The counter ends above chunks, because
      // each worker takes one number too many before it stops.
      for (std::size_t c = next_chunk.fetch_add(1); c < chunks; c = next_chunk.fetch_add(1)) {
        const std::size_t start = c * kBatchChunkSize;
        const std::size_t end = std::min(pending.size(), start + kBatchChunkSize);
        SendChunk(ctx, client, table_name, pending, start, end, outcomes);
      }
    };
    RunWorkers(std::min<std::size_t>(kConcurrentBatchWrites, chunks), worker);

    // Unprocessed items alone go on to the next attempt; a failed one is final here. Going through
    // the list by position keeps both the successes and the next attempt in input order.
    std::vector<PendingItem> next;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const ItemOutcome& outcome = outcomes[i];
      switch (outcome.state) {
        case ItemOutcome::State::kWritten:
          result.succeeded.push_back(pending[i].index);
          break;
        case ItemOutcome::State::kUnprocessed:
          next.push_back(pending[i]);
          break;
        case ItemOutcome::State::kFailed:
          result.failed[pending[i].index] = outcome.error;
          break;
      }
    }
    pending = std::move(next);
    if (pending.empty()) return result;
    if (attempt < kBatchAttempts) {
      // Attempt 1 is followed by kPauses[0] and attempt 3 by kPauses[2]; the last attempt has no
      // pause after it. When the context ends during the wait, the items still pending fail with
      // its error and are not sent again.
      if (base::Error ended = ctx.Wait(kPauses[attempt - 1])) {
        for (const PendingItem& item : pending) result.failed[item.index] = ended;
        return result;
      }
    }
  }
  const base::Error unprocessed = base::Error::New(fmt::format("unprocessed after {} retries", kBatchAttempts - 1));
  for (const PendingItem& item : pending) result.failed[item.index] = unprocessed;
  return result;
}

std::vector<base::Error> PutItemsConcurrently(const base::Context& ctx, TableClient& client,
                                              const std::string& table_name,
                                              const std::vector<Json>& items,
                                              const std::string& condition) {
  // One slot per input, filled by whichever thread takes that index. The vector must not change
  // size while threads run.
  std::vector<Write> writes(items.size());
  auto put_one = [&](std::size_t i) {
    // Set before the early returns, so that items that are not sent also reach SettleWrites with a
    // description of what they would have left.
    writes[i].leaves.push_back(LeavesItem(items[i]));
    if (base::Error ended = ctx.Err()) {
      writes[i].error = cloud::MarkUnsent(ended);
      return;
    }
    if (base::Error over = CheckKeyLimits(items[i])) {
      writes[i].error = over;
      return;
    }
    try {
      Json request = {
          {"TableName", table_name}, {"Item", items[i]}, {"ConditionExpression", condition}};
      writes[i].error = base::ErrorOf(client.PutItem(ctx, request));
    } catch (const std::exception& e) {
      writes[i].error = base::Error::New(std::string("put failed: ") + e.what());
    }
  };
  for (std::size_t start = 0; start < items.size(); start += kBatchChunkSize) {
    std::size_t end = std::min(items.size(), start + kBatchChunkSize);
    // Counts from the chunk's first index. Thirty items make the ranges [0, 25) and [25, 30), and
    // the second range gets min(8, 5) = 5 workers.
    std::atomic<std::size_t> next{start};
    auto worker = [&] {
      for (std::size_t i = next.fetch_add(1); i < end; i = next.fetch_add(1)) put_one(i);
    };
    RunWorkers(std::min<std::size_t>(kConcurrentPuts, end - start), worker);
    // The chunk's puts whose outcome needs a read-back are read back together.
    SettleWrites(ctx, client, table_name, std::span<Write>(writes).subspan(start, end - start));
  }  // each chunk's threads are joined before the next chunk starts
  std::vector<base::Error> errors;
  errors.reserve(items.size());
  for (Write& write : writes) errors.push_back(std::move(write.error));
  return errors;
}

void RunWorkers(std::size_t count, const std::function<void()>& worker) {
  // A jthread joins in its destructor, so leaving this function waits for every started thread.
  // That is why workers may hold references to the caller's locals.
  std::vector<std::jthread> threads;
  if (count > 1) threads.reserve(count - 1);
  // Starts at 1 because the caller's thread is the first worker. A count of 0 therefore still runs
  // worker once.
  for (std::size_t w = 1; w < count; ++w) {
    try {
      // The thread gets its own copy of the function object; lambdas that capture by reference
      // still share one counter through their copies.
      threads.emplace_back(worker);
    } catch (const std::exception&) {
      break;  // no more threads: the ones running and this one share the rest
    }
  }
  worker();  // the caller's thread takes its share too
}

}  // namespace tolvia::infrastructure::dynamodb
