/*
 * Pairs plain records with free functions: from_json fills a request from the call's JSON, and
 * ToJson builds the answer from a response that is already filled in. Figures pass through as they
 * are; no total or index is worked out here. Lists are built first and then moved into the
 * enclosing object.
 */
#pragma once
// Records of the dashboard and notification controllers. The dashboard request
// carries only "token"; amounts are cents.

#include <cstdint>
#include <string>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

struct DashboardRequest {};

// Reads nothing, yet has to exist: the Decode template calls from_json on its record and would not
// compile without one.
inline void from_json(const base::Json&, DashboardRequest&) {}

struct DelinquentResponse {
  std::string house_id;
  std::string owner_name;
  std::int64_t monthly_fee = 0;
  std::int64_t total_debt = 0;
};

struct MonthTrendResponse {
  std::string month;
  std::int64_t total = 0;
};

struct DashboardResponse {
  std::int64_t monthly_collection = 0;
  std::int64_t total_outstanding = 0;
  double health_index = 0;
  std::vector<DelinquentResponse> top_delinquent;    // never null
  std::vector<MonthTrendResponse> historical_trend;  // never null
};

inline base::Json ToJson(const DashboardResponse& r) {
  // Starting from array() makes an empty vector come out as []; a default Json with nothing pushed
  // would stay null.
  base::Json debtors = base::Json::array();
  for (const auto& d : r.top_delinquent) {
    // A braced list whose entries are all pairs beginning with a text becomes a JSON object, so
    // each debtor is pushed as one object, not as nested arrays.
    debtors.push_back({{"houseId", d.house_id},
                       {"ownerName", d.owner_name},
                       {"monthlyFee", d.monthly_fee},
                       {"totalDebt", d.total_debt}});
  }
  base::Json trend = base::Json::array();
  for (const auto& m : r.historical_trend) trend.push_back({{"month", m.month}, {"total", m.total}});
  return base::Json{{"monthlyCollection", r.monthly_collection},
                    {"totalOutstanding", r.total_outstanding},
                    {"healthIndex", r.health_index},
                    {"topDelinquent", std::move(debtors)},
                    {"historicalTrend", std::move(trend)}};
}

// SendReminderRequest and SendDelinquencyNoticeRequest: {"token", "houseId"}.
struct HouseNoticeRequest {
  std::string house_id;
};

inline void from_json(const base::Json& j, HouseNoticeRequest& r) { controller::ReadField(j, "houseId", r.house_id); }

// "reason" (why a requested house got no notice, in Spanish) is left out when
// empty.
struct SendDelinquencyNoticeResponse {
  int notified = 0;
  int failed = 0;
  int unconfirmed = 0;
  std::string reason;
};

inline base::Json ToJson(const SendDelinquencyNoticeResponse& r) {
  base::Json out{{"notified", r.notified}, {"failed", r.failed}, {"unconfirmed", r.unconfirmed}};
  // The three counts are written even when 0, while this key may be absent, so a reader has to
  // test for it before using it.
  if (!r.reason.empty()) out["reason"] = r.reason;
  return out;
}

}  // namespace tolvia::adapters::dto
