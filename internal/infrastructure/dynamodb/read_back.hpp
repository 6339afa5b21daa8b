#pragma once
// The one rule that decides what a write did to the table.
//
// A write's answer may not tell: the call's context ends (deadline, cancel),
// the connection breaks after the request went out, or the service answers
// with a 5xx (which may follow the write), and the write may be stored or
// not; or the request was sent again after an earlier send got no answer (the
// cloud client's retry, or the HTTP client's own resend on a reused
// connection), and the refusal that came back may be about the earlier send's
// own effect (a create refused because the first send stored it, a
// delete refused because the first send deleted the item). In both cases the
// write's keys are read back, with a consistent read on a short context of its
// own (the call's may be the one that ended), batched, and judged against what
// the write leaves when carried out (Leaves): the whole item as sent for a put
// (its IDs and timestamps make it this call's own), the values an update sets,
// no item for a delete. The stored items are never marked: the judgement
// compares what is stored with what was sent, so the layout stays the one
// every reader of the table knows.
//
//   stored as the write leaves it      -> stored (a success)
//   refused by the service, and not    -> refused (another write's item or
//   what the write leaves                 state stands there)
//   nothing of it was sent, a refusal  -> not stored, with no read-back
//   of a request sent once, or any
//   other failure of the service
//   a lost answer or a 5xx, not found  -> not stored
//   stored
//   the call gave up waiting (its      -> unknown: the service may still carry
//   context ended, the client's time-     it out ("outcome unknown: not stored
//   out) and it is not found stored       when read back, the request may
//                                         still be carried out")
//   the read-back failed too           -> unknown ("outcome unknown,
//                                         read-back failed")
//
// Whether a read-back is needed is cloud::MaybeSent's one rule. A refusal
// answered to a request sent once is final and never read back: a create of
// an item identical to the stored one is a conflict like any other. An
// unknown outcome is never a success and carries the repositories' mark
// (domain/repository/write_outcome.hpp).
//
// Every writer of this folder settles its writes here: single puts, updates
// and deletes (repo_util.hpp: PutItemSettled, UpdateItemSettled,
// DeleteItemSettled, TransactSettled), transactions of new items
// (transact_writer.hpp) and batch chunks (batch_writer.hpp, which the import's
// writer uses).

#include <chrono>
#include <nlohmann/json.hpp>  // only this folder's sources include this header
#include <optional>
#include <span>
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

// One write, and once settled, what it did: `error` is first the write's own
// answer (empty when answered as done), then the settled error, whose fate
// domain::repository::FateOf reads (empty: stored; marked refused; marked
// unknown; otherwise not stored).
struct Write {
  std::vector<Leaves> leaves;  // what it leaves under each key it writes
  base::Error error;
};

// Settles every write by the rule above; the writes that need a read-back are
// read back together (one BatchGetItem request per 100 keys), on a context of
// their own that keeps the call's token.
void SettleWrites(const base::Context& call, TableClient& client, const std::string& table_name,
                  std::span<Write> writes);
// The same for one write: its settled error.
base::Error SettleWrite(const base::Context& call, TableClient& client, const std::string& table_name,
                        base::Error error, std::vector<Leaves> leaves);

// The error of a write whose answer was lost and whose read-back failed:
// "<write error>; outcome unknown, read-back failed: <read error>", wrapping
// the write's error and marked (domain/repository/write_outcome.hpp) as an
// unknown outcome.
base::Error OutcomeUnknown(const base::Error& write_error, const base::Error& read_error);

}  // namespace tolvia::infrastructure::dynamodb
