/*
 * Derives record identifiers from a submission key, so that the same seed gives the same
 * identifier again. Parse validates the key, SubmissionSeed::Of mixes it with the caller's parts
 * into a keyed digest, and Code and UUID cut identifiers out of that digest. The WithSeededID
 * overloads then rebuild an entity with the new identifier and its other fields copied over.
 */
#include "internal/domain/entity/submission.hpp"

#include "internal/base/random.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/transaction.hpp"

namespace tolvia::domain::entity {

namespace {

constexpr std::size_t kKeyLength = 32;
constexpr std::size_t kCodeLength = 4;

// Capitals are refused rather than converted, so a key has just one accepted spelling.
bool LowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The identifier with its last four characters (the random code) replaced.
std::string WithCode(const std::string& id, const std::string& code) {
  // An identifier too short to hold a code is kept whole and extended: "AB" with code "X7Q2" gives
  // "ABX7Q2", while "P-ABCD" becomes "P-X7Q2".
  if (id.size() < kCodeLength) return id + code;
  return id.substr(0, id.size() - kCodeLength) + code;
}

}  // namespace

base::Result<std::optional<SubmissionKey>> SubmissionKey::Parse(std::string_view text) {
  // No key is a success with an empty optional, so callers must test both the result and the
  // optional inside it.
  if (text.empty()) return std::optional<SubmissionKey>{};
  bool ok = text.size() == kKeyLength;
  // The loop is skipped when the length is wrong and stops at the first bad character.
  for (std::size_t i = 0; ok && i < text.size(); ++i) ok = LowerHex(text[i]);
  if (!ok) {
    return base::Fail(base::Invalid(std::string(kSubmissionKeyField)),
                      "submission key must be 32 lower-case hexadecimal digits");
  }
  return std::optional<SubmissionKey>{SubmissionKey(std::string(text))};
}

base::Result<SubmissionSeed> SubmissionSeed::Of(const SubmissionKey& key,
                                                std::initializer_list<std::string_view> parts) {
  std::string message;
  for (std::string_view part : parts) {
    // The length prefix keeps the parts apart: "ab","c" becomes "2:ab1:c" and "a","bc" becomes
    // "1:a2:bc", where plain joining would give "abc" for both. The order of the parts matters as
    // well.
    message += std::to_string(part.size());
    message += ':';
    message += part;
  }
  // Cannot be mistaken for another part, because each part starts with a decimal length.
  message += "key:";
  message += key.Text();
  TOLVIA_TRY_ASSIGN(auto digest, base::ProcessKeyedDigest(message));
  return SubmissionSeed(std::move(digest));
}

std::string SubmissionSeed::Code() const {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string code;
  for (std::size_t i = 0; i < kCodeLength; ++i) {
    // The cast keeps bytes above 127 from turning into negative values where char is signed. A
    // byte of 37 gives 37 % 36 = 1, the letter B.
    code.push_back(kAlphabet[static_cast<unsigned char>(digest_[i]) % kAlphabet.size()]);
  }
  return code;
}

// Takes the first 16 digest bytes and overwrites the marker bits, so byte 6 = 0xAB becomes 0x4B
// and byte 8 = 0xFF becomes 0xBF. Code reads the first four of the same bytes, so the two results
// are not independent.
std::string SubmissionSeed::UUID() const {
  std::string b = digest_.substr(0, 16);
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3F) | 0x80);  // variant 10
  return base::HexEncode(b);
}

// Only the last four characters of the ID change, and DateLogged is carried over, not renewed. A
// field added to Payment must be passed on here or it is lost.
Payment WithSeededID(const Payment& p, const SubmissionSeed& seed) {
  return ReconstructPaymentWithDescription(WithCode(p.PaymentID(), seed.Code()), p.TenantID(), p.HouseID(),
                                           p.Amount(), p.MonthPaid(), p.DateLogged(), p.Status(), p.BatchID(),
                                           p.CreatedBy(), p.Description());
}

Charge WithSeededID(const Charge& c, const SubmissionSeed& seed) {
  return ReconstructCharge(WithCode(c.ChargeID(), seed.Code()), c.TenantID(), c.HouseID(), c.Amount(), c.Concept(),
                           c.DateLogged(), c.Status(), c.CreatedBy());
}

// Transactions and templates get a whole new UUID, so nothing of the old identifier remains.
Transaction WithSeededID(const Transaction& t, const SubmissionSeed& seed) {
  return ReconstructTransaction(seed.UUID(), t.TenantID(), t.TransactionType(), t.Amount(), t.Description(),
                                t.Category(), t.DateLogged(), t.CreatedBy());
}

CommunicationTemplate WithSeededID(const CommunicationTemplate& t, const SubmissionSeed& seed) {
  return ReconstructCommunicationTemplate(seed.UUID(), t.TenantID(), t.Name(), t.Category(), t.SubjectRaw(),
                                          t.BodyRaw(), t.IsBuiltIn(), t.CreatedBy(), t.CreatedAt(), t.UpdatedAt());
}

}  // namespace tolvia::domain::entity
