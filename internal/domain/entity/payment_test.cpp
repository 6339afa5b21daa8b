/*
 * Checks payments from construction to status changes through the public operations. Tables of
 * cases fix the order of the checks and the allowed transitions, where an empty expected error
 * means success. Single tests cover the stored fields, dates, rebuilding and the identifier. Most
 * tests use the real clock and random source and so compare with bounds and patterns; the last two
 * payment tests replace the random source to force a failure or an exact code.
 */
#include "internal/domain/entity/payment.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "internal/base/time.hpp"
#include "internal/testsupport/entity_util.hpp"
#include "internal/testsupport/error_text.hpp"

namespace tolvia::domain::entity {
namespace {

using vo::MoneyFromCents;

using testsupport::ErrorText;

// Rows with several bad values settle which check wins: "zero amount before malformed month" has
// both a 0 amount and the month "2024-3", and must report the amount.
TEST(NewPaymentTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house;
    // Wider than 32 bits because the rows near the limit need about 100,000,000,000 cents.
    long long cents;
    std::string month, want_error;
  };
  // The limits are tested from both sides. Months run from 1900-01 to 2200-12, with 1899-12 and
  // 2201-01 refused; 100,000,000,000 cents, which is 1,000,000,000.00, passes and one cent more
  // fails.
  const std::vector<Case> cases = {
      {"empty tenant first", "", "", 0, "bad", "tenant id cannot be empty"},
      {"punctuation-only house before amount", "t1", "#-/ ", 0, "bad", "house id cannot be empty"},
      {"zero amount before malformed month", "t1", "A1", 0, "2024-3", "payment amount must be greater than zero"},
      {"negative amount", "t1", "A1", -100, "2024-03", "payment amount must be greater than zero"},
      {"month with one digit", "t1", "A1", 100, "2024-3", "month paid must be in YYYY-MM format"},
      {"month with trailing text", "t1", "A1", 100, "2024-03x", "month paid must be in YYYY-MM format"},
      {"month with other separator", "t1", "A1", 100, "2024/03", "month paid must be in YYYY-MM format"},
      {"month of non-ASCII digits", "t1", "A1", 100, "2024-\u0660\u0663", "month paid must be in YYYY-MM format"},
      {"month 13 does not exist", "t1", "A1", 100, "2024-13", "month paid must be in YYYY-MM format"},
      {"month 00 does not exist", "t1", "A1", 100, "2024-00", "month paid must be in YYYY-MM format"},
      {"year 0000 month 00", "t1", "A1", 100, "0000-00", "month paid must be in YYYY-MM format"},
      {"valid", "t1", "A1", 100, "2024-03", ""},
      {"valid December", "t1", "A1", 1, "2024-12", ""},
      {"January of year 0 is outside the calendar", "t1", "A1", 1, "0000-01", "month paid must be in YYYY-MM format"},
      {"year before 1900", "t1", "A1", 1, "1899-12", "month paid must be in YYYY-MM format"},
      {"year after 2200", "t1", "A1", 1, "2201-01", "month paid must be in YYYY-MM format"},
      {"first calendar month", "t1", "A1", 1, "1900-01", ""},
      {"last calendar month", "t1", "A1", 1, "2200-12", ""},
      {"largest amount", "t1", "A1", 100'000'000'000, "2024-03", ""},
      {"amount above the largest", "t1", "A1", 100'000'000'001, "2024-03",
       "El monto supera el máximo permitido de B/. 1,000,000,000.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = NewPayment(c.tenant, c.house, MoneyFromCents(c.cents), c.month);
    EXPECT_EQ(ErrorText(p), c.want_error);
    // The same table must give the same errors through the dated constructor. The date is not
    // zero, so valid rows also go through the step that rebuilds the payment.
    auto pd = NewPaymentWithDate(c.tenant, c.house, MoneyFromCents(c.cents), c.month,
                                 base::FromUnixSeconds(1700000000));
    EXPECT_EQ(ErrorText(pd), c.want_error);
  }
}

TEST(NewPaymentTest, FieldsOfANewPayment) {
  // The lower bound is cut to whole seconds like the stored date; a raw reading could be later
  // than it. The upper bound can stay raw, since cutting moves a time backwards.
  const base::Time before = base::NowUTCSeconds();
  auto p = NewPayment("tenant-1", " a-12 ", MoneyFromCents(2500), "2024-03", "ana@example.com");
  const base::Time after = base::Now();
  ASSERT_TRUE(p) << p.error().Text();
  EXPECT_EQ(p->TenantID(), "tenant-1");
  EXPECT_EQ(p->HouseID(), "a12");  // normalised, case kept
  EXPECT_EQ(p->Amount().Cents(), 2500);
  EXPECT_EQ(p->MonthPaid(), "2024-03");
  EXPECT_EQ(p->Status(), kPaymentStatusPending);
  EXPECT_EQ(p->BatchID(), "");
  EXPECT_EQ(p->CreatedBy(), "ana@example.com");
  EXPECT_EQ(p->Description(), "Pago de mensualidad");
  // The identifier carries the house in upper case, "A12", although the payment itself keeps
  // "a12". The last four characters are random, so just their alphabet and number can be checked.
  EXPECT_TRUE(std::regex_match(p->PaymentID(), std::regex("^PAY-A12-2403-[A-Z0-9]{4}$")))
      << p->PaymentID();
  EXPECT_GE(p->DateLogged(), before);
  EXPECT_LE(p->DateLogged(), after);
  EXPECT_EQ(p->DateLogged(), base::TruncateToSeconds(p->DateLogged()));

  // Leaves out the creator, which falls back to the default empty argument.
  auto no_creator = NewPayment("tenant-1", "B7", MoneyFromCents(1), "2024-11");
  ASSERT_TRUE(no_creator);
  EXPECT_EQ(no_creator->CreatedBy(), "");
}

TEST(NewPaymentTest, WithDateStoresUTCWholeSeconds) {
  // 10:30:15.7 at five hours behind UTC is 15:30:15.7 in UTC. The fraction is cut, not rounded, so
  // 15:30:15 is expected instead of 15:30:16.
  auto date = base::ParseRFC3339("2024-03-05T10:30:15.7-05:00");
  ASSERT_TRUE(date);
  auto p = NewPaymentWithDate("t1", "A1", MoneyFromCents(100), "2024-03", *date, "me");
  ASSERT_TRUE(p);
  EXPECT_EQ(base::FormatRFC3339(p->DateLogged()), "2024-03-05T15:30:15Z");
  EXPECT_EQ(p->CreatedBy(), "me");

  const base::Time before = base::NowUTCSeconds();
  // A zero date means "not given": the payment keeps the time of its creation, hence the clock
  // bounds below.
  auto zero = NewPaymentWithDate("t1", "A1", MoneyFromCents(100), "2024-03", base::Time{});
  ASSERT_TRUE(zero);
  EXPECT_GE(zero->DateLogged(), before);
  EXPECT_LE(zero->DateLogged(), base::Now());
  EXPECT_EQ(zero->DateLogged(), base::TruncateToSeconds(zero->DateLogged()));
}

TEST(NewSettledPaymentTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house, month, description, want_error;
  };
  // The description is tested for emptiness without trimming, so three spaces pass. The house "--"
  // comes with a bad month and no description, which shows that the house is checked before both.
  const std::vector<Case> cases = {
      {"empty tenant", "", "A1", "2024-03", "", "tenant id cannot be empty"},
      {"house of punctuation", "t1", "--", "bad", "", "house id cannot be empty"},
      {"malformed month before description", "t1", "A1", "24-03", "", "month paid must be in YYYY-MM format"},
      {"month 13", "t1", "A1", "2024-13", "x", "month paid must be in YYYY-MM format"},
      {"empty description", "t1", "A1", "2024-03", "", "description is required for settled payments"},
      {"blank description passes", "t1", "A1", "2024-03", "   ", ""},
      {"valid", "t1", "A1", "2024-03", "Condonado por asamblea", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewSettledPayment(c.tenant, c.house, c.month, c.description)), c.want_error);
  }
}

TEST(NewSettledPaymentTest, Fields) {
  // The house "c-3" is stored as "c3" and appears as "C3" in the identifier; "2023-12" shortens to
  // "2312".
  auto p = NewSettledPayment("t1", "c-3", "2023-12", "Condonado", "admin@x.com");
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->Amount().IsZero());
  EXPECT_EQ(p->Status(), kPaymentStatusSettled);
  EXPECT_EQ(p->HouseID(), "c3");
  EXPECT_EQ(p->Description(), "Condonado");
  EXPECT_EQ(p->CreatedBy(), "admin@x.com");
  EXPECT_EQ(p->BatchID(), "");
  EXPECT_TRUE(std::regex_match(p->PaymentID(), std::regex("^PAY-C3-2312-[A-Z0-9]{4}$")));
}

