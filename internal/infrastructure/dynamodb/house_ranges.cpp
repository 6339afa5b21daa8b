#include "internal/infrastructure/dynamodb/house_ranges.hpp"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/attributes.hpp"
#include "internal/infrastructure/dynamodb/batch_writer.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

constexpr std::string_view kHousePrefix = "HOUSE#";
// Ranges one call reads at most (each split asks for fewer parts near it).
constexpr int kMaxRanges = 1024;
// Parts a span is cut into per page it is expected to hold: more than one, so
// that most parts end with their first page although the keys do not spread
// evenly.
constexpr double kPartsPerPage = 1.5;
// The keys between the two end pages are cut into at least this many parts.
constexpr int kFewestPartsAfterFirstPages = 4;

std::string SortKey(const Json& item) { return OptString(item, "GSI1SK"); }

// The answer's LastEvaluatedKey, or null when the answer is the last page.
Json TakeLastKey(Json& answer) {
  auto last = answer.find("LastEvaluatedKey");
  if (last == answer.end() || !last->is_object() || last->empty()) return Json();
  return std::move(*last);
}

// The answer's items, moved out.
std::vector<Json> TakeItems(Json& answer) {
  auto items = answer.find("Items");
  if (items == answer.end() || !items->is_array()) return {};
  return std::move(items->get_ref<Json::array_t&>());
}

// Asks for GSI1SK too when the request names the attributes it wants.
void ProjectSortKey(Json& request) {
  auto projection = request.find("ProjectionExpression");
  if (projection == request.end() || !projection->is_string()) return;
  const Json& names = request["ExpressionAttributeNames"];
  std::string text = projection->get<std::string>();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string token = text.substr(start, end - start);
    token.erase(0, token.find_first_not_of(' '));
    token.erase(token.find_last_not_of(' ') + 1);
    if (token == "GSI1SK" || (names.contains(token) && names[token] == "GSI1SK")) return;
    start = end + 1;
  }
  // PrefixQuery names the sort key "#sk".
  request["ExpressionAttributeNames"]["#sk"] = "GSI1SK";
  *projection = text + ", #sk";
}

// The query narrowed to GSI1SK between `lo` and `hi`, both included.
Json RangeQuery(const Json& request, const std::string& lo, const std::string& hi) {
  Json narrowed = request;
  narrowed["KeyConditionExpression"] = "#pk = :pk AND #sk BETWEEN :lo AND :hi";
  Json& values = narrowed["ExpressionAttributeValues"];
  values.erase(":sk");
  values[":lo"] = cloud::attr::S(lo);
  values[":hi"] = cloud::attr::S(hi);
  return narrowed;
}

// The items of one key range, in key order, and how reading them ended.
struct Part {
  std::vector<Json> items;
  base::Error error;
};

// One page to read: of the range from `lo` (included or not) up to `hi`
// (excluded), going on after `start_key` when it is set.
struct Task {
  Part* part = nullptr;
  std::string lo;
  bool lo_included = true;
  std::string hi;
  Json start_key;
};

// How many parts a span of keys is worth, by the span one page covered.
int PartsFor(double left, double covered, int most) {
  if (!(left > 0)) return 1;
  if (!(covered > 0)) return most;
  const double parts = std::ceil(kPartsPerPage * left / covered);
  return static_cast<int>(std::clamp(parts, 1.0, static_cast<double>(most)));
}

// The ranges after the first two pages: a queue of pages read by a few
// workers; a page that ends before its range does puts the rest back, cut.
class RangeWalk {
 public:
  RangeWalk(const base::Context& ctx, TableClient& client, const Json& request)
      : ctx_(ctx), client_(client), request_(request) {}

  // A part of its own for the range starting at `lo`.
  Part* NewPart(const std::string& lo) {
    std::lock_guard lock(mu_);
    ++ranges_;
    return parts_.emplace(lo, std::make_unique<Part>()).first->second.get();
  }

