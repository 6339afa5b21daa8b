#pragma once
// ImportRecordWriter: writes the residences and residents of a payment import
// through the batch writer (puts without condition: an item with the same key
// is replaced whole).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/resident.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"

namespace tolvia::infrastructure::dynamodb {

// One record of the write: its position (residences first, then residents) and
// its settled error, empty when it was written (its fate is FateOf's: an
// unknown outcome, the record may be stored, or not stored).
struct ImportBatchItemResult {
  int Index = 0;
  base::Error Error;
};

// The writer's answer, in the shape of the ledger's batch result: Total is the
// number of items sent, Succeeded and Failed count them, Items holds one entry
// per record given, in order.
struct ImportBatchResult {
  int Total = 0;
  int Succeeded = 0;
  int Failed = 0;
  std::vector<ImportBatchItemResult> Items;
};

class ImportRecordWriter {
 public:
  ImportRecordWriter(std::shared_ptr<TableClient> client, std::string table_name);

  // Positions 0..R-1 are the residences, R+k resident k. Records that share one
  // item key (two residents of a house without e-mail, a house listed twice)
  // are sent once, as the last of them: every one of them carries that item's
  // outcome, and the item is counted once. Fails as a whole only when an item
  // cannot be built ("marshal residence: %w" / "marshal resident: %w"), and
  // then writes nothing. The tenant ID is not used: keys come from the records.
  base::Result<ImportBatchResult> WriteImportBatch(
      const base::Context& ctx, std::string_view tenant_id,
      const std::vector<domain::entity::Residence>& residences,
      const std::vector<domain::entity::Resident>& residents) const;

 private:
  std::shared_ptr<TableClient> client_;
  std::string table_name_;
};

std::shared_ptr<ImportRecordWriter> NewImportRecordWriter(std::shared_ptr<TableClient> client,
                                                            std::string table_name);

}  // namespace tolvia::infrastructure::dynamodb
