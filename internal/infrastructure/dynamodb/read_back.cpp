#include "internal/infrastructure/dynamodb/read_back.hpp"

#include "internal/application/ports/request_context.hpp"
#include "internal/cloud/errors.hpp"
#include "internal/cloud/http.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_reader.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

// Every attribute that was sent is stored with the same value. A put replaces
// the whole item, so the one it stored holds exactly what was sent.
bool StoredAsSent(const Json& sent, const Json& stored) {
  if (!sent.is_object() || !stored.is_object()) return false;
  for (const auto& [name, value] : sent.items()) {
    auto it = stored.find(name);
    if (it == stored.end() || *it != value) return false;
  }
  return true;
}

}  // namespace

bool AnswerLost(const base::Error& err) {
  if (!err || cloud::AsServiceError(err) != nullptr) return false;
  return base::Is(err, base::ErrCanceled()) || base::Is(err, base::ErrDeadlineExceeded()) ||
         base::As<cloud::TransportError>(err) != nullptr;
}

bool NeedsReadBack(const base::Error& err, bool sent_live) { return sent_live && AnswerLost(err); }

std::vector<ReadBack> ReadBackItems(const base::Context& call, DynamoDBClient& client,
                                    const std::string& table_name, const std::vector<const Json*>& items) {
  std::vector<ReadBack> out(items.size());
  if (items.empty()) return out;
  std::vector<Json> keys;
  keys.reserve(items.size());
  for (const Json* item : items) keys.push_back(TableKey(OptString(*item, "PK"), OptString(*item, "SK")));
  auto [ctx, cancel] = base::WithTimeout(application::ports::DetachedWithToken(call), kReadBackTimeout);
  std::vector<KeyRead> reads = BatchGetItems(ctx, client, table_name, keys, /*consistent=*/true);
  cancel();
  for (std::size_t i = 0; i < items.size() && i < reads.size(); ++i) {
    if (reads[i].error) {
      out[i] = {ReadBackFate::kUnknown, reads[i].error};
    } else if (reads[i].item && StoredAsSent(*items[i], *reads[i].item)) {
      out[i] = {ReadBackFate::kStored, {}};
    } else {
      out[i] = {ReadBackFate::kNotStored, {}};
    }
  }
  return out;
}

base::Error OutcomeUnknown(const base::Error& write_error, const base::Error& read_error) {
  return domain::repository::MarkOutcomeUnknown(
      write_error, write_error.Text() + "; outcome unknown, read-back failed: " + read_error.Text());
}

base::Error OutcomeUnsettled(const base::Error& write_error) {
  return domain::repository::MarkOutcomeUnknown(
      write_error, write_error.Text() + "; outcome unknown: not stored when read back, the request may still be carried out");
}

base::Error SettleWrite(const base::Context& call, DynamoDBClient& client, const std::string& table_name,
                        const Json& item, const base::Error& err, bool sent_live) {
  if (!NeedsReadBack(err, sent_live)) return err;
  const ReadBack back = ReadBackItems(call, client, table_name, {&item}).front();
  if (back.fate == ReadBackFate::kStored) return {};
  if (back.fate == ReadBackFate::kUnknown) return OutcomeUnknown(err, back.error);
  return err;
}

}  // namespace tolvia::infrastructure::dynamodb
