/*
 * Makes RSA keys, signs tokens with them and serves their public halves over HTTP, so that token
 * checks can run against a local key set. A test puts PublicJWK objects into a KeySetDocument,
 * hands that to a KeySetServer and signs claims with the matching TestKey. The server answers on
 * its own threads, so mu_ guards the document, redirect and status, and a setter takes effect from
 * the next request.
 */
#include "internal/testsupport/token_keys.hpp"

#include <httplib.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "internal/base/text.hpp"
#include "internal/base/time.hpp"

namespace tolvia::testsupport {

namespace {
std::string BigEndian(const EVP_PKEY* pkey, const char* name) {
  BIGNUM* bn = nullptr;
  // With bn null, OpenSSL allocates the number, and this function must free it.
  if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) throw std::runtime_error("read RSA parameter");
  // BN_num_bytes gives the shortest length, so there are no leading zero bytes, as a JWK requires.
  // The exponent 65537 becomes the bytes 01 00 01, "AQAB" once encoded.
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return bytes;
}
}  // namespace

TestKey::TestKey(std::string kid) : kid_(std::move(kid)) {
  EVP_PKEY* pkey = EVP_RSA_gen(2048);
  if (!pkey) throw std::runtime_error("generate RSA key");
  // Copies of a TestKey share this one key, which is freed with the last of them.
  pkey_ = std::shared_ptr<evp_pkey_st>(pkey, EVP_PKEY_free);
}

base::Json TestKey::PublicJWK() const {
  return base::Json{{"kty", "RSA"},
                    {"alg", "RS256"},
                    {"use", "sig"},
                    {"kid", kid_},
                    {"n", base::Base64URLEncode(BigEndian(pkey_.get(), OSSL_PKEY_PARAM_RSA_N))},
                    {"e", base::Base64URLEncode(BigEndian(pkey_.get(), OSSL_PKEY_PARAM_RSA_E))}};
}

std::string TestKey::Sign(const base::Json& claims, const std::string& kid) const {
  // Another `kid` changes only the header; the signature still comes from this key, which lets a
  // test name an unknown or mismatched key.
  const base::Json header{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid.empty() ? kid_ : kid}};
  const std::string input =
      base::Base64URLEncode(header.dump()) + "." + base::Base64URLEncode(claims.dump());
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  std::size_t len = 0;
  // The null output buffer only asks for the signature's maximum size; the second EVP_DigestSign
  // call signs. The context has to be freed on each way out, the throws included.
  if (EVP_DigestSignInit(md, nullptr, EVP_sha256(), nullptr, pkey_.get()) != 1 ||
      EVP_DigestSign(md, nullptr, &len, reinterpret_cast<const unsigned char*>(input.data()),
                     input.size()) != 1) {
    EVP_MD_CTX_free(md);
    throw std::runtime_error("sign token");
  }
  std::string signature(len, '\0');
  if (EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &len,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    EVP_MD_CTX_free(md);
    throw std::runtime_error("sign token");
  }
  EVP_MD_CTX_free(md);
  signature.resize(len);
  return input + "." + base::Base64URLEncode(signature);
}

std::string KeySetDocument(const std::vector<const TestKey*>& keys) {
  base::Json list = base::Json::array();
  for (const TestKey* key : keys) list.push_back(key->PublicJWK());
  return base::Json{{"keys", list}}.dump();
}

KeySetServer::KeySetServer() : server_(std::make_unique<httplib::Server>()) {
  server_->Get(R"(.*/\.well-known/jwks\.json)", [this](const httplib::Request&, httplib::Response& res) {
    // Counted before the answer is chosen, so redirects and error statuses count as fetches too.
    fetches_++;
    std::lock_guard lock(mu_);
    // A redirect wins over a status, and an empty location turns it off.
    if (!redirect_.empty()) {
      res.set_redirect(redirect_);
      return;
    }
    if (status_ != 0) {
      res.status = status_;
      return;
    }
    res.set_content(document_, "application/json");
  });
  // A target for SetRedirect that serves the same document without counting a fetch.
  server_->Get("/elsewhere.json", [this](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(mu_);
    res.set_content(document_, "application/json");
  });
  // Binding comes before the thread starts, so the port is known when the constructor returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("bind key-set server");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits at most 500 times 10 ms, 5 seconds, for the server thread to be running.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

KeySetServer::~KeySetServer() {
  // stop() makes listen_after_bind return so that join can end; both must happen before the
  // members the handlers use are destroyed.
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void KeySetServer::SetDocument(std::string document) {
  std::lock_guard lock(mu_);
  document_ = std::move(document);
}

void KeySetServer::SetStatus(int status) {
  std::lock_guard lock(mu_);
  status_ = status;
}

void KeySetServer::SetRedirect(std::string location) {
  std::lock_guard lock(mu_);
  redirect_ = std::move(location);
}

std::string KeySetServer::Endpoint() const { return "http://127.0.0.1:" + std::to_string(port_); }

base::Json IDTokenClaims(const std::string& region, const std::string& pool, const std::string& client_id,
                         const std::string& email) {
  // The subject follows from the email, so one email is always the same user. Tenant and group are
  // fixed; a test needing others changes the returned object before signing.
  return base::Json{{"sub", "sub-" + email},
                    {"iss", "https://cognito-idp." + region + ".amazonaws.com/" + pool},
                    {"aud", client_id},
                    {"token_use", "id"},
                    {"email", email},
                    {"custom:tenant_id", "tenant-a"},
                    {"cognito:groups", base::Json::array({"admin"})},
                    {"iat", UnixNowPlus(0)},
                    {"exp", UnixNowPlus(3600)}};
}

// A negative offset gives a past time: an "exp" of UnixNowPlus(-60) makes a token that expired a
// minute ago.
long long UnixNowPlus(long long offset_seconds) { return base::UnixSeconds(base::Now()) + offset_seconds; }

}  // namespace tolvia::testsupport
