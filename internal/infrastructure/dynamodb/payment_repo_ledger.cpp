#include "internal/infrastructure/dynamodb/payment_repo_ledger.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/query.hpp"
#include "internal/infrastructure/dynamodb/repo_util.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace attr = cloud::attr;
using domain::entity::Payment;
using domain::entity::Residence;
using domain::repository::CommunityLedger;
using domain::repository::PaymentMonths;

namespace {

constexpr std::string_view kHousePrefix = "HOUSE#";
// The first text after every "HOUSE#" one ('$' follows '#').
constexpr std::string_view kHouseRangeEnd = "HOUSE$";

// What the table's filter keeps of the payments, tested again here so that an
// item is a payment exactly when the filter's month test let it through.
bool MonthSelected(const Json& item, const PaymentMonths& months, const std::string& year_prefix) {
  if (!item.contains("monthPaid")) return false;
  const std::string month = OptString(item, "monthPaid");
  if (months.kind == PaymentMonths::Kind::kYear) return month.starts_with(year_prefix);
  return months.first_month <= month && month <= months.last_month;
}

Json LedgerQuery(const std::string& table, std::string_view tenant_id, const PaymentMonths& months,
                 const std::string& year_prefix) {
  Json request = PrefixQuery(table, kGSI1Keys, GSI1PK(tenant_id), kHousePrefix);
  Json& names = request["ExpressionAttributeNames"];
  names["#main_sk"] = "SK";
  names["#monthPaid"] = "monthPaid";
  Json& values = request["ExpressionAttributeValues"];
  values[":metadata"] = attr::S(kMetadataSK);
  std::string filter = "#main_sk = :metadata OR ";
  if (months.kind == PaymentMonths::Kind::kYear) {
    filter += "begins_with(#monthPaid, :year_prefix)";
    values[":year_prefix"] = attr::S(year_prefix);
  } else {
    filter += "#monthPaid BETWEEN :startMonth AND :endMonth";
    values[":startMonth"] = attr::S(months.first_month);
    values[":endMonth"] = attr::S(months.last_month);
  }
  request["FilterExpression"] = std::move(filter);
  request["ScanIndexForward"] = true;
  // GSI1SK tells where an item lies against the bounds of the pass's ranges.
  std::vector<std::string_view> projected = {"PK", "SK", "GSI1SK"};
  for (std::string_view a : ResidenceReadAttributes()) projected.push_back(a);
  for (std::string_view a : PaymentReadAttributes()) projected.push_back(a);
  ProjectAttributes(request, projected);
  return request;
}

// The ledger query narrowed to GSI1SK between `lo` and `hi` (both included).
Json RangeQuery(Json request, const std::string& lo, const std::string& hi) {
  request["KeyConditionExpression"] = "#pk = :pk AND #sk BETWEEN :lo AND :hi";
  Json& values = request["ExpressionAttributeValues"];
  values.erase(":sk");
  values[":lo"] = attr::S(lo);
  values[":hi"] = attr::S(hi);
  return request;
}

// The partition's last "HOUSE#" key, or nullopt when it holds none.
base::Result<std::optional<std::string>> LastHouseKey(const base::Context& ctx, DynamoDBClient& client,
                                                      const std::string& table, std::string_view tenant_id) {
  Json request = PrefixQuery(table, kGSI1Keys, GSI1PK(tenant_id), kHousePrefix);
  request["ProjectionExpression"] = "#sk";
  request["ScanIndexForward"] = false;
  request["Limit"] = 1;
  TOLVIA_TRY_ASSIGN(auto answer, client.Query(ctx, request));
  auto items = answer.find("Items");
  if (items == answer.end() || !items->is_array() || items->empty()) return std::optional<std::string>();
  return std::optional<std::string>(OptString((*items)[0], "GSI1SK"));
}

// What one stretch of the pass collected, and how it ended.
struct Collected {
  std::vector<Residence> residences;
  std::vector<Payment> payments;
  base::Error walk_error;

