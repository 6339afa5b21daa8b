#pragma once
// Cloud credentials and the providers that hand them out.
//
//   auto creds = std::make_shared<cloud::StaticCredentialsProvider>(
//       cloud::Credentials{.access_key_id = id, .secret_access_key = secret});
//   auto dyn = std::make_shared<cloud::FuncCredentialsProvider>(
//       [](const base::Context& ctx) -> base::Result<cloud::Credentials> { ... });
//
// A provider is asked for keys with the call's Context on every signed attempt,
// so a dynamic provider can renew them with values carried by that context
// (the signed-in user's token). Providers must be safe to call from any thread.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::cloud {

struct Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::string session_token;  // empty: long-term keys
  // When the keys stop working; nullopt: they do not expire.
  std::optional<std::chrono::system_clock::time_point> expires;

  // True when `expires` is set and is at or before `now`.
  bool Expired(std::chrono::system_clock::time_point now = std::chrono::system_clock::now()) const;
};

class CredentialsProvider {
 public:
  virtual ~CredentialsProvider();
  virtual base::Result<Credentials> Retrieve(const base::Context& ctx) = 0;
};

// Always answers the same keys.
class StaticCredentialsProvider final : public CredentialsProvider {
 public:
  explicit StaticCredentialsProvider(Credentials credentials);
  base::Result<Credentials> Retrieve(const base::Context& ctx) override;

 private:
  Credentials credentials_;
};

// Answers whatever the callback answers (the callback does its own caching).
class FuncCredentialsProvider final : public CredentialsProvider {
 public:
  using Func = std::function<base::Result<Credentials>(const base::Context&)>;
  explicit FuncCredentialsProvider(Func func);
  base::Result<Credentials> Retrieve(const base::Context& ctx) override;

 private:
  Func func_;
};

}  // namespace tolvia::cloud
