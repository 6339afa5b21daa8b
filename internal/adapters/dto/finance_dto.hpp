/*
 * Moves finance data between the call's JSON and plain records: from_json fills a request, ToJson
 * turns a filled response into the answer. The functions here do not test a date, a type word or a
 * sign, nor whether the reconciliation figures add up. The transaction and list responses have two
 * ToJson overloads each. The one taking an rvalue moves the texts out and leaves the record spent;
 * the one taking a const reference copies first and hands the copy to the other, so both give the
 * same keys.
 */
#pragma once
// Records of the finance controller: income and expense transactions and the
// bank reconciliation. Amounts are cents, dates "YYYY-MM-DD"; every request
// also carries "token", read only by the access wrapper.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct RecordTransactionRequest {
  std::string type;  // "INCOME" or "EXPENSE"
  std::int64_t amount_cents = 0;
  std::string description;
  std::string category;     // optional
  std::string date_logged;  // "YYYY-MM-DD", required
  std::string submission_key;  // optional: the form's submission key
};

inline void from_json(const base::Json& j, RecordTransactionRequest& r) {
  controller::ReadField(j, "type", r.type);
  controller::ReadField(j, "amountCents", r.amount_cents);
  controller::ReadField(j, "description", r.description);
  controller::ReadField(j, "category", r.category);
  controller::ReadField(j, "dateLogged", r.date_logged);
  controller::ReadField(j, "submissionKey", r.submission_key);
}

// The fields are plain values with no mark for "was sent", so an empty text or a 0 cannot be told
// apart from a key that was left out.
struct UpdateTransactionRequest {
  std::string transaction_id;
  std::string type;
  std::int64_t amount_cents = 0;
  std::string description;
  std::string category;
  std::string date_logged;
};

inline void from_json(const base::Json& j, UpdateTransactionRequest& r) {
  controller::ReadField(j, "transactionId", r.transaction_id);
  controller::ReadField(j, "type", r.type);
  controller::ReadField(j, "amountCents", r.amount_cents);
  controller::ReadField(j, "description", r.description);
  controller::ReadField(j, "category", r.category);
  controller::ReadField(j, "dateLogged", r.date_logged);
}

struct TransactionResponse {
  std::string transaction_id;
  std::string type;
  std::int64_t amount_cents = 0;
  std::string description;
  std::string category;  // left out when empty
  std::string date_logged;
  std::string created_by;  // left out when empty
};

// The record's texts are moved into the answer.
inline base::Json ToJson(TransactionResponse&& r) {
  base::Json j = base::Json::object();
  // get_ref throws when the value holds another type, so j has to be created as an object first.
  // Emplacing straight into the map lets the texts be moved in.
  auto& members = j.get_ref<base::Json::object_t&>();
  members.emplace("transactionId", std::move(r.transaction_id));
  members.emplace("type", std::move(r.type));
  members.emplace("amountCents", r.amount_cents);
  members.emplace("description", std::move(r.description));
  members.emplace("dateLogged", std::move(r.date_logged));
  // The test has to come before the move, because a moved-from string has unspecified content.
  if (!r.category.empty()) members.emplace("category", std::move(r.category));
  if (!r.created_by.empty()) members.emplace("createdBy", std::move(r.created_by));
  return j;
}

// The copy is a temporary, so this call picks the rvalue overload instead of calling itself, and
// the caller's record stays intact.
inline base::Json ToJson(const TransactionResponse& r) { return ToJson(TransactionResponse(r)); }

struct ListTransactionsRequest {
  std::string start_date;  // optional
  std::string end_date;    // optional
  std::string type;        // optional
};

inline void from_json(const base::Json& j, ListTransactionsRequest& r) {
  controller::ReadField(j, "startDate", r.start_date);
  controller::ReadField(j, "endDate", r.end_date);
  controller::ReadField(j, "type", r.type);
}

struct ListTransactionsResponse {
  std::vector<TransactionResponse> transactions;  // an empty array, never null
};

inline base::Json ToJson(ListTransactionsResponse&& r) {
  base::Json list = base::Json::array();
  auto& entries = list.get_ref<base::Json::array_t&>();
  // One allocation for the whole list: with 500 transactions the array grows once, not repeatedly
  // as entries are added.
  entries.reserve(r.transactions.size());
  // t is a named reference, so without std::move the const overload would be chosen and each
  // transaction copied.
  for (auto& t : r.transactions) entries.push_back(ToJson(std::move(t)));
  base::Json out = base::Json::object();
  out.get_ref<base::Json::object_t&>().emplace("transactions", std::move(list));
  return out;
}

// Copies the whole list before encoding it; a caller that is done with the response avoids this by
// passing it with std::move.
inline base::Json ToJson(const ListTransactionsResponse& r) { return ToJson(ListTransactionsResponse(r)); }

struct DeleteTransactionRequest {
  std::string transaction_id;
};

inline void from_json(const base::Json& j, DeleteTransactionRequest& r) {
  controller::ReadField(j, "transactionId", r.transaction_id);
}

struct ReconciliationRequest {
  std::string start_date;
  std::string end_date;
  std::int64_t bank_balance_cents = 0;
  // Stays false unless the request turns it on, so charges are included only on demand.
  bool include_charges = false;
};

inline void from_json(const base::Json& j, ReconciliationRequest& r) {
  controller::ReadField(j, "startDate", r.start_date);
  controller::ReadField(j, "endDate", r.end_date);
  controller::ReadField(j, "bankBalanceCents", r.bank_balance_cents);
  controller::ReadField(j, "includeCharges", r.include_charges);
}

struct ReconciliationResponse {
  std::int64_t total_incomes_cents = 0;
  std::int64_t cuotas_income_cents = 0;
  std::int64_t charges_income_cents = 0;
  std::int64_t other_income_cents = 0;
  std::int64_t total_expenses_cents = 0;
  std::int64_t system_balance_cents = 0;
  std::int64_t bank_balance_cents = 0;
  // The type is signed, so a difference in either direction can be carried; the value is taken as
  // given, not derived from the two balances above.
  std::int64_t cash_discrepancy_cents = 0;
};

// All eight keys are written whatever their value: a zero appears as 0, unlike a transaction's
// empty category, which drops its key.
inline base::Json ToJson(const ReconciliationResponse& r) {
  return base::Json{{"totalIncomesCents", r.total_incomes_cents},
                    {"cuotasIncomeCents", r.cuotas_income_cents},
                    {"chargesIncomeCents", r.charges_income_cents},
                    {"otherIncomeCents", r.other_income_cents},
                    {"totalExpensesCents", r.total_expenses_cents},
                    {"systemBalanceCents", r.system_balance_cents},
                    {"bankBalanceCents", r.bank_balance_cents},
                    {"cashDiscrepancyCents", r.cash_discrepancy_cents}};
}

}  // namespace tolvia::adapters::dto