  void Take(Json&& item, const PaymentMonths& months, const std::string& year_prefix) {
    const Json taken = std::move(item);
    if (OptString(taken, "SK") == kMetadataSK) {
      auto residence = ItemToResidence(taken);
      if (residence) {
        residences.push_back(std::move(*residence));
      } else {
        LogUndecodable(taken, residence.error(), "unmarshal residence");
      }
    }
    if (MonthSelected(taken, months, year_prefix)) {
      auto payment = ItemToPayment(taken);
      if (payment) {
        payments.push_back(std::move(*payment));
      } else {
        LogUndecodable(taken, payment.error(), "unmarshal payment");
      }
    }
  }
};

// One key range of the pass after the first page.
struct Segment {
  std::string lo;
  std::string hi;
  bool hi_is_bound = false;  // else hi is the end of the "HOUSE#" range
  Json start_key;            // where the first page's walk stopped (first range only)
};

// The items of the answer's pages that belong to the segment, to `out`, until
// the last page or a failure (here or, through `stop`, in another segment).
void WalkSegment(const base::Context& ctx, DynamoDBClient& client, Json request, const Segment& segment,
                 const PaymentMonths& months, const std::string& year_prefix, std::atomic<bool>& stop,
                 Collected& out) {
  if (!segment.start_key.is_null()) request["ExclusiveStartKey"] = segment.start_key;
  for (;;) {
    if (stop.load()) return;
    auto answer = client.Query(ctx, request);
    if (!answer) {
      out.walk_error = answer.error();
      stop = true;
      return;
    }
    if (auto items = answer->find("Items"); items != answer->end() && items->is_array()) {
      for (Json& item : *items) {
        const std::string key = OptString(item, "GSI1SK");
        // An item on the bound is the next range's; the range's end lies just past "HOUSE#".
        if (segment.hi_is_bound ? key == segment.hi : !key.starts_with(kHousePrefix)) continue;
        out.Take(std::move(item), months, year_prefix);
      }
    }
    auto last = answer->find("LastEvaluatedKey");
    if (last == answer->end() || !last->is_object() || last->empty()) return;
    request["ExclusiveStartKey"] = std::move(*last);
  }
}

// The house ID part of a GSI1SK text: after "HOUSE#", up to the next "#".
std::string_view HousePart(std::string_view key) {
  if (key.starts_with(kHousePrefix)) key.remove_prefix(kHousePrefix.size());
  return key.substr(0, key.find('#'));
}

constexpr std::string_view kAnyKind = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The characters of the kind of `c` (digits, upper- or lower-case ASCII
// letters); none for any other byte.
std::string_view KindOf(char c) {
  if (c >= '0' && c <= '9') return kAnyKind.substr(0, 10);
  if (c >= 'A' && c <= 'Z') return kAnyKind.substr(10, 26);
  if (c >= 'a' && c <= 'z') return kAnyKind.substr(36, 26);
  return {};
}

// The characters of the kinds the two IDs have at `at`, in byte order.
std::string KindsAt(std::string_view a, std::string_view b, std::size_t at) {
  std::string chars;
  for (std::string_view id : {a, b}) {
    if (at < id.size()) chars += KindOf(id[at]);
  }
  std::sort(chars.begin(), chars.end());
  chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
  return chars;
}

}  // namespace

std::vector<std::string> LedgerSegmentBounds(std::string_view first, std::string_view last, int segments) {
  std::vector<std::string> bounds;
  if (segments < 2 || first >= last) return bounds;
  const std::string_view a = HousePart(first);
  const std::string_view b = HousePart(last);
  std::size_t common = 0;
  while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
  // A bound is sent as a text: never cut a multi-byte character.
  while (common > 0 && (static_cast<unsigned char>(a[common - 1]) & 0xC0) == 0x80) --common;
  if (common > 0 && (static_cast<unsigned char>(a[common - 1]) & 0x80) != 0) --common;
  const std::string stem = std::string(kHousePrefix) + std::string(a.substr(0, common));
  std::string one = KindsAt(a, b, common);
  std::string two = KindsAt(a, b, common + 1);
  if (one.empty()) {  // the IDs part at characters of no kind: cut by every kind
    one = two = std::string(kAnyKind);
  }
  std::vector<std::string> candidates;
  for (char c : one) {
    candidates.push_back(stem + c);
    for (char d : two) candidates.push_back(stem + c + d);
  }
  std::erase_if(candidates, [&](const std::string& s) { return !(first < s && s < last); });
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  const std::size_t n = static_cast<std::size_t>(segments);
  if (candidates.size() < n) return candidates;
  for (std::size_t i = 1; i < n; ++i) bounds.push_back(std::move(candidates[i * candidates.size() / n]));
  return bounds;
}

CommunityLedgerRepo::CommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client, std::string table_name)
    : client_(ClientOrMissing(std::move(client))), table_name_(std::move(table_name)) {}

