#include "main/import_wiring.hpp"

#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/import_writer.hpp"

namespace tolvia::main {

namespace payment = application::payment;
namespace dynamodb = infrastructure::dynamodb;

namespace {

// The store's writer answers its own small result; the import reads the
// shared batch result.
class StoreImportWriter final : public payment::ImportPaymentWriter {
 public:
  explicit StoreImportWriter(std::shared_ptr<dynamodb::ImportPaymentWriter> writer) : writer_(std::move(writer)) {}

  base::Result<payment::BatchResult> WriteImportBatch(const base::Context& ctx, std::string_view tenant_id,
                                                      const std::vector<domain::entity::Residence>& residences,
                                                      const std::vector<domain::entity::Resident>& residents) override {
    auto written = writer_->WriteImportBatch(ctx, tenant_id, residences, residents);
    if (!written) return base::Fail(written.error());
    payment::BatchResult out;
    out.total = written->Total;
    out.succeeded = written->Succeeded;
    out.failed = written->Failed;
    out.items.reserve(written->Items.size());
    for (const auto& item : written->Items) {
      payment::BatchItemResult entry;
      entry.index = item.Index;
      entry.error = item.Error;
      entry.unconfirmed = item.Unconfirmed;
      out.items.push_back(std::move(entry));
    }
    return out;
  }

 private:
  std::shared_ptr<dynamodb::ImportPaymentWriter> writer_;
};

}  // namespace

adapters::controller::PaymentImportUseCases InitPaymentImport(const ImportWiring& w) {
  std::shared_ptr<payment::ImportPaymentWriter> writer;
  if (w.store_client) {
    writer = std::make_shared<StoreImportWriter>(dynamodb::NewImportPaymentWriter(w.store_client, w.table_name));
  }
  adapters::controller::PaymentImportUseCases out;
  out.import_payments =
      payment::NewImportPayments(writer, w.payment_repo, w.residence_repo, w.tenant_repo, w.logger, w.clock);
  out.validate_import = payment::NewValidateImport(
      payment::NewImportPayments(nullptr, w.payment_repo, w.residence_repo, w.tenant_repo, w.logger, w.clock));
  out.admin_auth = w.admin_auth;
  return out;
}

}  // namespace tolvia::main
