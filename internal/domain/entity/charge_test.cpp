/*
 * Tests that charges are built, dated and reverted by the rules the header states. The
 * construction tests go through NewCharge and NewChargeWithDate and compare error texts or stored
 * fields. The revert and field-keeping tests start from ReconstructCharge, which skips the checks
 * and so can hold states the constructors refuse. The last test swaps the random source to reach
 * the one failure that input alone cannot cause.
 */
#include "internal/domain/entity/charge.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "internal/testsupport/entity_util.hpp"
#include "internal/testsupport/error_text.hpp"

namespace tolvia::domain::entity {
namespace {

using vo::MoneyFromCents;

using testsupport::ErrorText;

TEST(NewChargeTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house;
    long long cents;
    std::string concept_text, want_error;
  };
  // Early rows break later rules as well, so they pin the order: the first has an empty tenant,
  // house and concept and a zero amount, yet must report the tenant. The blank concept includes a
  // non-breaking space, which trimming has to remove too.
  const std::vector<Case> cases = {
      {"empty tenant", "", "", 0, "", "tenant id cannot be empty"},
      {"house of punctuation", "t1", " - ", 0, "", "house id cannot be empty"},
      {"zero amount", "t1", "A1", 0, "", "charge amount must be greater than zero"},
      {"negative amount", "t1", "A1", -1, "Multa", "charge amount must be greater than zero"},
      {"empty concept", "t1", "A1", 500, "", "charge concept cannot be empty"},
      {"blank concept", "t1", "A1", 500, " \t\u00a0\n", "charge concept cannot be empty"},
      {"valid", "t1", "A1", 500, "Multa por ruido", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewCharge(c.tenant, c.house, MoneyFromCents(c.cents), c.concept_text)),
              c.want_error);
    // The dated constructor must give the same error for the same input, since it runs the same
    // checks first.
    EXPECT_EQ(ErrorText(NewChargeWithDate(c.tenant, c.house, MoneyFromCents(c.cents),
                                          c.concept_text, base::FromUnixSeconds(100))),
              c.want_error);
  }
}

TEST(NewChargeTest, Fields) {
  // Cut to whole seconds like the stored date; a lower bound with a fraction could be later than a
  // date logged in the same second.
  const base::Time before = base::NowUTCSeconds();
  auto c = NewCharge("t1", "b-7", MoneyFromCents(1500), "  Multa por ruido  ", "tes@x.com");
  ASSERT_TRUE(c) << c.error().Text();
  // The house appears in upper case without its dash, so "b-7" gives "CHG-B7-" and four random
  // characters, while the stored house ID below is "b7".
  EXPECT_TRUE(std::regex_match(c->ChargeID(), std::regex("^CHG-B7-[A-Z0-9]{4}$"))) << c->ChargeID();
  EXPECT_EQ(c->TenantID(), "t1");
  EXPECT_EQ(c->HouseID(), "b7");
  EXPECT_EQ(c->Amount().Cents(), 1500);
  EXPECT_EQ(c->Concept(), "Multa por ruido");
  EXPECT_EQ(c->Status(), vo::kChargeStatusConfirmed);
  EXPECT_EQ(c->CreatedBy(), "tes@x.com");
  EXPECT_GE(c->DateLogged(), before);
  EXPECT_LE(c->DateLogged(), base::Now());
  EXPECT_EQ(c->DateLogged(), base::TruncateToSeconds(c->DateLogged()));
}

TEST(NewChargeTest, WithDateStoresUTCWholeSeconds) {
  // 18:30 at five hours behind UTC is 23:30 UTC, and the .999 is dropped rather than rounded up.
  auto date = base::ParseRFC3339("2024-03-31T18:30:00.999-05:00");
  ASSERT_TRUE(date);
  auto c = NewChargeWithDate("t1", "A1", MoneyFromCents(100), "Multa", *date);
  ASSERT_TRUE(c);
  EXPECT_EQ(base::FormatRFC3339(c->DateLogged()), "2024-03-31T23:30:00Z");

  const base::Time before = base::NowUTCSeconds();
  // A zero date means no date was given, so the current time stays.
  auto zero = NewChargeWithDate("t1", "A1", MoneyFromCents(100), "Multa", base::Time{});
  ASSERT_TRUE(zero);
  EXPECT_GE(zero->DateLogged(), before);
}

TEST(ChargeTest, RevertToReverted) {
  struct Case {
    std::string from, want_error, want_status;
  };
  const std::vector<Case> cases = {
      {"confirmed", "", "reverted"},
      {"reverted", "only confirmed charges can be reverted", "reverted"},
      {"Confirmed", "only confirmed charges can be reverted", "Confirmed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    // NewCharge yields only "confirmed", so the other starting statuses need reconstruction.
    Charge ch = ReconstructCharge("CHG-A1-AAAA", "t1", "A1", MoneyFromCents(1), "x",
                                  base::FromUnixSeconds(1), vo::ChargeStatus(c.from), "");
    auto st = ch.RevertToReverted();
    EXPECT_EQ(st ? "" : st.error().Text(), c.want_error);
    EXPECT_EQ(ch.Status().String(), c.want_status);
  }
}

TEST(ChargeTest, ReconstructKeepsFields) {
  const base::Time when = base::FromUnixSeconds(1711927800);
  // A negative amount, a dashed house and an untrimmed concept all come back unchanged.
  Charge c = ReconstructCharge("id", "t", "h-1", MoneyFromCents(-3), " raw ", when,
                               vo::kChargeStatusReverted, "by");
  EXPECT_EQ(c.ChargeID(), "id");
  EXPECT_EQ(c.TenantID(), "t");
  EXPECT_EQ(c.HouseID(), "h-1");
  EXPECT_EQ(c.Amount().Cents(), -3);
  EXPECT_EQ(c.Concept(), " raw ");
  EXPECT_EQ(c.DateLogged(), when);
  EXPECT_EQ(c.Status(), vo::kChargeStatusReverted);
  EXPECT_EQ(c.CreatedBy(), "by");
}

TEST(ChargeTest, RandomSourceFailure) {
  const base::Error cause = base::Error::New("no entropy");
  testsupport::ScopedRandomSource source(testsupport::FailingSource(cause));
  auto c = NewCharge("t1", "A1", MoneyFromCents(100), "Multa");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Text(), "failed to generate random bytes: no entropy");
  // The wrapped error still matches its cause by identity, not just by text.
  EXPECT_TRUE(base::Is(c.error(), cause));
}

}  // namespace
}  // namespace tolvia::domain::entity
