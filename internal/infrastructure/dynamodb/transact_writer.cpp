#include "internal/infrastructure/dynamodb/transact_writer.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "internal/base/random.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/transport.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/key_limits.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/read_back.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// Reason codes of a cancelled transaction that clear up on their own.
bool IsContention(const std::string& code) {
  return code == "TransactionConflict" || code == "ThrottlingError" ||
         code == "ProvisionedThroughputExceeded" || code == "RequestLimitExceeded";
}

// The per-put reasons of a TransactionCanceledException, in request order.
std::vector<Json> CancellationReasons(const base::Error& err) {
  const cloud::ServiceError* se = cloud::AsServiceError(err);
  if (se == nullptr) return {};
  Json body = Json::parse(se->body, nullptr, false);
  if (!body.is_object()) return {};
  auto reasons = body.find("CancellationReasons");
  if (reasons == body.end() || !reasons->is_array()) return {};
  return std::vector<Json>(reasons->begin(), reasons->end());
}

std::string TextOf(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The failed condition of one put of a cancelled transaction, as the service's
// conditional-check failure of that item, marked refused by another write.
base::Error ConditionFailure(const base::Error& cancelled, const Json& reason) {
  auto detail = std::make_shared<cloud::ServiceError>(*cloud::AsServiceError(cancelled));
  detail->code = "ConditionalCheckFailedException";
  detail->message = TextOf(reason, "Message");
  if (detail->message.empty()) detail->message = "The conditional request failed";
  detail->body = reason.dump();
  std::string text = "operation error " + detail->service + ": " + detail->operation +
                     ", api error " + detail->code + ": " + detail->message;
  return domain::repository::MarkRefused(base::Error::WithDetail(std::move(text), std::move(detail)));
}

class GroupWriter {
 public:
  GroupWriter(const base::Context& ctx, TableClient& client, const std::string& table,
              const std::vector<Json>& items, const std::string& condition,
              std::vector<base::Error>& errors)
      : ctx_(ctx), client_(client), table_(table), items_(items), condition_(condition),
        errors_(errors) {}

  // Writes the items at `positions` (distinct keys, at most kTransactionPuts).
  void Write(std::vector<std::size_t> pending) {
    const cloud::RetryPolicy policy;
    int contended = 0;
    while (!pending.empty()) {
      if (base::Error ended = ctx_.Err()) return FailAll(pending, ended);
      auto answer = client_.TransactWriteItems(ctx_, Request(pending));
      if (answer) return;
      const base::Error& err = answer.error();
      if (cloud::MaybeSent(err)) {
        // The transaction may have been carried out (its answer was lost or
        // a 5xx, or it was sent again after such a send): every put of it
        // stored as sent means it was.
        std::vector<Leaves> leaves;
        leaves.reserve(pending.size());
        for (std::size_t i : pending) leaves.push_back(LeavesItem(items_[i]));
        const base::Error settled = SettleWrite(ctx_, client_, table_, err, std::move(leaves));
        const domain::repository::WriteFate fate = domain::repository::FateOf(settled);
        if (fate == domain::repository::WriteFate::kStored) return;
        if (fate == domain::repository::WriteFate::kUnknown) return FailAll(pending, settled);
      }
      // The context ended during the call: nothing more is sent.
      if (ctx_.Err()) return FailAll(pending, err);
      std::vector<Json> reasons;
      if (IsTransactionCanceled(err)) reasons = CancellationReasons(err);
      if (reasons.size() != pending.size()) return PutOneByOne(pending);

      std::vector<std::size_t> again;
      std::vector<std::size_t> one_by_one;
      bool contention = false;
      for (std::size_t k = 0; k < pending.size(); ++k) {
        const std::string code = reasons[k].is_object() ? TextOf(reasons[k], "Code") : "";
        if (code.empty() || code == "None") {
          again.push_back(pending[k]);
        } else if (code == "ConditionalCheckFailed") {
          errors_[pending[k]] = ConditionFailure(err, reasons[k]);
        } else if (IsContention(code)) {
          again.push_back(pending[k]);
          contention = true;
        } else {
          one_by_one.push_back(pending[k]);  // a validation refusal of that put, say
        }
      }
      PutOneByOne(one_by_one);
      if (contention) {
        if (++contended >= policy.max_attempts) return PutOneByOne(again);
        if (base::Error ended = ctx_.Wait(cloud::RetryDelay(policy, contended - 1))) {
          return FailAll(again, ended);
        }
      } else if (again.size() == pending.size()) {
        return PutOneByOne(again);  // cancelled, yet no put to blame: no progress to make
      }
      pending = std::move(again);
    }
  }

 private:
  Json Request(const std::vector<std::size_t>& positions) const {
    Json puts = Json::array();
    for (std::size_t i : positions) {
      puts.push_back({{"Put",
                       {{"TableName", table_},
                        {"Item", items_[i]},
                        {"ConditionExpression", condition_}}}});
    }
    Json request = {{"TransactItems", std::move(puts)}};
    // The token makes the client's own resend of this request idempotent.
    if (auto token = base::NewUUIDHex()) request["ClientRequestToken"] = *token;
    return request;
  }

  void FailAll(const std::vector<std::size_t>& positions, const base::Error& err) {
    for (std::size_t i : positions) errors_[i] = err;
  }

  void PutOneByOne(const std::vector<std::size_t>& positions) {
    if (positions.empty()) return;
    std::vector<Json> subset;
    subset.reserve(positions.size());
    for (std::size_t i : positions) subset.push_back(items_[i]);
    std::vector<base::Error> errors = PutItemsConcurrently(ctx_, client_, table_, subset, condition_);
    for (std::size_t k = 0; k < positions.size(); ++k) errors_[positions[k]] = errors[k];
  }

  const base::Context& ctx_;
  TableClient& client_;
  const std::string& table_;
  const std::vector<Json>& items_;
  const std::string& condition_;
  std::vector<base::Error>& errors_;
};

}  // namespace

