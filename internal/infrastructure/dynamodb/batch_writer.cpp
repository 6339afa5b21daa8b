#include "internal/infrastructure/dynamodb/batch_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_set>

#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/read_back.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

struct PendingItem {
  int index;
  const Json* request;
};

const Json& PutItemOf(const Json& request) {
  static const Json kEmpty = Json::object();
  auto put = request.find("PutRequest");
  if (put == request.end()) return kEmpty;
  auto item = put->find("Item");
  return item == put->end() ? kEmpty : *item;
}

std::unordered_set<std::string> UnprocessedKeys(const Json& answer, const std::string& table) {
  std::unordered_set<std::string> keys;
  auto unprocessed = answer.find("UnprocessedItems");
  if (unprocessed == answer.end() || !unprocessed->is_object()) return keys;
  auto list = unprocessed->find(table);
  if (list == unprocessed->end() || !list->is_array()) return keys;
  for (const Json& request : *list) keys.insert(ItemKey(PutItemOf(request)));
  return keys;
}

// What one BatchWriteItem call did to its chunk: the call's error text, or
// which of its items the service left unprocessed, or (a call whose answer
// was lost, read back) the failure of each item not stored.
struct ChunkOutcome {
  bool failed = false;
  std::string error;
  std::vector<bool> unprocessed;
  std::vector<std::string> item_errors;  // empty, or one per item ("" where stored)
  std::vector<bool> item_unknown;        // with item_errors: the failures whose outcome is unknown
};

// The chunk's items settled (read_back.hpp) after its call failed in a way
// that leaves their outcome to a read-back.
void ReadBackChunk(const base::Context& ctx, DynamoDBClient& client, const std::string& table_name,
                   const std::vector<PendingItem>& pending, std::size_t start, std::size_t end,
                   const base::Error& err, ChunkOutcome& out) {
  std::vector<SentWrite> writes;
  writes.reserve(end - start);
  for (std::size_t i = start; i < end; ++i) {
    writes.push_back({err, /*sent_live=*/true, {LeavesItem(PutItemOf(*pending[i].request))}});
  }
  std::vector<Settled> settled = SettleWrites(ctx, client, table_name, writes);
  out.failed = false;
  out.unprocessed.assign(end - start, false);
  out.item_errors.assign(end - start, "");
  out.item_unknown.assign(end - start, false);
  // A call that gave up waiting (its context ended) may still be carried out:
  // an item not stored yet is not known to stay so.
  const bool abandoned = ctx.Done();
  for (std::size_t k = 0; k < settled.size(); ++k) {
    if (settled[k].fate == WriteFate::kStored) continue;
    const bool unsettled = abandoned && settled[k].fate == WriteFate::kNotStored;
    out.item_errors[k] = unsettled ? OutcomeUnsettled(err).Text() : settled[k].error.Text();
    out.item_unknown[k] = unsettled || settled[k].fate == WriteFate::kUnknown;
  }
}

// Sends pending[start, end) in one BatchWriteItem call. Never throws.
ChunkOutcome SendChunk(const base::Context& ctx, DynamoDBClient& client, const std::string& table_name,
                       const std::vector<PendingItem>& pending, std::size_t start, std::size_t end) {
  ChunkOutcome out;
  try {
    Json chunk = Json::array();
    for (std::size_t i = start; i < end; ++i) chunk.push_back(*pending[i].request);
    Json request = {{"RequestItems", {{table_name, std::move(chunk)}}}};
    const bool sent_live = !ctx.Done();
    auto answer = client.BatchWriteItem(ctx, request);
    if (!answer) {
      out.failed = true;
      out.error = answer.error().Text();
      if (NeedsReadBack(answer.error(), sent_live)) {
        ReadBackChunk(ctx, client, table_name, pending, start, end, answer.error(), out);
      }
      return out;
    }
    auto unprocessed = UnprocessedKeys(*answer, table_name);
    out.unprocessed.resize(end - start, false);
    if (unprocessed.empty()) return out;
    for (std::size_t i = start; i < end; ++i) {
      out.unprocessed[i - start] = unprocessed.count(ItemKey(PutItemOf(*pending[i].request))) > 0;
    }
  } catch (const std::exception& e) {
    out.failed = true;
    out.error = std::string("batch write failed: ") + e.what();
  }
  return out;
}

}  // namespace