  // The range (lo, hi) cut into up to `parts` ranges, queued.
  void Cut(Part* first, const std::string& lo, bool lo_included, const std::string& hi, Json start_key,
           int parts) {
    {
      std::lock_guard lock(mu_);
      parts = std::max(1, std::min(parts, kMaxRanges - ranges_ + 1));
    }
    const std::string& from = start_key.is_null() ? lo : SortKeyOfKey(start_key);
    std::vector<std::string> bounds = parts > 1 ? HouseKeyBounds(from, hi, parts) : std::vector<std::string>();
    std::vector<Task> tasks;
    tasks.push_back(Task{first, lo, lo_included, bounds.empty() ? hi : bounds.front(), std::move(start_key)});
    for (std::size_t i = 0; i < bounds.size(); ++i) {
      tasks.push_back(Task{NewPart(bounds[i]), bounds[i], true, i + 1 < bounds.size() ? bounds[i + 1] : hi, Json()});
    }
    std::lock_guard lock(mu_);
    for (Task& t : tasks) queue_.push_back(std::move(t));
    cv_.notify_all();
  }

  void Run(int workers) {
    RunWorkers(static_cast<std::size_t>(workers), [this] { Work(); });
  }

  // The parts in key order.
  std::vector<Part*> Parts() {
    std::vector<Part*> out;
    for (auto& [lo, part] : parts_) out.push_back(part.get());
    return out;
  }

 private:
  static std::string SortKeyOfKey(const Json& key) { return SortKey(key); }

  void Work() {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stop_ || !queue_.empty() || busy_ == 0; });
        if (stop_ || queue_.empty()) {
          cv_.notify_all();
          return;
        }
        task = std::move(queue_.front());
        queue_.pop_front();
        ++busy_;
      }
      try {
        Read(std::move(task));
      } catch (const std::exception& e) {
        Stop(task.part, base::Error::New(std::string("range read failed: ") + e.what()));
      }
      std::lock_guard lock(mu_);
      --busy_;
      cv_.notify_all();
    }
  }

  void Stop(Part* part, base::Error error) {
    std::lock_guard lock(mu_);
    if (part && !part->error) part->error = std::move(error);
    stop_ = true;
    cv_.notify_all();
  }

  void Read(Task task) {
    Json request = RangeQuery(request_, task.lo, task.hi);
    if (!task.start_key.is_null()) request["ExclusiveStartKey"] = task.start_key;
    auto answer = client_.Query(ctx_, request);
    if (!answer) return Stop(task.part, ctx_.Err() ? ctx_.Err() : answer.error());
    for (Json& item : TakeItems(*answer)) {
      const std::string key = SortKey(item);
      if (key < task.lo || (key == task.lo && !task.lo_included) || key >= task.hi) continue;
      task.part->items.push_back(std::move(item));
    }
    Json last = TakeLastKey(*answer);
    if (last.is_null()) return;
    const std::string stopped = SortKey(last);
    const std::string from = task.start_key.is_null() ? task.lo : SortKey(task.start_key);
    const int parts = PartsFor(HouseKeyPosition(task.hi) - HouseKeyPosition(stopped),
                               HouseKeyPosition(stopped) - HouseKeyPosition(from), kHouseRangeSplit);
    Cut(task.part, task.lo, task.lo_included, task.hi, std::move(last), parts);
  }

  const base::Context& ctx_;
  TableClient& client_;
  const Json& request_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, std::unique_ptr<Part>> parts_;  // by the key each range starts at
  std::deque<Task> queue_;
  int busy_ = 0;
  int ranges_ = 0;
  bool stop_ = false;
};

// One page from one end of the whole range.
struct EndPage {
  std::vector<Json> items;  // in the page's order
  Json last;                // null: the page reached the other end
  base::Error error;
};

