#pragma once
// Records of the settlement controller; its events ("settle:progress",
// "settle:completed") are a batch's, written as bulk_payment_dto.hpp writes
// them, with the same keys as a bulk registration's.

#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/adapters/dto/bulk_payment_dto.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct BulkSettleResidenceDTO {
  std::string house_id;
  std::vector<std::string> months;
};

inline void from_json(const base::Json& j, BulkSettleResidenceDTO& r) {
  if (!j.is_object()) throw controller::DecodeError("cannot decode residence: expected an object");
  controller::ReadField(j, "houseId", r.house_id);
  controller::ReadField(j, "months", r.months);
}

struct BulkSettleRequest {
  std::vector<BulkSettleResidenceDTO> residences;
  std::string description;
};

inline void from_json(const base::Json& j, BulkSettleRequest& r) {
  controller::ReadField(j, "residences", r.residences);
  controller::ReadField(j, "description", r.description);
}

struct CancelSettlementRequest {
  std::string batch_id;
};

inline void from_json(const base::Json& j, CancelSettlementRequest& r) { controller::ReadField(j, "batchId", r.batch_id); }

}  // namespace tolvia::adapters::dto
