#pragma once
// Creation of many new items in few requests.
//
// PutNewItemsInTransactions writes items that must not replace a stored item
// (each put carries `condition`, e.g. "attribute_not_exists(PK)") as
// TransactWriteItems of up to 100 puts, a few transactions in flight at once.
// A transaction that the service cancels names, per put, why: the puts whose
// condition failed are answered at their positions with an error for which
// IsConditionalCheckFailed holds, marked refused (FateOf: kRefused), and the
// others go again in one more
// transaction. Puts cancelled by a conflicting transaction or by throttling
// are sent again after the cloud client's back-off. What a transaction cannot
// settle (a request refused as a whole, reasons that do not match the puts,
// contention that outlasts the retries) is settled by one conditional PutItem
// per item, as if the items had been created one by one.
//
// A transaction whose answer was lost after it went out (the context ended,
// the connection broke, a 5xx came back), or that was refused after an
// earlier such send, is settled by reading back its puts (read_back.hpp): a
// transaction is all or nothing, so its puts stored as sent mean every put of
// it is written; else it is treated as not carried out (a refusal goes on as
// below). A failed read-back, or a call that gave up waiting (its context
// ended while the transaction was out) with the puts not found stored, fails
// its puts with an error that says the outcome is unknown.
//
// An item whose keys are over the table's limits is never sent: it fails alone
// with ErrKeyTooLong() (key_limits.hpp).
//
// Items that share a key are never in one transaction: the first of them is
// written first, and the later ones then meet its condition.

#include <string>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// The service's limit of actions in one TransactWriteItems.
inline constexpr int kTransactionPuts = 100;
// Transactions in flight at once within one call.
inline constexpr int kConcurrentTransactions = 4;

// Answers one error per input position, empty where the item was written. An
// item not sent because the context had ended carries the context's error.
std::vector<base::Error> PutNewItemsInTransactions(const base::Context& ctx, TableClient& client,
                                                   const std::string& table_name,
                                                   const std::vector<Json>& items,
                                                   const std::string& condition);

}  // namespace tolvia::infrastructure::dynamodb
