/*
 * Builds the import and its dry run from the same repositories, logger and clock, and returns them
 * together with the wrapper that guards them. Only the import is given a writer; the dry run gets
 * a bare pipeline.
 */
#include "main/import_wiring.hpp"

#include "internal/application/payment/import_payments.hpp"
#include "internal/application/payment/validate_import.hpp"
#include "internal/domain/clock/clock.hpp"
#include "internal/infrastructure/dynamodb/import_writer_port.hpp"

namespace tolvia::main {

namespace payment = application::payment;
namespace dynamodb = infrastructure::dynamodb;

adapters::controller::PaymentImportUseCases InitPaymentImport(const ImportWiring& w) {
  std::shared_ptr<payment::ImportPaymentWriter> writer;
  // Without a store client the writer stays null, and NewImportPayments below still receives it.
  if (w.store_client) {
    writer = std::make_shared<dynamodb::ImportWriterPort>(dynamodb::NewImportRecordWriter(w.store_client, w.table_name));
  }
  adapters::controller::PaymentImportUseCases out;
  out.import_payments =
      payment::NewImportPayments(writer, w.payment_repo, w.residence_repo, w.tenant_repo, w.logger, w.clock);
  out.validate_import = payment::NewValidateImport(
      payment::NewImportPipeline(w.payment_repo, w.residence_repo, w.tenant_repo, w.logger, w.clock));
  out.admin_auth = w.admin_auth;
  return out;
}

}  // namespace tolvia::main
