/*
 * Reads many items by key and answers each input position in order. BatchGetItems folds repeated
 * keys together, sets aside the keys over the limits and cuts the rest into chunks, which a few
 * workers take from a shared counter. Each ReadChunk call writes only its own keys' slots of the
 * shared result vector, so the workers need no lock. The slots are spread back over the input
 * positions at the end.
 */
#include "internal/infrastructure/dynamodb/batch_reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "internal/cloud/config.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// The items found and the keys left unprocessed by one answer, for `table`.
void ReadAnswer(const Json& answer, const std::string& table,
                std::unordered_map<std::string, Json>& found, std::vector<Json>& unprocessed) {
  // A part that is absent or of another shape counts as empty, so a key named in neither part ends
  // as not found rather than failed.
  if (auto responses = answer.find("Responses"); responses != answer.end() && responses->is_object()) {
    if (auto items = responses->find(table); items != responses->end() && items->is_array()) {
      // Items do not come back in the order asked, so each is filed under its key text for
      // matching.
      for (const Json& item : *items) found.insert_or_assign(ItemKey(item), item);
    }
  }
  if (auto left = answer.find("UnprocessedKeys"); left != answer.end() && left->is_object()) {
    if (auto entry = left->find(table); entry != left->end() && entry->is_object()) {
      if (auto ks = entry->find("Keys"); ks != entry->end() && ks->is_array()) {
        for (const Json& k : *ks) unprocessed.push_back(k);
      }
    }
  }
}

// Reads one chunk of distinct keys; fills the answers of its positions.
void ReadChunk(const base::Context& ctx, TableClient& client, const std::string& table,
               const std::vector<Json>& distinct, const std::vector<std::size_t>& chunk, bool consistent,
               std::vector<KeyRead>& out) {
  const cloud::RetryPolicy policy;
  std::unordered_map<std::string, std::size_t> position;  // key text -> distinct position
  std::vector<Json> pending;
  pending.reserve(chunk.size());
  for (std::size_t d : chunk) {
    position.emplace(ItemKey(distinct[d]), d);
    pending.push_back(distinct[d]);
  }
  // Only the keys still pending fail; those read in an earlier round keep their items.
  auto fail_pending = [&](const base::Error& err) {
    for (const Json& k : pending) out[position.at(ItemKey(k))].error = err;
  };
  for (int attempt = 0;; ++attempt) {
    // Checked before each request, the first included, so an ended context sends nothing more.
    if (base::Error ended = ctx.Err()) return fail_pending(ended);
    Json entry = {{"Keys", pending}};
    if (consistent) entry["ConsistentRead"] = true;
    Json request = {{"RequestItems", {{table, std::move(entry)}}}};
    auto answer = client.BatchGetItem(ctx, request);
    // When the context has ended, its own error wins over whatever the client reported for the
    // broken call.
    if (!answer) return fail_pending(ctx.Err() ? ctx.Err() : answer.error());
    std::unordered_map<std::string, Json> found;
    std::vector<Json> unprocessed;
    ReadAnswer(*answer, table, found, unprocessed);
    for (auto& [key, item] : found) {
      if (auto it = position.find(key); it != position.end()) out[it->second].item = std::move(item);
    }
    pending = std::move(unprocessed);
    if (pending.empty()) return;
    // attempt starts at 0, so with a limit of 4 this holds at attempt 3, after the fourth request,
    // and the text says 3 retries.
    if (attempt + 1 >= kBatchGetAttempts) {
      return fail_pending(base::Error::New(fmt::format("unprocessed after {} retries", kBatchGetAttempts - 1)));
    }
    if (base::Error ended = ctx.Wait(cloud::RetryDelay(policy, attempt))) return fail_pending(ended);
  }
}

}  // namespace

std::vector<KeyRead> BatchGetItems(const base::Context& ctx, TableClient& client,
                                   const std::string& table_name, const std::vector<Json>& keys,
                                   bool consistent) {
  // The service refuses a request that names a key twice: each key is asked once.
  std::vector<Json> distinct;
  std::vector<std::size_t> distinct_of(keys.size());
  // Maps a key's text to its place in distinct: keys A, B, A give distinct {A, B} and distinct_of
  // {0, 1, 0}.
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto [it, inserted] = seen.emplace(ItemKey(keys[i]), distinct.size());
    if (inserted) distinct.push_back(keys[i]);
    distinct_of[i] = it->second;
  }
  // Sized once and not resized afterwards, so the workers can write different elements at the same
  // time.
  std::vector<KeyRead> reads(distinct.size());
  // A key over the table's limits would make the service refuse its whole
  // request: it is answered with its own failure and never sent.
  std::vector<std::size_t> sendable;
  sendable.reserve(distinct.size());
  for (std::size_t d = 0; d < distinct.size(); ++d) {
    if (base::Error over = CheckKeyLimits(distinct[d])) {
      reads[d].error = over;
    } else {
      sendable.push_back(d);
    }
  }
  std::vector<std::vector<std::size_t>> chunks;
  // 250 sendable keys give chunks starting at 0, 100 and 200, the last one with 50 keys.
  for (std::size_t start = 0; start < sendable.size(); start += kBatchGetKeys) {
    std::vector<std::size_t>& chunk = chunks.emplace_back();
    for (std::size_t k = start; k < std::min(sendable.size(), start + kBatchGetKeys); ++k) chunk.push_back(sendable[k]);
  }

  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // fetch_add hands each chunk index to one worker only; a worker stops once its index is past
    // the end.
    for (std::size_t c = next.fetch_add(1); c < chunks.size(); c = next.fetch_add(1)) {
      try {
        ReadChunk(ctx, client, table_name, distinct, chunks[c], consistent, reads);
      } catch (const std::exception& e) {
        base::Error failed = base::Error::New(std::string("batch read failed: ") + e.what());
        for (std::size_t d : chunks[c]) {
          // Answers already written are kept. A key with neither item nor error may simply not
          // have been reached, so it must fail rather than pass for not stored.
          if (!reads[d].error && !reads[d].item) reads[d].error = failed;
        }
      }
    }
  };
  // Without chunks the worker count is 0. The slots are read right after this call, so it must
  // return only when all workers are done.
  RunWorkers(std::min<std::size_t>(kConcurrentBatchGets, chunks.size()), worker);

  std::vector<KeyRead> out;
  out.reserve(keys.size());
  // Copied, not moved, since one slot may answer several input positions.
  for (std::size_t i = 0; i < keys.size(); ++i) out.push_back(reads[distinct_of[i]]);
  return out;
}

}  // namespace tolvia::infrastructure::dynamodb
