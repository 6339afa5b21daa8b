/*
 * Checks that a submission key is parsed strictly and that identifiers derived from it are
 * repeatable and keep their formats. The tests follow one path: a text is parsed into a key, the
 * key and a list of parts become a seed, and the seed replaces the random part of a freshly made
 * record's identifier. Expected identifiers are built from the seed's own output, because the
 * digest is keyed and has no fixed value to write down here.
 */
#include "internal/domain/entity/submission.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/communication_template.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/transaction.hpp"

namespace tolvia::domain::entity {
namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";

// For well-formed keys only: the expectation does not stop the test, and the two dereferences need
// both a successful result and a key inside it.
SubmissionKey KeyOf(std::string_view text) {
  auto parsed = SubmissionKey::Parse(text);
  EXPECT_TRUE(parsed && parsed->has_value());
  return **parsed;
}

TEST(SubmissionKey, AcceptsOnly32LowerHexDigitsAndNoKeyWhenEmpty) {
  struct Case {
    std::string text;
    bool ok;
  };
  // Several refused texts are exactly 32 bytes long, so the length alone cannot decide: the one
  // ending in \xc3\xa9 is 30 digits plus a two-byte character. The text with the NUL passes its
  // length explicitly, otherwise the string would end at the NUL and merely repeat the 31-digit
  // case.
  const std::vector<Case> cases = {
      {kKey, true},
      {"ffffffffffffffffffffffffffffffff", true},
      {"0123456789ABCDEF0123456789abcdef", false},   // upper case
      {"0123456789abcdef0123456789abcde", false},    // 31 digits
      {"0123456789abcdef0123456789abcdef0", false},  // 33 digits
      {"0123456789abcdef-123456789abcdef", false},   // a hyphen
      {"0123456789abcdeg0123456789abcdef", false},   // not hexadecimal
      {"0123456789abcdef0123456789abcd\xc3\xa9", false},
      {std::string(32, ' '), false},
      {std::string(10000, 'a'), false},
      {std::string("0123456789abcdef0123456789abcde\0", 32), false},
  };
  for (const auto& c : cases) {
    auto parsed = SubmissionKey::Parse(c.text);
    if (c.ok) {
      ASSERT_TRUE(parsed) << c.text;
      ASSERT_TRUE(parsed->has_value()) << c.text;
      EXPECT_EQ((*parsed)->Text(), c.text);
    } else {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error().Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(parsed.error().Field(), "submissionKey");
      EXPECT_EQ(parsed.error().Text(), "submission key must be 32 lower-case hexadecimal digits");
    }
  }
  // No key is a success holding an empty optional, so callers must test both levels before using
  // the key.
  auto none = SubmissionKey::Parse("");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
}

TEST(SubmissionSeed, SameKeyAndPartsGiveTheSameIdentifiersOtherwiseOthers) {
  auto a = SubmissionSeed::Of(KeyOf(kKey), {"charge", "t1", "a@x.com", "A1", "500"});
  auto again = SubmissionSeed::Of(KeyOf(kKey), {"charge", "t1", "a@x.com", "A1", "500"});
  auto other_tenant = SubmissionSeed::Of(KeyOf(kKey), {"charge", "t2", "a@x.com", "A1", "500"});
  // Each variant differs from the first seed in one respect, here the key, so an inequality below
  // points at the input that was ignored.
  auto other_key = SubmissionSeed::Of(KeyOf("ffffffffffffffffffffffffffffffff"), {"charge", "t1", "a@x.com", "A1", "500"});
  // Parts are length-prefixed: moving a boundary between two parts is another submission.
  auto shifted = SubmissionSeed::Of(KeyOf(kKey), {"charge", "t1", "a@x.com", "A15", "00"});
  ASSERT_TRUE(a && again && other_tenant && other_key && shifted);
  EXPECT_EQ(a->UUID(), again->UUID());
  EXPECT_EQ(a->Code(), again->Code());
  // Only the UUIDs are compared for difference: a code has 36^4 = 1,679,616 possible values, so
  // two different seeds may share one.
  EXPECT_NE(a->UUID(), other_tenant->UUID());
  EXPECT_NE(a->UUID(), other_key->UUID());
  EXPECT_NE(a->UUID(), shifted->UUID());
}

TEST(SubmissionSeed, SeededIdentifiersKeepTheirFormats) {
  auto seed = SubmissionSeed::Of(KeyOf(kKey), {"test"});
  ASSERT_TRUE(seed);
  EXPECT_TRUE(std::regex_match(seed->Code(), std::regex("^[A-Z0-9]{4}$")));
  // Digit 13 is the version, always 4, and digit 17 holds the variant bits 10, which leaves 8, 9,
  // a or b.
  EXPECT_TRUE(std::regex_match(seed->UUID(), std::regex("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$")));

  // The house "a-12" appears in the identifier as A12 and the month "2024-03" as 2403; only the
  // last four characters come from the seed.
  auto payment = NewPayment("t1", "a-12", vo::MoneyFromCents(5000), "2024-03", "a@x.com");
  ASSERT_TRUE(payment);
  payment->WithDescription("Abono");
  const Payment seeded = WithSeededID(*payment, *seed);
  EXPECT_EQ(seeded.PaymentID(), "PAY-A12-2403-" + seed->Code());
  EXPECT_EQ(seeded.HouseID(), payment->HouseID());
  EXPECT_EQ(seeded.Amount().Cents(), 5000);
  EXPECT_EQ(seeded.DateLogged(), payment->DateLogged());
  EXPECT_EQ(seeded.Status(), payment->Status());
  EXPECT_EQ(seeded.Description(), "Abono");
  EXPECT_EQ(seeded.CreatedBy(), "a@x.com");

  auto charge = NewCharge("t1", "B-7", vo::MoneyFromCents(1500), "Multa", "a@x.com");
  ASSERT_TRUE(charge);
  const Charge seeded_charge = WithSeededID(*charge, *seed);
  EXPECT_EQ(seeded_charge.ChargeID(), "CHG-B7-" + seed->Code());
  EXPECT_EQ(seeded_charge.Concept(), "Multa");
  EXPECT_EQ(seeded_charge.Status(), charge->Status());

  auto tx = NewTransaction("t1", vo::TransactionType("INCOME"), vo::MoneyFromCents(100), "Cuota", "", base::Now(), "a@x.com");
  ASSERT_TRUE(tx);
  const Transaction seeded_tx = WithSeededID(*tx, *seed);
  // Here the seed supplies the whole identifier. The template below gets the same UUID from the
  // same seed, so keeping kinds of record apart rests on the parts given to Of.
  EXPECT_EQ(seeded_tx.TransactionID(), seed->UUID());
  EXPECT_EQ(seeded_tx.Description(), "Cuota");
  EXPECT_EQ(seeded_tx.DateLogged(), tx->DateLogged());

  auto tmpl = NewCommunicationTemplate("t1", "Aviso", "Asunto", "Cuerpo", TemplateCategory("general"), "a@x.com");
  ASSERT_TRUE(tmpl);
  const CommunicationTemplate seeded_tmpl = WithSeededID(*tmpl, *seed);
  EXPECT_EQ(seeded_tmpl.ID(), seed->UUID());
  EXPECT_EQ(seeded_tmpl.Name(), "Aviso");
  EXPECT_EQ(seeded_tmpl.CreatedAt(), tmpl->CreatedAt());
}

}  // namespace
}  // namespace tolvia::domain::entity
