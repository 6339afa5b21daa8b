/*
 * Decides when keys count as expired and implements two providers, one answering from stored keys
 * and one from a callback. Both report unusable set-up as an error result from Retrieve, not at
 * construction.
 */
#include "internal/cloud/credentials.hpp"

#include <utility>

namespace tolvia::cloud {

bool Credentials::Expired(std::chrono::system_clock::time_point now) const {
  return expires.has_value() && *expires <= now;
}

CredentialsProvider::~CredentialsProvider() = default;

StaticCredentialsProvider::StaticCredentialsProvider(Credentials credentials)
    : credentials_(std::move(credentials)) {}

base::Result<Credentials> StaticCredentialsProvider::Retrieve(const base::Context&) {
  if (credentials_.access_key_id.empty() || credentials_.secret_access_key.empty()) {
    return base::Fail("static credentials are empty");
  }
  return credentials_;
}

FuncCredentialsProvider::FuncCredentialsProvider(Func func) : func_(std::move(func)) {}

base::Result<Credentials> FuncCredentialsProvider::Retrieve(const base::Context& ctx) {
  // Calling an empty std::function would throw std::bad_function_call.
  if (!func_) return base::Fail("credentials provider has no function");
  return func_(ctx);
}

}  // namespace tolvia::cloud