EndPage ReadEnd(const base::Context& ctx, TableClient& client, Json request, bool forward) {
  request["ScanIndexForward"] = forward;
  EndPage page;
  try {
    auto answer = client.Query(ctx, request);
    if (!answer) {
      page.error = ctx.Err() ? ctx.Err() : answer.error();
      return page;
    }
    page.items = TakeItems(*answer);
    page.last = TakeLastKey(*answer);
  } catch (const std::exception& e) {
    page.error = base::Error::New(std::string("range read failed: ") + e.what());
  }
  return page;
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

// The order of a byte among the house ID characters: the digits, the upper-
// and the lower-case letters one step each, every gap between them one step.
constexpr int kRanks = 66;
int Rank(unsigned char c) {
  if (c < '0') return 0;
  if (c <= '9') return 1 + (c - '0');
  if (c < 'A') return 11;
  if (c <= 'Z') return 12 + (c - 'A');
  if (c < 'a') return 38;
  if (c <= 'z') return 39 + (c - 'a');
  return 65;
}

}  // namespace

double HouseKeyPosition(std::string_view key) {
  if (key.starts_with(kHousePrefix)) {
    key.remove_prefix(kHousePrefix.size());
  } else {
    return key < kHousePrefix ? 0.0 : 1.0;
  }
  double position = 0;
  double scale = 1;
  for (std::size_t i = 0; i < key.size() && i < 8; ++i) {
    scale /= kRanks;
    position += Rank(static_cast<unsigned char>(key[i])) * scale;
  }
  return position;
}

std::vector<std::string> HouseKeyBounds(std::string_view first, std::string_view last, int segments) {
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

base::Result<std::vector<Json>> QueryHouseKeys(const base::Context& ctx, TableClient& client, Json request) {
  ProjectSortKey(request);

  // 1. A page from each end at once.
  EndPage back;
  EndPage front;
  {
    std::jthread from_the_end([&] { back = ReadEnd(ctx, client, request, /*forward=*/false); });
    front = ReadEnd(ctx, client, request, /*forward=*/true);
  }
  if (front.error) return base::Fail(front.error);
  if (front.last.is_null()) return std::move(front.items);
  if (back.error) return base::Fail(back.error);
  std::reverse(back.items.begin(), back.items.end());
  if (back.last.is_null()) return std::move(back.items);

  const std::string front_stop = SortKey(front.last);
  const std::string back_stop = SortKey(back.last);
  std::vector<Json> out = std::move(front.items);
  auto append_back = [&] {
    for (Json& item : back.items) {
      if (SortKey(item) > front_stop) out.push_back(std::move(item));
    }
  };
  if (back_stop <= front_stop) {  // the two pages met
    append_back();
    return out;
  }

  // 2. The keys between the two pages, cut by the span each page covered.
  const double front_from = out.empty() ? 0.0 : HouseKeyPosition(SortKey(out.front()));
  const double back_to = back.items.empty() ? 1.0 : HouseKeyPosition(SortKey(back.items.back()));
  const double covered = std::min(HouseKeyPosition(front_stop) - front_from, back_to - HouseKeyPosition(back_stop));
  const int parts = std::max(kFewestPartsAfterFirstPages,
                             PartsFor(HouseKeyPosition(back_stop) - HouseKeyPosition(front_stop), covered,
                                      kHouseRangesAfterFirstPages));
  RangeWalk walk(ctx, client, request);
  walk.Cut(walk.NewPart(front_stop), front_stop, /*lo_included=*/false, back_stop, Json(), parts);
  walk.Run(kConcurrentHouseRanges);

  // 3. The parts in key order; the first failure is the one a single walk meets first.
  const std::vector<Part*> middle = walk.Parts();
  for (Part* part : middle) {
    if (part->error) return base::Fail(part->error);
  }
  for (Part* part : middle) std::move(part->items.begin(), part->items.end(), std::back_inserter(out));
  append_back();
  return out;
}

}  // namespace tolvia::infrastructure::dynamodb
