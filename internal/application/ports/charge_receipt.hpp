#pragma once
// The "Recibo de Cargo" page of a registered charge: the values it shows and
// the layout that turns them into the e-mail's HTML. The messaging side
// provides the layout (with the configured time zone for the date); the
// charge use case fills the values and sends the page.

#include <functional>
#include <string>

#include "internal/base/time.hpp"
#include "internal/domain/vo/money.hpp"

namespace tolvia::application::ports {

struct ChargeReceiptData {
  std::string tenant_name;
  std::string owner_name;
  std::string house_id;
  std::string charge_id;
  std::string charge_concept;
  domain::vo::Money amount;
  base::Time date_logged{};
};

// Plain values in, the complete HTML document out; the layout escapes every
// value it inserts.
using ChargeReceiptLayout = std::function<std::string(const ChargeReceiptData&)>;

}  // namespace tolvia::application::ports