// Each row applies one operation to a payment in a given status. In refused rows the expected
// status equals the starting one, so a method that assigned before checking would be caught.
TEST(PaymentTest, Transitions) {
  struct Case {
    std::string name;
    PaymentStatus from;
    int op;  // 0 Confirm, 1 Cancel, 2 RevertToPending
    std::string want_error;
    PaymentStatus want_status;
  };
  const std::vector<Case> cases = {
      {"confirm pending", kPaymentStatusPending, 0, "", kPaymentStatusConfirmed},
      {"confirm confirmed", kPaymentStatusConfirmed, 0, "only pending payments can be confirmed", kPaymentStatusConfirmed},
      {"confirm settled", kPaymentStatusSettled, 0, "only pending payments can be confirmed", kPaymentStatusSettled},
      {"cancel pending", kPaymentStatusPending, 1, "", kPaymentStatusCancelled},
      {"cancel cancelled", kPaymentStatusCancelled, 1, "only pending payments can be cancelled", kPaymentStatusCancelled},
      {"cancel confirmed", kPaymentStatusConfirmed, 1, "only pending payments can be cancelled", kPaymentStatusConfirmed},
      {"revert confirmed", kPaymentStatusConfirmed, 2, "", kPaymentStatusPending},
      {"revert cancelled", kPaymentStatusCancelled, 2, "", kPaymentStatusPending},
      {"revert pending", kPaymentStatusPending, 2, "only confirmed or cancelled payments can be reverted to pending", kPaymentStatusPending},
      {"revert settled", kPaymentStatusSettled, 2, "settled payments cannot be reverted to pending", kPaymentStatusSettled},
      {"revert unknown status", PaymentStatus("Confirmed"), 2, "only confirmed or cancelled payments can be reverted to pending", PaymentStatus("Confirmed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilding is used because it can start a payment in any status, including unknown text that
    // the validating constructors do not produce.
    Payment p = ReconstructPayment("PAY-A1-2403-AAAA", "t1", "A1", MoneyFromCents(100), "2024-03",
                                   base::FromUnixSeconds(1), c.from, "", "");
    base::Status st = c.op == 0 ? p.Confirm() : c.op == 1 ? p.Cancel() : p.RevertToPending();
    EXPECT_EQ(ErrorText(st), c.want_error);
    EXPECT_EQ(p.Status(), c.want_status);
  }
}

TEST(PaymentTest, WithBatchIDAndDescriptionChangeTheSamePayment) {
  auto p = NewPayment("t1", "A1", MoneyFromCents(100), "2024-03");
  ASSERT_TRUE(p);
  Payment& same = p->WithBatchID("LOTE-2401-2403-00ff").WithDescription("Pago adelantado");
  // Comparing addresses proves that both chained calls returned the original payment; a copy could
  // hold equal fields and still leave p unchanged.
  EXPECT_EQ(&same, &*p);
  EXPECT_EQ(p->BatchID(), "LOTE-2401-2403-00ff");
  EXPECT_EQ(p->Description(), "Pago adelantado");
}

TEST(PaymentTest, ReconstructKeepsEveryFieldUnchecked) {
  const base::Time when = base::FromUnixSeconds(1709650215);
  // NewPayment would refuse the amount -7 and the month "2024-13" and would strip the house ID.
  // Here all of them must come back exactly as given.
  Payment p = ReconstructPayment("any-id", "t9", "a-1 (not normalised)", MoneyFromCents(-7),
                                 "2024-13", when, PaymentStatus("weird"), "B1", "who");
  EXPECT_EQ(p.PaymentID(), "any-id");
  EXPECT_EQ(p.TenantID(), "t9");
  EXPECT_EQ(p.HouseID(), "a-1 (not normalised)");
  EXPECT_EQ(p.Amount().Cents(), -7);
  EXPECT_EQ(p.MonthPaid(), "2024-13");
  EXPECT_EQ(p.DateLogged(), when);
  EXPECT_EQ(p.Status().String(), "weird");
  EXPECT_EQ(p.BatchID(), "B1");
  EXPECT_EQ(p.CreatedBy(), "who");
  EXPECT_EQ(p.Description(), "Pago de mensualidad");

  Payment d = ReconstructPaymentWithDescription("id", "t", "h", MoneyFromCents(1), "2024-01", when,
                                                kPaymentStatusConfirmed, "", "", "Abono");
  EXPECT_EQ(d.Description(), "Abono");
  EXPECT_EQ(d.Status(), kPaymentStatusConfirmed);
}

TEST(PaymentTest, RandomSourceFailureGivesNoPayment) {
  const base::Error cause = base::Error::New("entropy exhausted");
  // Has to be a named variable: an unnamed temporary would be destroyed at the end of this
  // statement, before the constructors below run.
  testsupport::ScopedRandomSource source(testsupport::FailingSource(cause));
  auto p = NewPayment("t1", "A1", MoneyFromCents(100), "2024-03");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Text(), "failed to generate random bytes: entropy exhausted");
  // The added text must wrap the original error rather than replace it, so that callers can still
  // recognise the cause.
  EXPECT_TRUE(base::Is(p.error(), cause));
  // Settled payments take their random code from the same function, so they must fail in the same
  // way.
  auto s = NewSettledPayment("t1", "A1", "2024-03", "x");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text(), "failed to generate random bytes: entropy exhausted");
  // The checks still come first.
  EXPECT_EQ(ErrorText(NewPayment("", "A1", MoneyFromCents(100), "2024-03")),
            "tenant id cannot be empty");
}

