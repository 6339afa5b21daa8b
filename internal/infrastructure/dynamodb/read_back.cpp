#include "internal/infrastructure/dynamodb/read_back.hpp"

#include "internal/application/ports/request_context.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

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

// True when the answer was lost after the request went out: the context ended
// or the connection failed, with no answer of the service.
bool AnswerLost(const base::Error& err) {
  if (!err || cloud::AsServiceError(err) != nullptr) return false;
  return base::Is(err, base::ErrCanceled()) || base::Is(err, base::ErrDeadlineExceeded()) ||
         base::As<cloud::TransportError>(err) != nullptr;
}

// The fate of a failure that the table's contents do not decide.
Settled AsAnswered(const base::Error& err) {
  if (IsConditionalCheckFailed(err) || IsTransactionCanceled(err)) return {WriteFate::kRefused, err};
  return {WriteFate::kNotStored, err};
}

}  // namespace

Leaves LeavesItem(const Json& item) {
  return {TableKey(OptString(item, "PK"), OptString(item, "SK")), item};
}

Leaves LeavesAttributes(Json key, Json attributes) { return {std::move(key), std::move(attributes)}; }

Leaves LeavesNoItem(Json key) { return {std::move(key), std::nullopt}; }

bool NeedsReadBack(const base::Error& err, bool sent_live) {
  if (!err || !sent_live) return false;
  return AnswerLost(err) || cloud::EarlierAttemptUnanswered(err);
}

std::vector<Settled> SettleWrites(const base::Context& call, DynamoDBClient& client,
                                  const std::string& table_name, const std::vector<SentWrite>& writes) {
  std::vector<Settled> out(writes.size());
  std::vector<Json> keys;
  std::vector<std::size_t> read_of;  // write index per key read
  for (std::size_t w = 0; w < writes.size(); ++w) {
    const SentWrite& write = writes[w];
    if (!write.error) continue;  // kStored
    if (!NeedsReadBack(write.error, write.sent_live) || write.leaves.empty()) {
      out[w] = AsAnswered(write.error);
      continue;
    }
    for (const Leaves& leaves : write.leaves) {
      keys.push_back(leaves.key);
      read_of.push_back(w);
    }
  }
  if (keys.empty()) return out;

  auto [ctx, cancel] = base::WithTimeout(application::ports::DetachedWithToken(call), kReadBackTimeout);
  std::vector<KeyRead> reads = BatchGetItems(ctx, client, table_name, keys, /*consistent=*/true);
  cancel();

  // Per write: the first read error, else whether every key holds what it leaves.
  std::vector<base::Error> read_error(writes.size());
  std::vector<char> holds(writes.size(), 1);
  std::vector<std::size_t> next_leaves(writes.size(), 0);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const std::size_t w = read_of[k];
    const Leaves& leaves = writes[w].leaves[next_leaves[w]++];
    if (k >= reads.size()) {
      if (!read_error[w]) read_error[w] = base::Error::New("no answer for the key");
      continue;
    }
    const KeyRead& read = reads[k];
    if (read.error) {
      if (!read_error[w]) read_error[w] = read.error;
    } else if (leaves.attributes ? !(read.item && Holds(*leaves.attributes, *read.item)) : read.item.has_value()) {
      holds[w] = 0;
    }
  }
  for (std::size_t w = 0; w < writes.size(); ++w) {
    if (next_leaves[w] == 0) continue;  // not read back
    const base::Error& err = writes[w].error;
    if (read_error[w]) {
      out[w] = {WriteFate::kUnknown, OutcomeUnknown(err, read_error[w])};
    } else if (holds[w]) {
      out[w] = {WriteFate::kStored, {}};
    } else if (AnswerLost(err)) {
      out[w] = {WriteFate::kNotStored, err};
    } else {
      out[w] = AsAnswered(err);
    }
  }
  return out;
}

Settled SettleWrite(const base::Context& call, DynamoDBClient& client, const std::string& table_name,
                    const SentWrite& write) {
  return SettleWrites(call, client, table_name, {write}).front();
}

base::Error OutcomeUnknown(const base::Error& write_error, const base::Error& read_error) {
  return domain::repository::MarkOutcomeUnknown(
      write_error, write_error.Text() + "; outcome unknown, read-back failed: " + read_error.Text());
}

base::Error OutcomeUnsettled(const base::Error& write_error) {
  return domain::repository::MarkOutcomeUnknown(
      write_error, write_error.Text() + "; outcome unknown: not stored when read back, the request may still be carried out");
}

}  // namespace tolvia::infrastructure::dynamodb
