#pragma once
// The submission key of a create form, and the identifiers derived from it.
//
// The interface gives every opened create dialog a key of its own and sends it
// with every press of the dialog's button, so that pressing again after a
// failure whose outcome could not be told is the same submission, not a new
// one. Where a record's identifier is random, its random part is then derived
// from the key instead of drawn: the retry makes the very identifier of the
// record the first press may have stored, and so finds that record instead of
// storing a second one. The identifier keeps its format ("PAY-…", "CHG-…", a
// version-4 UUID of 32 hexadecimal digits).
//
// The derivation is a keyed digest (base::ProcessKeyedDigest) of the road, the
// community, who submits and the key. A key chosen by a caller therefore
// cannot steer the identifier toward a record of someone else, and the same
// key with another community or creator gives another identifier: a retry
// only ever finds a record it would itself have written. What the form says
// is not part of it: a key names one submission, so a press with the same key
// and other content meets the record of the first content (or, where the
// identifier also carries a house or a month, the key's reservation,
// domain/repository/submission_repository.hpp) and is refused.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::domain::entity {

class Payment;
class Charge;
class Transaction;
class CommunicationTemplate;

// The request key that carries a submission key.
inline constexpr std::string_view kSubmissionKeyField = "submissionKey";

// A submission key: 32 lower-case hexadecimal digits (the interface draws 16
// random bytes).
class SubmissionKey {
 public:
  // An empty text: no key (older callers; the identifier stays random). Any
  // other text that is not 32 lower-case hexadecimal digits: a validation error
  // on "submissionKey", "submission key must be 32 lower-case hexadecimal digits".
  static base::Result<std::optional<SubmissionKey>> Parse(std::string_view text);

  const std::string& Text() const { return text_; }

 private:
  explicit SubmissionKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The bytes a submission's identifier is made of: the keyed digest of the
// parts (the road's name first), each written with its length so that no two
// lists of parts run together, and the key. The random source's failure
// (while the process secret is not yet drawn) is returned.
class SubmissionSeed {
 public:
  static base::Result<SubmissionSeed> Of(const SubmissionKey& key, std::initializer_list<std::string_view> parts);

  // Four characters of "A-Z0-9", each a byte of the digest modulo 36, as the
  // random identifiers of payments and charges.
  std::string Code() const;
  // A version-4 UUID as 32 lower-case hexadecimal digits.
  std::string UUID() const;

 private:
  explicit SubmissionSeed(std::string digest) : digest_(std::move(digest)) {}
  std::string digest_;
};

// The same record with the random part of its identifier taken from the seed
// (the rest of the identifier, and every other field, unchanged).
Payment WithSeededID(const Payment& payment, const SubmissionSeed& seed);
Charge WithSeededID(const Charge& charge, const SubmissionSeed& seed);
Transaction WithSeededID(const Transaction& transaction, const SubmissionSeed& seed);
CommunicationTemplate WithSeededID(const CommunicationTemplate& tmpl, const SubmissionSeed& seed);

}  // namespace tolvia::domain::entity
