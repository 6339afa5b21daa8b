/*
 * Runs Residence and NormalizeHouseID through their public functions only, with tables for the
 * error cases and direct checks for stored fields and state changes. Rejected table rows often
 * break several rules at once, so the message that comes back also proves which check runs first.
 * Update tests start from a valid house built by Sample and read the getters afterwards, to tell a
 * refused change from an applied one.
 */
#include "internal/domain/entity/residence.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using vo::MoneyFromCents;

using testsupport::ErrorText;

// Letters and digits outside ASCII are dropped rather than transliterated: "Ñ-1é" leaves just "1",
// and two Arabic-Indic digits leave nothing. Input made only of punctuation gives an empty string,
// which NewResidence then refuses as a house ID.
TEST(NormalizeHouseIDTest, KeepsOnlyASCIILettersAndDigits) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"  A-12  ", "A12"}, {"casa #5", "casa5"}, {"#-/ .", ""}, {"", ""},
      {"b7", "b7"},        {"Ñ-1é", "1"},         {"\u0661\u0662", ""}, {"A\tB\n3", "AB3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(NormalizeHouseID(c.in), c.want);
  }
}

// The first row breaks every rule, and the rows after it repair the input step by step, so a
// reordered check in NewResidence shows up as a different message.
TEST(NewResidenceTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house, owner, email;
    // Signed, so a row can carry the negative amount that the fee check must refuse.
    long long fee;
    std::string phone, want_error;
  };
  // An empty want_error marks a row that must succeed. Blank and empty text differ here: "" skips
  // the optional e-mail or phone, while "   " is passed to validation and fails as empty. A blank
  // owner passes because that check does not trim.
  const std::vector<Case> cases = {
      {"empty tenant", "", "", "", "bad", -1, "x", "tenant id cannot be empty"},
      {"house of punctuation", "t1", "--", "", "bad", -1, "x", "house id cannot be empty"},
      {"empty owner", "t1", "A1", "", "bad", -1, "x", "owner name cannot be empty"},
      {"invalid e-mail before phone", "t1", "A1", "Ana", "bad", -1, "x", "invalid email format"},
      {"blank e-mail is validated", "t1", "A1", "Ana", "   ", -1, "x", "email cannot be empty"},
      {"invalid phone before negative fee", "t1", "A1", "Ana", "", -1, "12", "phone number must have at least 7 digits"},
      {"blank phone is validated", "t1", "A1", "Ana", "", 0, "  ", "phone number cannot be empty"},
      {"negative fee", "t1", "A1", "Ana", "", -1, "", "monthly fee cannot be negative"},
      {"zero fee accepted", "t1", "A1", "Ana", "", 0, "", ""},
      {"blank owner is not trimmed", "t1", "A1", " ", "", 0, "", ""},
      {"everything given", "t1", "A1", "Ana", "ana@x.com", 5000, "6123-4567", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fee is passed before the phone but checked after it: the row with phone "12" and fee -1
    // must report the phone.
    EXPECT_EQ(ErrorText(NewResidence(c.tenant, c.house, c.owner, c.email, MoneyFromCents(c.fee),
                                     c.phone)),
              c.want_error);
  }
}

// Getters must return the normalised forms, not the caller's text: the house ID loses its hyphen
// and blanks, the e-mail its outer blanks and capitals, the phone everything but its digits. The
// owner name is kept as given.
TEST(NewResidenceTest, Fields) {
  auto r = NewResidence("t1", " A-12 ", "Ana Pérez", "  Ana@Example.COM ", MoneyFromCents(7500),
                        "+507 6123-4567", "admin@x.com");
  // Stops the test here on failure, since the lines below dereference the result.
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->TenantID(), "t1");
  EXPECT_EQ(r->ResidenceID(), "A12");
  EXPECT_EQ(r->OwnerName(), "Ana Pérez");
  EXPECT_EQ(r->ContactEmail(), "ana@example.com");
  EXPECT_EQ(r->Phone(), "50761234567");
  EXPECT_EQ(r->MonthlyFee().Cents(), 7500);
  EXPECT_EQ(r->Status(), kResidenceStatusActive);
  EXPECT_EQ(r->CreatedBy(), "admin@x.com");

  // Leaves out the optional data: the empty e-mail and phone are skipped without an error, and
  // created_by falls back to its empty default.
  auto bare = NewResidence("t1", "B2", "Luis", "", MoneyFromCents(0), "");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->ContactEmail(), "");
  EXPECT_EQ(bare->Phone(), "");
  EXPECT_EQ(bare->CreatedBy(), "");
}

// Starting point for the update tests: owner "Ana", a fee of 100 cents and both contact fields
// filled, so a lost or overwritten value is visible.
Residence Sample() {
  auto r = NewResidence("t1", "A1", "Ana", "ana@x.com", MoneyFromCents(100), "61234567");
  // EXPECT rather than ASSERT, because the fatal form returns without a value and does not compile
  // in a function that returns a Residence.
  EXPECT_TRUE(r);
  return *r;
}

