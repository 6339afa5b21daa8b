#pragma once
// Test helper: the current six-digit authenticator code of a base32 secret
// (RFC 6238: HMAC-SHA1, 30-second steps).

#include <string>

namespace tolvia::testsupport {

// Waits out the last seconds of a step first, so the code stays valid while it
// travels to the pool.
std::string CurrentTOTP(const std::string& base32_secret);

// A six-digit code that is not the current one.
std::string WrongTOTP(const std::string& base32_secret);

}  // namespace tolvia::testsupport
