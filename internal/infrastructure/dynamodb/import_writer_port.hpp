#pragma once
// The store's import writer behind the import's own contract: the writer
// answers its own small result, the import reads each record's settled error
// as the store handed it up.
// Header-only, so that the store's library does not depend on the import;
// the composition root and the tests on the local table use it alike.

#include <memory>
#include <string_view>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"

namespace tolvia::infrastructure::dynamodb {

class ImportWriterPort final : public application::payment::ImportPaymentWriter {
 public:
  explicit ImportWriterPort(std::shared_ptr<ImportRecordWriter> writer) : writer_(std::move(writer)) {}

  base::Result<std::vector<base::Error>> WriteImportBatch(
      const base::Context& ctx, std::string_view tenant_id, const std::vector<domain::entity::Residence>& residences,
      const std::vector<domain::entity::Resident>& residents) override {
    auto written = writer_->WriteImportBatch(ctx, tenant_id, residences, residents);
    if (!written) return base::Fail(written.error());
    std::vector<base::Error> out(residences.size() + residents.size());
    for (const auto& item : written->Items) {
      if (item.Index >= 0 && static_cast<std::size_t>(item.Index) < out.size()) out[item.Index] = item.Error;
    }
    return out;
  }

 private:
  std::shared_ptr<ImportRecordWriter> writer_;
};

}  // namespace tolvia::infrastructure::dynamodb
