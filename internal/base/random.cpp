/*
 * Draws random bytes and shapes them into strings, passwords, identifiers and the secret of a
 * keyed digest. Draws go through Fill, which uses the replacement source when one is set and
 * OpenSSL otherwise, and a failure travels back up as an error. The source and the digest's secret
 * each have their own mutex; the first digest takes the secret's and then the source's, so no code
 * may take them the other way round.
 */
#include "internal/base/random.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <climits>
#include <mutex>

namespace tolvia::base {

namespace {
std::mutex g_source_mu;
RandomSource& SourceSlot() {
  static RandomSource source;
  return source;
}

Status Fill(unsigned char* out, std::size_t n) {
  {
    std::lock_guard lock(g_source_mu);
    // The replacement runs with the mutex held, so it must not draw from this code or set another
    // source: the mutex is not recursive.
    if (SourceSlot()) return SourceSlot()(out, n);
  }
  if (n == 0) return Ok();
  // RAND_bytes takes an int, so a larger count is refused instead of being cut down by the cast.
  if (n > static_cast<std::size_t>(INT_MAX) || RAND_bytes(out, static_cast<int>(n)) != 1) {
    return Fail("crypto/rand: RAND_bytes failed");
  }
  return Ok();
}
}  // namespace

void SetRandomSourceForTesting(RandomSource source) {
  std::lock_guard lock(g_source_mu);
  SourceSlot() = std::move(source);
}

Result<std::string> RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  auto st = Fill(reinterpret_cast<unsigned char*>(out.data()), n);
  if (!st) return Fail(st.error());
  return out;
}

Result<std::string> RandomString(std::size_t n, std::string_view alphabet) {
  if (alphabet.empty() || alphabet.size() > 256) return Fail("random string: bad alphabet");
  // The largest multiple of the alphabet's size that fits in 256. For 74 characters it is 256 - 34
  // = 222: bytes 222 to 255 are dropped, and each character is left with exactly three byte
  // values.
  const unsigned limit = 256 - (256 % alphabet.size());  // accept bytes below this
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    // Eight bytes more than needed make up for some rejected ones; if too many are rejected, the
    // loop draws again for what is still missing.
    auto bytes = RandomBytes(n - out.size() + 8);
    if (!bytes) return Fail(bytes.error());
    for (unsigned char b : *bytes) {
      if (b >= limit) continue;
      out.push_back(alphabet[b % alphabet.size()]);
      if (out.size() == n) break;
    }
  }
  return out;
}

Result<std::string> TemporaryPassword() {
  static constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  static constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  static constexpr std::string_view kDigits = "0123456789";
  static const std::string alphabet =
      std::string(kLower) + std::string(kUpper) + std::string(kDigits) + std::string(kTemporaryPasswordSymbols);
  auto has = [](const std::string& text, std::string_view set) {
    return text.find_first_of(set) != std::string::npos;
  };
  // About 85 % of draws hold every class; the bound only stops a broken source.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    auto password = RandomString(kTemporaryPasswordLength, alphabet);
    if (!password) return Fail(password.error());
    if (has(*password, kLower) && has(*password, kUpper) && has(*password, kDigits) &&
        has(*password, kTemporaryPasswordSymbols)) {
      return password;
    }
  }
  return Fail("temporary password: the random source never gave every character class");
}

std::string HexEncode(std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Unsigned, so that 0xff gives the indexes 15 and 15 and not a negative one.
  for (unsigned char b : bytes) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xf]);
  }
  return out;
}

Result<std::string> NewUUIDHex() {
  auto bytes = RandomBytes(16);
  if (!bytes) return Fail(bytes.error());
  std::string b = *bytes;
  // The high half of byte 6 becomes the version, 4 (0xab turns into 0x4b), and the top two bits of
  // byte 8 become the variant, binary 10 (0xff turns into 0xbf). The other 122 bits stay random.
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  return HexEncode(b);
}

Result<std::string> RandomHex(std::size_t n) {
  auto bytes = RandomBytes(n);
  if (!bytes) return Fail(bytes.error());
  return HexEncode(*bytes);
}

Result<std::string> ProcessKeyedDigest(std::string_view message) {
  static std::mutex secret_mu;
  static std::string secret;
  std::string key;
  {
    std::lock_guard lock(secret_mu);
    if (secret.empty()) {
      auto drawn = RandomBytes(32);
      if (!drawn) return Fail(Wrap(drawn.error(), "keyed digest: draw secret"));
      secret = std::move(*drawn);
    }
    // Copied out so that the HMAC runs without the lock and callers do not wait for each other's
    // messages.
    key = secret;
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int out_len = 0;
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &out_len) == nullptr) {
    return Fail("keyed digest: HMAC failed");
  }
  return std::string(reinterpret_cast<const char*>(out), out_len);
}

}  // namespace tolvia::base
