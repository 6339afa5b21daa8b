#pragma once
// AWS Signature Version 4 (header form).
//
//   cloud::SignRequest(request, creds, "us-east-1", "dynamodb", std::chrono::system_clock::now());
//
// adds X-Amz-Date, X-Amz-Security-Token (when the credentials carry a session
// token) and Authorization to the request. Every header already on the request
// is signed, plus Host (taken from the URL when the request has none; the HTTP
// client sends the same value). Its steps are exposed for tests.

#include <chrono>
#include <string>
#include <string_view>

#include "internal/cloud/credentials.hpp"
#include "internal/cloud/http.hpp"

namespace tolvia::cloud {

// Lower-case hex of SHA-256(data) and raw HMAC-SHA256(key, data).
std::string Sha256Hex(std::string_view data);
std::string HmacSha256(std::string_view key, std::string_view data);

// "20150830T123600Z" and "20150830" (UTC).
std::string AmzDate(std::chrono::system_clock::time_point t);

// Host header value of a URL: host, plus ":port" when it is not the scheme's default.
std::string HostOfUrl(std::string_view url);

struct SigningParts {
  std::string canonical_request;
  std::string string_to_sign;
  std::string signed_headers;  // "content-type;host;x-amz-date"
  std::string signature;       // lower-case hex
  std::string authorization;   // the Authorization header value
};

// Computes the signature of `request` as it stands (it must already carry
// X-Amz-Date, and X-Amz-Security-Token when used). Query parameters of the URL
// are sorted and re-encoded; the path is normalised and encoded once.
SigningParts ComputeSignature(const HttpRequest& request, const Credentials& credentials,
                              std::string_view region, std::string_view service,
                              std::chrono::system_clock::time_point when);

// Adds X-Amz-Date, Host (when absent), X-Amz-Security-Token (when present in the
// credentials) and Authorization.
void SignRequest(HttpRequest& request, const Credentials& credentials, std::string_view region,
                 std::string_view service, std::chrono::system_clock::time_point when);

}  // namespace tolvia::cloud
