/*
 * Turns the residences and residents of an import into puts, folds records that share an item key
 * into one request, and spreads each request's outcome back over the records it stands for. All
 * items are built before the first is sent, so a record that cannot be converted ends the call
 * with the table untouched. Two numberings run side by side, a record's position in the input and
 * a request's position in the batch, and `sent` leads from the first to the second.
 */
#include "internal/infrastructure/dynamodb/import_writer.hpp"

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

ImportRecordWriter::ImportRecordWriter(std::shared_ptr<TableClient> client,
                                         std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<ImportRecordWriter> NewImportRecordWriter(std::shared_ptr<TableClient> client,
                                                            std::string table_name) {
  return std::make_shared<ImportRecordWriter>(std::move(client), std::move(table_name));
}

base::Result<ImportBatchResult> ImportRecordWriter::WriteImportBatch(
    const base::Context& ctx, std::string_view /*tenant_id*/,
    const std::vector<domain::entity::Residence>& residences,
    const std::vector<domain::entity::Resident>& residents) const {
  std::vector<Json> items;
  items.reserve(residences.size() + residents.size());
  for (const auto& residence : residences) {
    auto item = ResidenceToItem(residence);
    if (!item) return base::Fail(base::Wrap(item.error(), "marshal residence"));
    items.push_back(std::move(*item));
  }
  for (const auto& resident : residents) {
    auto item = ResidentToItem(resident);
    if (!item) return base::Fail(base::Wrap(item.error(), "marshal resident"));
    items.push_back(std::move(*item));
  }
  ImportBatchResult result;
  if (items.empty()) return result;

  // One request per item key, in the order keys first appear, carrying the last
  // record with that key; sent[k] is the request that stands for record k.
  std::unordered_map<std::string, int> request_of_key;
  std::vector<int> sent(items.size());
  std::vector<Json> requests;
  for (std::size_t k = 0; k < items.size(); ++k) {
    // A known key keeps its first index: keys A, B, A give two requests and sent = {0, 1, 0}, with
    // request 0 carrying the third record. DynamoDB rejects a batch that names one key twice. The
    // key is read here because the item is moved away just below.
    auto [it, inserted] =
        request_of_key.emplace(ItemKey(items[k]), static_cast<int>(requests.size()));
    Json request = {{"PutRequest", {{"Item", std::move(items[k])}}}};
    if (inserted) {
      requests.push_back(std::move(request));
    } else {
      requests[it->second] = std::move(request);
    }
    sent[k] = it->second;
  }

  // Failures are looked up by request index, not record index. If A fails in the example above,
  // Total is 2 and Failed is 1, yet entries 0 and 2 both carry the error.
  BatchWriteResult written = BatchWriteItemsWithResult(ctx, *client_, table_name_, requests);
  result.Total = static_cast<int>(requests.size());
  result.Failed = static_cast<int>(written.failed.size());
  result.Succeeded = result.Total - result.Failed;
  result.Items.reserve(sent.size());
  for (std::size_t k = 0; k < sent.size(); ++k) {
    ImportBatchItemResult entry;
    entry.Index = static_cast<int>(k);
    if (auto failed = written.failed.find(sent[k]); failed != written.failed.end()) {
      entry.Error = failed->second;
    }
    result.Items.push_back(std::move(entry));
  }
  return result;
}

}  // namespace tolvia::infrastructure::dynamodb