// With fixed bytes the whole identifier can be compared. The length 4 is passed explicitly because
// the bytes start with a zero, where a plain C string would end.
TEST(PaymentTest, RandomCharactersAreBytesModulo36) {
  // 0 -> A, 35 -> 9, 36 -> A, 255 % 36 = 3 -> D.
  testsupport::ScopedRandomSource source(testsupport::FixedSource(std::string("\x00\x23\x24\xff", 4)));
  auto p = NewPayment("t1", "x-9", MoneyFromCents(100), "1999-07");
  ASSERT_TRUE(p);
  // "x-9" becomes "X9", "1999-07" becomes "9907", and the four bytes give A, 9, A and D.
  EXPECT_EQ(p->PaymentID(), "PAY-X9-9907-A9AD");
}

TEST(PaymentStatusTest, Valid) {
  for (const char* s : {"pending", "confirmed", "cancelled", "settled"}) {
    SCOPED_TRACE(s);
    EXPECT_TRUE(PaymentStatus(s).Valid());
  }
  // Near misses: other capitals, a leading space, the spelling with one "l", and "reverted", which
  // is no status because reverting leads back to "pending".
  for (const char* s : {"Pending", "PENDING", " pending", "", "reverted", "canceled"}) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(PaymentStatus(s).Valid());
  }
}

}  // namespace
}  // namespace tolvia::domain::entity