BatchWriteResult BatchWriteItemsWithResult(const base::Context& ctx, DynamoDBClient& client,
                                           const std::string& table_name,
                                           const std::vector<Json>& requests) {
  using std::chrono::milliseconds;
  static constexpr milliseconds kPauses[] = {milliseconds(100), milliseconds(200),
                                             milliseconds(400)};
  BatchWriteResult result;
  if (requests.empty()) return result;

  std::vector<PendingItem> pending;
  pending.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // A key over the table's limits would make the service refuse its whole chunk.
    if (base::Error over = CheckKeyLimits(PutItemOf(requests[i]))) {
      result.failed[static_cast<int>(i)] = over.Text();
      continue;
    }
    pending.push_back({static_cast<int>(i), &requests[i]});
  }
  if (pending.empty()) return result;

  for (int attempt = 1; attempt <= kBatchAttempts; ++attempt) {
    // The chunks of one attempt go a few at once; each keeps its own outcome so
    // that they are merged in chunk order, whichever answered first.
    const std::size_t chunks = (pending.size() + kBatchChunkSize - 1) / kBatchChunkSize;
    std::vector<ChunkOutcome> outcomes(chunks);
    std::atomic<std::size_t> next_chunk{0};
    auto worker = [&] {
      for (std::size_t c = next_chunk.fetch_add(1); c < chunks; c = next_chunk.fetch_add(1)) {
        const std::size_t start = c * kBatchChunkSize;
        const std::size_t end = std::min(pending.size(), start + kBatchChunkSize);
        outcomes[c] = SendChunk(ctx, client, table_name, pending, start, end);
      }
    };
    RunWorkers(std::min<std::size_t>(kConcurrentBatchWrites, chunks), worker);

    std::vector<PendingItem> next;
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t start = c * kBatchChunkSize;
      const std::size_t end = std::min(pending.size(), start + kBatchChunkSize);
      for (std::size_t i = start; i < end; ++i) {
        if (outcomes[c].failed) {
          result.failed[pending[i].index] = outcomes[c].error;
        } else if (!outcomes[c].item_errors.empty() && !outcomes[c].item_errors[i - start].empty()) {
          result.failed[pending[i].index] = outcomes[c].item_errors[i - start];
          if (outcomes[c].item_unknown[i - start]) result.unconfirmed.insert(pending[i].index);
        } else if (outcomes[c].unprocessed[i - start]) {
          next.push_back(pending[i]);
        } else {
          result.succeeded.push_back(pending[i].index);
        }
      }
    }
    pending = std::move(next);
    if (pending.empty()) return result;
    if (attempt < kBatchAttempts) {
      if (base::Error ended = ctx.Wait(kPauses[attempt - 1])) {
        for (const PendingItem& item : pending) result.failed[item.index] = ended.Text();
        return result;
      }
    }
  }
  std::string text = fmt::format("unprocessed after {} retries", kBatchAttempts - 1);
  for (const PendingItem& item : pending) result.failed[item.index] = text;
  return result;
}

std::vector<base::Error> PutItemsConcurrently(const base::Context& ctx, DynamoDBClient& client,
                                              const std::string& table_name,
                                              const std::vector<Json>& items,
                                              const std::string& condition) {
  std::vector<base::Error> errors(items.size());
  std::vector<char> sent_live(items.size(), 0);
  auto put_one = [&](std::size_t i) {
    if (base::Error ended = ctx.Err()) {
      errors[i] = ended;
      return;
    }
    if (base::Error over = CheckKeyLimits(items[i])) {
      errors[i] = over;
      return;
    }
    try {
      Json request = {
          {"TableName", table_name}, {"Item", items[i]}, {"ConditionExpression", condition}};
      sent_live[i] = 1;
      auto answer = client.PutItem(ctx, request);
      if (!answer) errors[i] = answer.error();
    } catch (const std::exception& e) {
      errors[i] = base::Error::New(std::string("put failed: ") + e.what());
    }
  };
  for (std::size_t start = 0; start < items.size(); start += kBatchChunkSize) {
    std::size_t end = std::min(items.size(), start + kBatchChunkSize);
    std::atomic<std::size_t> next{start};
    auto worker = [&] {
      for (std::size_t i = next.fetch_add(1); i < end; i = next.fetch_add(1)) put_one(i);
    };
    RunWorkers(std::min<std::size_t>(kConcurrentPuts, end - start), worker);
    // The puts whose outcome needs a read-back are read back together.
    std::vector<SentWrite> writes;
    writes.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) {
      writes.push_back({errors[i], sent_live[i] != 0, {LeavesItem(items[i])}});
    }
    std::vector<Settled> settled = SettleWrites(ctx, client, table_name, writes);
    for (std::size_t i = start; i < end; ++i) errors[i] = settled[i - start].error;
  }  // each chunk's threads are joined before the next chunk starts
  return errors;
}

void RunWorkers(std::size_t count, const std::function<void()>& worker) {
  std::vector<std::jthread> threads;
  if (count > 1) threads.reserve(count - 1);
  for (std::size_t w = 1; w < count; ++w) {
    try {
      threads.emplace_back(worker);
    } catch (const std::exception&) {
      break;  // no more threads: the ones running and this one share the rest
    }
  }
  worker();  // the caller's thread takes its share too
}

}  // namespace tolvia::infrastructure::dynamodb
