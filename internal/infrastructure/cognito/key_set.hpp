#pragma once
// A published set of token-signing keys (a JSON Web Key Set) and the RS256
// signature check made with one of its keys.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace tolvia::infrastructure::cognito {

class KeySet {
 public:
  // Parses {"keys": [...]}. RSA signing keys with a "kid", "n" and "e" are kept
  // (the first of a repeated id wins); keys of other kinds or uses, or whose
  // numbers do not decode, are skipped. A document that is not a key set fails.
  static base::Result<std::shared_ptr<const KeySet>> Parse(std::string_view document);

  bool Has(std::string_view kid) const;
  std::size_t Size() const { return keys_.size(); }

  // Checks an RS256 (RSASSA-PKCS1-v1_5 with SHA-256) signature of
  // `signing_input` with the key named `kid`.
  base::Status VerifyRS256(std::string_view kid, std::string_view signing_input,
                           std::string_view signature) const;

 private:
  std::map<std::string, std::shared_ptr<evp_pkey_st>, std::less<>> keys_;
};

}  // namespace tolvia::infrastructure::cognito
