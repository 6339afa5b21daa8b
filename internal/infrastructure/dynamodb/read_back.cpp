#include "internal/infrastructure/dynamodb/read_back.hpp"

#include "internal/application/ports/request_context.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// Every attribute named is stored with the same value. A put replaces the
// whole item, so the one it stored holds exactly what was sent.
bool Holds(const Json& expected, const Json& stored) {
  if (!expected.is_object() || !stored.is_object()) return false;
  for (const auto& [name, value] : expected.items()) {
    auto it = stored.find(name);
    if (it == stored.end() || *it != value) return false;
  }
  return true;
}

// True when the call stopped waiting for an answer that the service may still
// give: its context ended, or the client's own time-out passed, while the
// request was out.
bool GaveUpWaiting(const base::Error& err) {
  if (const auto* transport = base::As<cloud::TransportError>(err)) return transport->maybe_sent && transport->timed_out;
  return base::ContextEnded(err);
}

bool IsRefusal(const base::Error& err) { return IsConditionalCheckFailed(err) || IsTransactionCanceled(err); }

// The settled error of a failure that the table's contents do not decide.
base::Error AsAnswered(const base::Error& err) {
  return IsRefusal(err) ? domain::repository::MarkRefused(err) : err;
}

// The settled error of a write whose request may have been carried out and
// whose keys were read back without error: `holds` when the table holds what
// it leaves.
base::Error AsReadBack(const base::Error& err, bool holds) {
  if (holds) return {};
  if (IsRefusal(err)) return domain::repository::MarkRefused(err);
  if (GaveUpWaiting(err)) {
    return domain::repository::MarkOutcomeUnknown(
        err, err.Text() + "; outcome unknown: not stored when read back, the request may still be carried out");
  }
  return err;
}

}  // namespace

Leaves LeavesItem(const Json& item) {
  return {TableKey(OptString(item, "PK"), OptString(item, "SK")), item};
}

Leaves LeavesAttributes(Json key, Json attributes) { return {std::move(key), std::move(attributes)}; }

Leaves LeavesNoItem(Json key) { return {std::move(key), std::nullopt}; }

void SettleWrites(const base::Context& call, TableClient& client, const std::string& table_name,
                  std::span<Write> writes) {
  // A write read back: its first key's position among the keys read, and its
  // first read error or whether every key holds what it leaves.
  struct ReadBack {
    Write* write = nullptr;
    std::size_t first_key = 0;
  };
  std::vector<ReadBack> read_backs;
  std::vector<Json> keys;
  for (Write& write : writes) {
    if (!write.error) continue;  // stored
    if (!cloud::MaybeSent(write.error) || write.leaves.empty()) {
      write.error = AsAnswered(write.error);
      continue;
    }
    read_backs.push_back({&write, keys.size()});
    for (const Leaves& leaves : write.leaves) keys.push_back(leaves.key);
  }
  if (keys.empty()) return;

  auto [ctx, cancel] = base::WithTimeout(application::ports::DetachedWithToken(call), kReadBackTimeout);
  std::vector<KeyRead> reads = BatchGetItems(ctx, client, table_name, keys, /*consistent=*/true);
  cancel();

  for (const ReadBack& back : read_backs) {
    Write& write = *back.write;
    base::Error read_error;
    bool holds = true;
    for (std::size_t j = 0; j < write.leaves.size() && !read_error; ++j) {
      const std::size_t k = back.first_key + j;
      if (k >= reads.size()) {
        read_error = base::Error::New("no answer for the key");
        break;
      }
      const KeyRead& read = reads[k];
      const Leaves& leaves = write.leaves[j];
      if (read.error) {
        read_error = read.error;
      } else if (leaves.attributes ? !(read.item && Holds(*leaves.attributes, *read.item)) : read.item.has_value()) {
        holds = false;
      }
    }
    write.error = read_error ? OutcomeUnknown(write.error, read_error) : AsReadBack(write.error, holds);
  }
}

base::Error SettleWrite(const base::Context& call, TableClient& client, const std::string& table_name,
                        base::Error error, std::vector<Leaves> leaves) {
  std::vector<Write> writes;
  writes.push_back({std::move(leaves), std::move(error)});
  SettleWrites(call, client, table_name, writes);
  return writes.front().error;
}

base::Error OutcomeUnknown(const base::Error& write_error, const base::Error& read_error) {
  return domain::repository::MarkOutcomeUnknown(
      write_error, write_error.Text() + "; outcome unknown, read-back failed: " + read_error.Text());
}

}  // namespace tolvia::infrastructure::dynamodb
