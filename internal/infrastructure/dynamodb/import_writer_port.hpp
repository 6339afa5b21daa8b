#pragma once
// The store's import writer behind the import's own contract: the writer
// answers its own small result, the import reads the shared batch result.
// Header-only, so that the store's library does not depend on the import;
// the composition root and the tests on the local table use it alike.

#include <memory>
#include <string_view>
#include <vector>

#include "internal/application/payment/import_payments.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"

namespace tolvia::infrastructure::dynamodb {

// (Inside the class, ImportPaymentWriter names the import's contract.)
using StoreImportPaymentWriter = ImportPaymentWriter;

class ImportWriterPort final : public application::payment::ImportPaymentWriter {
 public:
  explicit ImportWriterPort(std::shared_ptr<StoreImportPaymentWriter> writer) : writer_(std::move(writer)) {}

  base::Result<application::payment::BatchResult> WriteImportBatch(
      const base::Context& ctx, std::string_view tenant_id, const std::vector<domain::entity::Residence>& residences,
      const std::vector<domain::entity::Resident>& residents) override {
    auto written = writer_->WriteImportBatch(ctx, tenant_id, residences, residents);
    if (!written) return base::Fail(written.error());
    application::payment::BatchResult out;
    out.total = written->Total;
    out.succeeded = written->Succeeded;
    out.failed = written->Failed;
    out.items.reserve(written->Items.size());
    for (const auto& item : written->Items) {
      application::payment::BatchItemResult entry;
      entry.index = item.Index;
      entry.error = item.Error;
      entry.unconfirmed = item.Unconfirmed;
      out.items.push_back(std::move(entry));
    }
    return out;
  }

 private:
  std::shared_ptr<StoreImportPaymentWriter> writer_;
};

}  // namespace tolvia::infrastructure::dynamodb
