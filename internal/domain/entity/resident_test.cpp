/*
 * Checks the order of the rules in NewResident, the stored fields and the switch between current
 * and former resident. Times come from the real clock, so they are compared with a lower bound and
 * not with fixed values.
 */
#include "internal/domain/entity/resident.hpp"
#include "internal/testsupport/error_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::entity {
namespace {

using testsupport::ErrorText;

TEST(NewResidentTest, RulesInOrder) {
  struct Case {
    std::string name, tenant, house, full_name, email, phone, want_error;
  };
  // The house "#" in the third row passes its check because the ID is not normalised here; as a
  // residence ID it would shrink to nothing and be refused.
  const std::vector<Case> cases = {
      {"empty tenant", "", "", "", "bad", "1", "tenant id cannot be empty"},
      {"empty house", "t1", "", "", "bad", "1", "house id cannot be empty"},
      {"empty name", "t1", "#", "", "bad", "1", "full name cannot be empty"},
      {"invalid e-mail before phone", "t1", "A1", "Ana", "bad", "1", "invalid email format"},
      {"invalid phone", "t1", "A1", "Ana", "", "1", "phone number must have at least 7 digits"},
      {"optional e-mail and phone", "t1", "A1", "Ana", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorText(NewResident(c.tenant, c.house, c.full_name, c.email, c.phone)),
              c.want_error);
  }
}

TEST(NewResidentTest, FieldsAndMoves) {
  // Taken in whole seconds like the move-in time. A finer reading such as 10.7 s could lie after a
  // move-in cut to 10 s.
  const base::Time before = base::NowUTCSeconds();
  auto r = NewResident("t1", "A-12", "Ana", "ANA@x.com", "6123 4567", "imp@x.com");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->TenantID(), "t1");
  EXPECT_EQ(r->HouseID(), "A-12");  // not normalised
  EXPECT_EQ(r->FullName(), "Ana");
  EXPECT_EQ(r->Email(), "ana@x.com");
  EXPECT_EQ(r->Phone(), "61234567");
  EXPECT_EQ(r->CreatedBy(), "imp@x.com");
  EXPECT_GE(r->MoveInDate(), before);
  EXPECT_EQ(r->MoveInDate(), base::TruncateToSeconds(r->MoveInDate()));
  EXPECT_FALSE(r->MoveOutDate().has_value());
  EXPECT_TRUE(r->IsCurrentResident());

  r->MoveOut();
  ASSERT_TRUE(r->MoveOutDate().has_value());
  // Equality is allowed, since both moves usually fall within the same second.
  EXPECT_GE(*r->MoveOutDate(), r->MoveInDate());
  EXPECT_EQ(*r->MoveOutDate(), base::TruncateToSeconds(*r->MoveOutDate()));
  EXPECT_FALSE(r->IsCurrentResident());

  // Moving in again must remove the move-out time, not just renew the move-in time.
  r->MoveIn();
  EXPECT_FALSE(r->MoveOutDate().has_value());
  EXPECT_TRUE(r->IsCurrentResident());
}

}  // namespace
}  // namespace tolvia::domain::entity
