#pragma once
// Test helpers: an RSA signing key with its public JWK, tokens signed with it,
// and a key-set endpoint on 127.0.0.1 that counts the fetches it serves.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/base/json.hpp"

struct evp_pkey_st;
namespace httplib {
class Server;
}

namespace tolvia::testsupport {

class TestKey {
 public:
  explicit TestKey(std::string kid);  // a fresh 2048-bit RSA key
  const std::string& Kid() const { return kid_; }
  // The public key as a JWK object ({"kty":"RSA","kid",...,"n","e"}).
  base::Json PublicJWK() const;
  // A compact RS256 token; the header carries `kid` (this key's id unless given).
  std::string Sign(const base::Json& claims, const std::string& kid = "") const;

 private:
  std::string kid_;
  std::shared_ptr<evp_pkey_st> pkey_;
};

// {"keys": [jwk...]}.
std::string KeySetDocument(const std::vector<const TestKey*>& keys);

// Serves a key-set document at /<pool>/.well-known/jwks.json (any path ending in
// "/.well-known/jwks.json" in fact) on a loopback port of its own.
class KeySetServer {
 public:
  KeySetServer();
  ~KeySetServer();
  void SetDocument(std::string document);
  // Answer this status with no document instead (0: serve the document).
  void SetStatus(int status);
  int Fetches() const { return fetches_.load(); }
  // "http://127.0.0.1:<port>"
  std::string Endpoint() const;
  // Answers a redirect to `location` for the key-set path.
  void SetRedirect(std::string location);

  httplib::Server& server() { return *server_; }

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::string document_;
  std::string redirect_;
  int status_ = 0;
  std::atomic<int> fetches_{0};
};

// Claims of a well-formed ID token of `pool` in `region` for `client_id`, issued
// now and valid for an hour.
base::Json IDTokenClaims(const std::string& region, const std::string& pool, const std::string& client_id,
                         const std::string& email);

// Seconds since the epoch, now plus `offset_seconds`.
long long UnixNowPlus(long long offset_seconds);

}  // namespace tolvia::testsupport