std::vector<base::Error> PutNewItemsInTransactions(const base::Context& ctx, TableClient& client,
                                                   const std::string& table_name,
                                                   const std::vector<Json>& items,
                                                   const std::string& condition) {
  std::vector<base::Error> errors(items.size());
  // Round r holds the (r+1)-th item of each key, so no transaction names a key twice.
  std::vector<std::vector<std::size_t>> rounds;
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // A key over the table's limits would cancel its whole transaction.
    if (base::Error over = CheckKeyLimits(items[i])) {
      errors[i] = over;
      continue;
    }
    std::size_t round = seen[ItemKey(items[i])]++;
    if (round == rounds.size()) rounds.emplace_back();
    rounds[round].push_back(i);
  }

  GroupWriter writer(ctx, client, table_name, items, condition, errors);
  for (const std::vector<std::size_t>& round : rounds) {
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t start = 0; start < round.size(); start += kTransactionPuts) {
      std::size_t end = std::min(round.size(), start + kTransactionPuts);
      groups.emplace_back(round.begin() + static_cast<std::ptrdiff_t>(start),
                          round.begin() + static_cast<std::ptrdiff_t>(end));
    }
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t g = next.fetch_add(1); g < groups.size(); g = next.fetch_add(1)) {
        try {
          writer.Write(groups[g]);
        } catch (const std::exception& e) {
          base::Error failed = base::Error::New(std::string("transaction failed: ") + e.what());
          for (std::size_t i : groups[g]) {
            if (!errors[i]) errors[i] = failed;
          }
        }
      }
    };
    RunWorkers(std::min<std::size_t>(kConcurrentTransactions, groups.size()), worker);
  }  // each round's threads are joined before the next round starts
  return errors;
}

}  // namespace tolvia::infrastructure::dynamodb
