/*
 * Makes the house part and the random part of an identifier; the two functions share no state.
 */
#include "internal/domain/entity/random_code.hpp"

#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/domain/entity/residence.hpp"

namespace tolvia::domain::entity::internal {

std::string HouseCode(std::string_view house_id) {
  // Normalising an ID that is already normalised changes nothing, so callers may pass either form:
  // "a-12" and "a12" both give "A12".
  std::string code = base::ToUpper(NormalizeHouseID(house_id));
  return code.empty() ? std::string("UNK") : code;
}

base::Result<std::string> RandomCode() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  auto bytes = base::RandomBytes(4);
  if (!bytes) return base::Fail(base::Wrap(bytes.error(), "failed to generate random bytes"));
  std::string code;
  for (unsigned char b : *bytes) code.push_back(kAlphabet[b % kAlphabet.size()]);
  return code;
}

}  // namespace tolvia::domain::entity::internal
