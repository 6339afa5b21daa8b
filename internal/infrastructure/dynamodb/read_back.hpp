#pragma once
// Settling writes whose answer never came back.
//
// A write can reach the table while its answer is lost: the call's context
// ends (deadline, cancel) or the connection breaks after the request went
// out. The write may then be stored or not, and the error alone cannot tell.
// The writers of this folder read such items back, by key, with a consistent
// read on a short context of their own (the call's may be the one that
// ended), batched: an item stored exactly as it was sent is written; one
// that is not is the failure it was; when the read fails too, the outcome is
// unknown and reported as a failure that says so, never as a success.
//
// A refusal answered by the service (a failed condition included) is final
// and never read back: a create of an item identical to the stored one is a
// conflict like any other.

#include <chrono>
#include <nlohmann/json.hpp>  // only this folder's sources include this header
#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The deadline of a read-back, counted from its start.
inline constexpr std::chrono::seconds kReadBackTimeout{5};

// True when the failed call may have been carried out: its context ended or
// its connection failed, with no answer of the service (a service's error
// answer is a refusal, never a lost answer).
bool AnswerLost(const base::Error& err);

enum class ReadBackFate {
  kStored,     // the stored item holds every attribute as sent
  kNotStored,  // no item under the key, or another one
  kUnknown,    // the read failed (ReadBack::error)
};

struct ReadBack {
  ReadBackFate fate = ReadBackFate::kUnknown;
  base::Error error;
};

// Reads back `items` (each as it was sent, with its PK and SK) in BatchGetItem
// requests on a context of its own: no deadline or cancellation of `call`,
// its "token" (the credentials are renewed with it), kReadBackTimeout. One
// answer per item, in order.
std::vector<ReadBack> ReadBackItems(const base::Context& call, DynamoDBClient& client,
                                    const std::string& table_name, const std::vector<const Json*>& items);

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
// in place of the write's own error.
base::Error OutcomeUnsettled(const base::Error& write_error);

// The outcome of one write of `item` that failed with `err`, once read back
// when the answer was lost: empty when the item
// is stored as sent; else `err`, or OutcomeUnknown when the lost answer's
// read-back failed. `sent_live`: the context was live when the call began
// (a call made on an ended context sent nothing).
base::Error SettleWrite(const base::Context& call, DynamoDBClient& client, const std::string& table_name,
                        const Json& item, const base::Error& err, bool sent_live);

// True when `err` calls for a read-back of its item (see SettleWrite).
bool NeedsReadBack(const base::Error& err, bool sent_live);

}  // namespace tolvia::infrastructure::dynamodb
