/*
 * Computes time-based codes from a base32 secret: the secret is decoded to key bytes, the clock is
 * divided into 30-second steps, and CodeAt turns key and step into a number that is printed with
 * its leading zeros.
 */
#include "internal/testsupport/totp.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace tolvia::testsupport {

namespace {

std::string Base32Decode(const std::string& text) {
  std::string out;
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a';
    else if (c >= '2' && c <= '7') v = c - '2' + 26;
    else if (c == '=') break;
    else throw std::runtime_error("bad base32 secret");
    buffer = (buffer << 5) | static_cast<unsigned>(v);
    bits += 5;
    // At most 12 bits are pending here, so older bits shifted out of the buffer do not matter.
    // "ME" is 01100 00100: one byte, 0x61, and two left-over bits that are dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

int CodeAt(const std::string& key, long long step) {
  unsigned char counter[8];
  // The step is hashed as eight bytes, highest first.
  for (int i = 7; i >= 0; --i) {
    counter[i] = static_cast<unsigned char>(step & 0xFF);
    step >>= 8;
  }
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), counter, sizeof counter, mac, &len);
  // The offset is 0 to 15, so the four bytes read stay inside the 20-byte SHA-1 MAC. The 0x7F mask
  // keeps the number from going negative.
  const int offset = mac[len - 1] & 0x0F;
  const int binary = ((mac[offset] & 0x7F) << 24) | (mac[offset + 1] << 16) | (mac[offset + 2] << 8) | mac[offset + 3];
  return binary % 1000000;
}

long long Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string SixDigits(int code) {
  char text[8];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}

}  // namespace

std::string CurrentTOTP(const std::string& base32_secret) {
  // At second 28 of a step this sleeps 2 seconds and the next step's code is used.
  if (Now() % 30 >= 27) std::this_thread::sleep_for(std::chrono::seconds(30 - Now() % 30));
  return SixDigits(CodeAt(Base32Decode(base32_secret), Now() / 30));
}

std::string WrongTOTP(const std::string& base32_secret) {
  const std::string key = Base32Decode(base32_secret);
  const long long step = Now() / 30;
  // Also avoids the neighbouring steps' codes, which a verifier allowing for clock drift may
  // accept. At most two values are skipped, so the search cannot come back to the current code.
  int code = (CodeAt(key, step) + 1) % 1000000;
  while (code == CodeAt(key, step - 1) || code == CodeAt(key, step + 1)) code = (code + 1) % 1000000;
  return SixDigits(code);
}

}  // namespace tolvia::testsupport
