/*
 * Turns 16 random bytes into a version-4 UUID in hexadecimal.
 */
#include "internal/domain/entity/uuid.hpp"

#include "internal/base/random.hpp"

namespace tolvia::domain::entity {

base::Result<std::string> NewUUID() {
  auto bytes = base::RandomBytes(16);
  if (!bytes) return base::Fail(base::Wrap(bytes.error(), "failed to generate uuid"));
  std::string b = std::move(*bytes);
  // A drawn 0xFF becomes 0x4F here and 0xBF in byte 8; the other 122 bits stay random.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);  // variant 10
  return base::HexEncode(b);
}

}  // namespace tolvia::domain::entity
