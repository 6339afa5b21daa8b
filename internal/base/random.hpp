#pragma once
// Cryptographic randomness (OpenSSL RAND_bytes): bytes, identifiers drawn from
// an alphabet, and version-4 UUIDs written as 32 lower-case hex digits.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::base {

// n random bytes, or the error of the random source.
Result<std::string> RandomBytes(std::size_t n);
// n characters drawn uniformly from `alphabet` (rejection sampling, no bias).
Result<std::string> RandomString(std::size_t n, std::string_view alphabet);
// A temporary password that a user pool with the standard password policy
// accepts: 16 characters, at least one each of a-z, A-Z, 0-9 and the symbols
// of kTemporaryPasswordSymbols. Drawn uniformly over all such passwords (every
// character uniform over the whole alphabet, a draw missing a class is thrown
// away whole), so no position or class is favoured.
inline constexpr std::size_t kTemporaryPasswordLength = 16;
// Symbols that the pool's policy counts, that survive an e-mail's HTML and a
// copy and paste unchanged.
inline constexpr std::string_view kTemporaryPasswordSymbols = "!#$%*+-=?@^_";
Result<std::string> TemporaryPassword();
// A version-4 UUID as 32 lower-case hexadecimal digits, no dashes.
Result<std::string> NewUUIDHex();
// 32 random hex digits (tokens).
Result<std::string> RandomHex(std::size_t bytes);

std::string HexEncode(std::string_view bytes);

// HMAC-SHA256 of `message` under a secret of this process (32 bytes drawn from
// the random source on first use and kept until the process ends): 32 bytes
// that no one without the secret can steer or foresee, the same for the same
// message for as long as the process runs. A failure of the random source
// while the secret is not yet drawn is returned (and the draw tried again next
// time).
Result<std::string> ProcessKeyedDigest(std::string_view message);

// Tests can replace the source to exercise failures; nullptr restores OpenSSL.
using RandomSource = std::function<Status(unsigned char* out, std::size_t n)>;
void SetRandomSourceForTesting(RandomSource source);

}  // namespace tolvia::base