std::shared_ptr<CommunityLedgerRepo> NewCommunityLedgerRepo(std::shared_ptr<DynamoDBClient> client,
                                                            std::string table_name) {
  return std::make_shared<CommunityLedgerRepo>(std::move(client), std::move(table_name));
}

CommunityLedger CommunityLedgerRepo::ReadLedger(const base::Context& ctx, std::string_view tenant_id,
                                                const PaymentMonths& months) {
  const std::string year_prefix = std::to_string(months.year) + "-";
  const Json request = LedgerQuery(table_name_, tenant_id, months, year_prefix);
  std::vector<Collected> parts(1);

  // The first page as one query: a small community ends here.
  Json start_key;
  std::string first_rest;  // the first page's last key
  if (auto answer = client_->Query(ctx, request); !answer) {
    parts[0].walk_error = answer.error();
  } else {
    if (auto items = answer->find("Items"); items != answer->end() && items->is_array()) {
      for (Json& item : *items) parts[0].Take(std::move(item), months, year_prefix);
    }
    if (auto last = answer->find("LastEvaluatedKey"); last != answer->end() && last->is_object() && !last->empty()) {
      first_rest = OptString(*last, "GSI1SK");
      start_key = std::move(*last);
    }
  }

  if (!start_key.is_null()) {
    std::vector<Segment> segments;
    auto last_key = LastHouseKey(ctx, *client_, table_name_, tenant_id);
    if (!last_key) {
      parts[0].walk_error = last_key.error();
    } else {
      const std::vector<std::string> bounds =
          LedgerSegmentBounds(first_rest, last_key->value_or(first_rest), kLedgerSegments);
      for (std::size_t i = 0; i <= bounds.size(); ++i) {
        Segment& s = segments.emplace_back();
        s.lo = i == 0 ? first_rest : bounds[i - 1];
        s.hi_is_bound = i < bounds.size();
        s.hi = s.hi_is_bound ? bounds[i] : std::string(kHouseRangeEnd);
      }
      segments[0].start_key = std::move(start_key);
    }
    parts.resize(1 + segments.size());
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
      for (std::size_t i = next.fetch_add(1); i < segments.size(); i = next.fetch_add(1)) {
        Collected& out = parts[1 + i];
        try {
          WalkSegment(ctx, *client_, RangeQuery(request, segments[i].lo, segments[i].hi), segments[i], months,
                      year_prefix, stop, out);
        } catch (const std::exception& e) {
          out.walk_error = base::Error::New(std::string("ledger read failed: ") + e.what());
          stop = true;
        } catch (...) {
          out.walk_error = base::Error::New("ledger read failed");
          stop = true;
        }
      }
    };
    RunWorkers(std::min<std::size_t>(kConcurrentLedgerSegments, segments.size()), worker);
  }

  // The parts in key order: the first failure is the one a single walk meets first.
  std::vector<Residence> residences;
  std::vector<Payment> payments;
  base::Error residence_error;
  base::Error payment_error;
  base::Error walk_error;
  for (Collected& part : parts) {
    if (!walk_error) walk_error = part.walk_error;
    std::move(part.residences.begin(), part.residences.end(), std::back_inserter(residences));
    std::move(part.payments.begin(), part.payments.end(), std::back_inserter(payments));
  }
  if (walk_error) {
    residence_error = base::Wrap(walk_error, "residence find by tenant failed");
    payment_error = base::Wrap(walk_error, months.kind == PaymentMonths::Kind::kYear
                                               ? "payment find by tenant and year failed"
                                               : "find payments by month range failed");
  }
  CommunityLedger ledger;
  if (residence_error) {
    ledger.residences = base::Fail(std::move(residence_error));
  } else {
    ledger.residences = std::move(residences);
  }
  if (payment_error) {
    ledger.payments = base::Fail(std::move(payment_error));
  } else {
    ledger.payments = std::move(payments);
  }
  return ledger;
}

}  // namespace tolvia::infrastructure::dynamodb
