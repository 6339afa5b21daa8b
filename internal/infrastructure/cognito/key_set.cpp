/*
 * Turns a JSON Web Key Set into OpenSSL public keys, stored by key id, and checks RS256 signatures
 * with them. Parse fills a set completely before handing it out as a pointer to const, so later
 * lookups and checks only read it and threads can share one set.
 */
#include "internal/infrastructure/cognito/key_set.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <exception>
#include <utility>

#include "internal/base/json.hpp"
#include "internal/base/text.hpp"

namespace tolvia::infrastructure::cognito {

namespace {

struct BNFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using BNPtr = std::unique_ptr<BIGNUM, BNFree>;

// Reads a base64url big-endian number; the common exponent "AQAB" decodes to the bytes 01 00 01,
// which is 65537. A missing, non-string, undecodable or empty field gives null, which makes
// RSAPublicKey reject the key.
BNPtr DecodeNumber(const base::Json& key, const char* name) {
  auto it = key.find(name);
  if (it == key.end() || !it->is_string()) return nullptr;
  auto bytes = base::Base64URLDecode(it->get<std::string>());
  if (!bytes || bytes->empty()) return nullptr;
  return BNPtr(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes->data()),
                         static_cast<int>(bytes->size()), nullptr));
}

// An RSA public key from its modulus and exponent, or nullptr.
std::shared_ptr<evp_pkey_st> RSAPublicKey(const base::Json& key) {
  BNPtr n = DecodeNumber(key, "n");
  BNPtr e = DecodeNumber(key, "e");
  if (!n || !e) return nullptr;
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  if (!bld) return nullptr;
  OSSL_PARAM* params = nullptr;
  if (OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
      OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1) {
    // Copies both numbers into `params`, so the builder can be freed next. Until then it only
    // refers to `n` and `e`, which must stay alive.
    params = OSSL_PARAM_BLD_to_param(bld);
  }
  OSSL_PARAM_BLD_free(bld);
  if (!params) return nullptr;
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
  if (pctx && EVP_PKEY_fromdata_init(pctx) == 1) {
    if (EVP_PKEY_fromdata(pctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) != 1) pkey = nullptr;
  }
  EVP_PKEY_CTX_free(pctx);
  OSSL_PARAM_free(params);
  if (!pkey) {
    // Failed OpenSSL calls leave entries in the thread's error queue, where later unrelated code
    // could take them for its own.
    ERR_clear_error();
    return nullptr;
  }
  return std::shared_ptr<evp_pkey_st>(pkey, EVP_PKEY_free);
}

}  // namespace

// A "keys" list without one usable key still parses: the result is an empty set, and each
// VerifyRS256 on it then fails as "not found".
base::Result<std::shared_ptr<const KeySet>> KeySet::Parse(std::string_view document) {
  auto parsed = base::ParseJson(document);
  if (!parsed) return base::Fail(base::Wrap(parsed.error(), "jwks: decode key set"));
  const base::Json& doc = *parsed;
  if (!doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array()) {
    return base::Fail("jwks: document has no \"keys\" list");
  }
  auto set = std::make_shared<KeySet>();
  try {
    for (const base::Json& key : doc["keys"]) {
      if (!key.is_object()) continue;
      if (base::JsonString(key, "kty") != "RSA") continue;
      const std::string use = base::JsonString(key, "use");
      // "use" and "alg" are optional in a key, so an absent one counts as fitting, while "use":
      // "enc" rules the key out.
      if (!use.empty() && use != "sig") continue;
      const std::string alg = base::JsonString(key, "alg");
      if (!alg.empty() && alg != "RS256") continue;
      const std::string kid = base::JsonString(key, "kid");
      // An id counts as taken only once its key was built, so a first key with broken numbers
      // leaves the id free for a later one.
      if (kid.empty() || set->keys_.contains(kid)) continue;
      if (auto pkey = RSAPublicKey(key)) set->keys_.emplace(kid, std::move(pkey));
    }
  } catch (const std::exception& e) {
    return base::Fail(std::string("jwks: decode key set: ") + e.what());
  }
  return std::shared_ptr<const KeySet>(std::move(set));
}

bool KeySet::Has(std::string_view kid) const { return keys_.find(kid) != keys_.end(); }

base::Status KeySet::VerifyRS256(std::string_view kid, std::string_view signing_input,
                                 std::string_view signature) const {
  auto it = keys_.find(kid);
  if (it == keys_.end()) return base::Fail("key id " + base::Quote(kid) + " not found in key set");
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  if (!md) return base::Fail("token signature is invalid");
  // No padding is set, because OpenSSL's default for RSA keys is the PKCS #1 v1.5 scheme RS256
  // needs.
  int rc = EVP_DigestVerifyInit(md, nullptr, EVP_sha256(), nullptr, it->second.get());
  if (rc == 1) {
    rc = EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signing_input.data()),
                          signing_input.size());
  }
  EVP_MD_CTX_free(md);
  // 1 means a match, 0 a mismatch and a negative value another error; anything but 1 is refused
  // with the same message.
  if (rc != 1) {
    ERR_clear_error();
    return base::Fail("token signature is invalid");
  }
  return base::Ok();
}

}  // namespace tolvia::infrastructure::cognito
