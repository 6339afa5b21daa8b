#pragma once
// The "Recibo de Cargo" e-mail of a registered charge, in the common frame.

#include <string>

#include "internal/application/ports/charge_receipt.hpp"
#include "internal/base/time.hpp"

namespace tolvia::infrastructure::sqs {

// Header band (community, "Casa <house>", badge "Recibo de Cargo"), the amount
// in red as "$%.2f", then the rows "ID de Cargo", "Propietario", "Casa",
// "Concepto" and "Fecha" (day/month/year hour:minute in `loc`), then the
// footer. Every value is HTML-escaped exactly once.
std::string RenderChargeReceiptHTML(const application::ports::ChargeReceiptData& data, base::Zone loc);

}  // namespace tolvia::infrastructure::sqs
