#pragma once
// The one rule that decides what a write did to the table.
//
// A write's answer may not tell: the call's context ends (deadline, cancel) or
// the connection breaks after the request went out, and the write may be
// stored or not; or the request was sent again after an earlier send got no
// answer (the cloud client's retry, or the HTTP client's own resend on a
// reused connection), and the refusal that came back may be about the earlier
// send's own effect (a create refused because the first send stored it, a
// delete refused because the first send deleted the item). In both cases the
// write's keys are read back, with a consistent read on a short context of its
// own (the call's may be the one that ended), batched, and judged against what
// the write leaves when carried out (Leaves): the whole item as sent for a put
// (its IDs and timestamps make it this call's own), the values an update sets,
// no item for a delete. The stored items are never marked: the judgement
// compares what is stored with what was sent, so the layout stays the one
// every reader of the table knows.
//
//   stored as the write leaves it      -> kStored (a success)
//   refused by the service, and not    -> kRefused (another write's item or
//   what the write leaves                 state stands there)
//   any other failure, or a lost       -> kNotStored
//   answer not found stored
//   the read-back failed too           -> kUnknown: the failure says so
//                                         ("outcome unknown, read-back
//                                         failed"), never a success, and
//                                         carries the repositories' mark of an
//                                         unknown outcome
//                                         (domain/repository/write_outcome.hpp)
//
// A refusal answered to a request sent once is final and never read back: a
// create of an item identical to the stored one is a conflict like any other.
//
// Every writer of this folder settles its writes here: single puts, updates
// and deletes (repo_util.hpp: PutItemSettled, UpdateItemSettled,
// DeleteItemSettled, TransactSettled), transactions of new items
// (transact_writer.hpp) and batch chunks (batch_writer.hpp, which the import's
// writer uses).

#include <chrono>
#include <nlohmann/json.hpp>  // only this folder's sources include this header
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The deadline of a read-back, counted from its start.
inline constexpr std::chrono::seconds kReadBackTimeout{5};

// What a write leaves under one key once carried out.
struct Leaves {
  Json key;                        // {"PK": {"S": ..}, "SK": {"S": ..}}
  std::optional<Json> attributes;  // attributes the item then holds with these values; nullopt: no item
};
// A put: the item with every attribute as sent (its PK and SK give the key).
Leaves LeavesItem(const Json& item);
// An update: the item under `key` holds these attributes ({"status": {"S": "revoked"}}).
Leaves LeavesAttributes(Json key, Json attributes);
// A delete: no item under `key`.
Leaves LeavesNoItem(Json key);

enum class WriteFate {
  kStored,     // the table holds what the write leaves
  kRefused,    // the service refused it: a failed condition, a cancelled transaction
  kNotStored,  // it failed otherwise, or its lost answer was read back and it is not stored
  kUnknown,    // its answer was lost and the read-back failed
};

struct Settled {
  WriteFate fate = WriteFate::kStored;
  // Empty for kStored; else the write's own error, or for kUnknown
  // OutcomeUnknown(write error, read error).
  base::Error error;
};

// One write as it went: its error (empty when answered as done), whether the
// context was live when it began (a call made on an ended context sent
// nothing), and what it leaves under each key it writes (a transaction: every
// key it writes; a put alone: LeavesItem).
struct SentWrite {
  base::Error error;
  bool sent_live = true;
  std::vector<Leaves> leaves;
};

// True when the write's error leaves its outcome to a read-back: the answer was
// lost after the request went out (the context ended or the connection failed,
// with no answer of the service: a service's error answer is a refusal), or an
// earlier send of the same request got no answer (cloud::EarlierAttemptUnanswered).
bool NeedsReadBack(const base::Error& err, bool sent_live);

// The rule above for each write; the writes that need a read-back are read
// back together (one BatchGetItem request per 100 keys). One answer per write,
// in order.
std::vector<Settled> SettleWrites(const base::Context& call, DynamoDBClient& client,
                                  const std::string& table_name, const std::vector<SentWrite>& writes);
// The same for one write.
Settled SettleWrite(const base::Context& call, DynamoDBClient& client, const std::string& table_name,
                    const SentWrite& write);

// The error of a write whose answer was lost and whose read-back failed:
// "<write error>; outcome unknown, read-back failed: <read error>", wrapping
// the write's error and marked (domain/repository/write_outcome.hpp) as an
// unknown outcome.
base::Error OutcomeUnknown(const base::Error& write_error, const base::Error& read_error);

// The error of a write whose call gave up waiting for its answer (its context
// ended while the request was out) and whose item was not found stored: the
// service may still carry it out. "<write error>; outcome unknown: not stored
// when read back, the request may still be carried out", marked like
// OutcomeUnknown. A writer whose callers tell an unknown outcome apart uses it
// in place of the write's own error (the batch writer does).
base::Error OutcomeUnsettled(const base::Error& write_error);

}  // namespace tolvia::infrastructure::dynamodb