TEST(ResidenceTest, UpdateOwnerChangesNothingOnFailure) {
  struct Case {
    std::string name, owner, email, phone, want_error;
  };
  // Unlike NewResidence, an update refuses an empty e-mail. The two phone rows fail on the last
  // check with a valid name and e-mail, so they catch code that stores those before the phone has
  // passed. The limits are crossed by 3 digits (minimum 7) and 16 digits (maximum 15).
  const std::vector<Case> cases = {
      {"empty owner", "", "bad", "1", "owner name cannot be empty"},
      {"empty e-mail is required here", "Luis", "", "", "email cannot be empty"},
      {"blank e-mail", "Luis", "  ", "", "email cannot be empty"},
      {"invalid e-mail", "Luis", "luis@", "", "invalid email format"},
      {"invalid phone", "Luis", "luis@x.com", "123", "phone number must have at least 7 digits"},
      {"long phone", "Luis", "luis@x.com", "1234567890123456", "phone number must have at most 15 digits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh house for each row, so a change leaked by one row cannot affect the next.
    Residence r = Sample();
    auto st = r.UpdateOwner(c.owner, c.email, c.phone);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), c.want_error);
    EXPECT_EQ(r.OwnerName(), "Ana");
    EXPECT_EQ(r.ContactEmail(), "ana@x.com");
    EXPECT_EQ(r.Phone(), "61234567");
  }
}

// The e-mail and phone go through the same normalisation as at creation, so "(507) 222-3333" is
// stored as "5072223333".
TEST(ResidenceTest, UpdateOwnerReplacesAndEmptyPhoneClears) {
  Residence r = Sample();
  ASSERT_TRUE(r.UpdateOwner("Luis", " LUIS@X.COM ", "(507) 222-3333"));
  EXPECT_EQ(r.OwnerName(), "Luis");
  EXPECT_EQ(r.ContactEmail(), "luis@x.com");
  EXPECT_EQ(r.Phone(), "5072223333");
  // An empty phone means removal, not "leave as it is"; a caller that wants to keep the number has
  // to pass it again.
  ASSERT_TRUE(r.UpdateOwner("Luis", "luis@x.com", ""));
  EXPECT_EQ(r.Phone(), "");
}

TEST(ResidenceTest, UpdateMonthlyFeeAndDeactivate) {
  Residence r = Sample();
  // One cent below zero is refused and the fee stays at 100; zero, the lowest allowed value, is
  // accepted next.
  auto st = r.UpdateMonthlyFee(MoneyFromCents(-1));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "monthly fee cannot be negative");
  EXPECT_EQ(r.MonthlyFee().Cents(), 100);
  ASSERT_TRUE(r.UpdateMonthlyFee(MoneyFromCents(0)));
  EXPECT_EQ(r.MonthlyFee().Cents(), 0);
  ASSERT_TRUE(r.UpdateMonthlyFee(MoneyFromCents(9900)));
  EXPECT_EQ(r.MonthlyFee().Cents(), 9900);

  r.Deactivate();
  EXPECT_EQ(r.Status(), kResidenceStatusInactive);
  // Repeating the call is harmless: the status is simply set to inactive again.
  r.Deactivate();
  EXPECT_EQ(r.Status(), kResidenceStatusInactive);
}

// The empty owner, the fee of -5 and the status "gone" would break the rules for new houses, and
// "h-1" would lose its hyphen there. Stored data must come back unchanged, so none of that may
// happen here.
TEST(ResidenceTest, ReconstructKeepsFields) {
  auto email = vo::NewEmail("x@y.com");
  auto phone = vo::NewPhoneNumber("1234567");
  ASSERT_TRUE(email && phone);
  Residence r = ReconstructResidence("t", "h-1", "", *email, *phone, MoneyFromCents(-5),
                                     ResidenceStatus("gone"), "by");
  EXPECT_EQ(r.TenantID(), "t");
  EXPECT_EQ(r.ResidenceID(), "h-1");
  EXPECT_EQ(r.OwnerName(), "");
  EXPECT_EQ(r.ContactEmail(), "x@y.com");
  EXPECT_EQ(r.Phone(), "1234567");
  EXPECT_EQ(r.MonthlyFee().Cents(), -5);
  EXPECT_EQ(r.Status().String(), "gone");
  EXPECT_EQ(r.CreatedBy(), "by");
}

// Case matters, and the empty text held by a default-constructed status is not valid.
TEST(ResidenceStatusTest, Valid) {
  EXPECT_TRUE(ResidenceStatus("active").Valid());
  EXPECT_TRUE(ResidenceStatus("inactive").Valid());
  EXPECT_FALSE(ResidenceStatus("Active").Valid());
  EXPECT_FALSE(ResidenceStatus("").Valid());
}

}  // namespace
}  // namespace tolvia::domain::entity
