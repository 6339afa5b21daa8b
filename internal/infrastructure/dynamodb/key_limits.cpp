/*
 * Refuses keys over the table's size limits by measuring texts in memory, before the service is
 * called. The item form gives each attribute name a role through RoleOf, takes the text under "S"
 * and has OverLimit compare its size with that role's limit; the two-text form goes straight to
 * OverLimit. The error itself belongs to the domain layer, so both layers recognise the same one.
 */
#include "internal/infrastructure/dynamodb/key_limits.hpp"

#include <nlohmann/json.hpp>

#include "internal/domain/repository/key_limits.hpp"

namespace tolvia::infrastructure::dynamodb {

namespace {

enum class KeyRole { kNone, kPartition, kSort };

// PK and SK, or an index key "GSI" + digits + "PK" / "SK".
KeyRole RoleOf(std::string_view name) {
  if (name == "PK") return KeyRole::kPartition;
  if (name == "SK") return KeyRole::kSort;
  // The shortest index key has six characters, as in "GSI1PK"; this also keeps size() - 5 below at
  // one or more.
  if (name.size() < 6 || !name.starts_with("GSI")) return KeyRole::kNone;
  // Leaves out three characters in front and two behind: "GSI12SK" has 7, so substr(3, 2) gives
  // "12".
  std::string_view digits = name.substr(3, name.size() - 5);
  for (char c : digits) {
    if (c < '0' || c > '9') return KeyRole::kNone;
  }
  if (name.ends_with("PK")) return KeyRole::kPartition;
  if (name.ends_with("SK")) return KeyRole::kSort;
  return KeyRole::kNone;
}

bool OverLimit(KeyRole role, std::size_t bytes) {
  // A text exactly at its limit passes, and kNone is over no limit.
  return (role == KeyRole::kPartition && bytes > kMaxPartitionKeyBytes) ||
         (role == KeyRole::kSort && bytes > kMaxSortKeyBytes);
}

}  // namespace

const base::Error& ErrKeyTooLong() { return domain::repository::ErrKeyTooLong(); }

bool IsKeyTooLong(const base::Error& err) { return domain::repository::IsKeyTooLong(err); }

base::Error CheckKeyLimits(const Json& item) {
  if (!item.is_object()) return {};
  for (auto it = item.begin(); it != item.end(); ++it) {
    const KeyRole role = RoleOf(it.key());
    if (role == KeyRole::kNone || !it->is_object()) continue;
    auto text = it->find("S");
    if (text == it->end() || !text->is_string()) continue;
    // std::string holds the UTF-8 bytes: its size is the service's measure.
    if (OverLimit(role, text->get_ref<const std::string&>().size())) return ErrKeyTooLong();
  }
  return {};
}

base::Error CheckKeyLimits(std::string_view pk, std::string_view sk) {
  if (OverLimit(KeyRole::kPartition, pk.size()) || OverLimit(KeyRole::kSort, sk.size())) return ErrKeyTooLong();
  return {};
}

}  // namespace tolvia::infrastructure::dynamodb
