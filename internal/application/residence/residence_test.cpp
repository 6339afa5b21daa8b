/*
 * Runs the create, update, deactivate, delete and list use cases for residences against one
 * in-memory repository and pins their rules, error texts and stored results. Each test builds the
 * use cases it needs over the fixture's repository, then checks both the returned result and what
 * the repository holds. Create normalises the house id; update and deactivate look it up exactly
 * as given, so "A-101" creates A101 but cannot find it again. The repository's write counter shows
 * that refused requests store nothing.
 */
#include "internal/application/residence/residence.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "internal/testsupport/fake/residence_repo.hpp"

namespace tolvia::application::residence {
namespace {

namespace entity = domain::entity;

class ResidenceUseCasesTest : public ::testing::Test {
 protected:
  // A valid request whose two empty strings are the e-mail and the phone, both optional on create.
  // The fee is in cents.
  CreateResidenceInput Create(std::string house, std::int64_t fee = 5000) {
    return CreateResidenceInput{"t-1", std::move(house), "Ana Pérez", "", "", fee, "admin@example.com"};
  }
  // Puts the entity straight into the repository, past the use cases, and does not raise the write
  // counter, so tests can seed first and still expect zero writes. A failed ASSERT here returns
  // from this helper only, not from the calling test.
  void Seed(std::string house, std::string email = "ana@example.com", std::string phone = "60001234") {
    auto r = entity::NewResidence("t-1", house, "Ana Pérez", email, domain::vo::MoneyFromCents(5000), phone);
    ASSERT_TRUE(r) << r.error().Text();
    repo_->Put(*r);
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::ResidenceRepo> repo_ = std::make_shared<testsupport::fake::ResidenceRepo>();
};

TEST_F(ResidenceUseCasesTest, CreateChecksTheFeeFirstThenTheResidenceRules) {
  struct Case {
    std::string name;
    CreateResidenceInput in;
    std::string want;
  };
  // Only the negative-fee row breaks several rules at once, and so proves that the fee is checked
  // first. The others break one rule each. "--" counts as an empty house because normalising
  // strips the symbols.
  std::vector<Case> cases = {
      {"fee zero", {"t-1", "A1", "Ana", "", "", 0, ""}, "monthly fee must be greater than zero"},
      {"fee negative before empty tenant", {"", "", "", "", "", -100, ""}, "monthly fee must be greater than zero"},
      {"no tenant", {"", "A1", "Ana", "", "", 100, ""}, "tenant id cannot be empty"},
      {"house of symbols only", {"t-1", "--", "Ana", "", "", 100, ""}, "house id cannot be empty"},
      {"no owner", {"t-1", "A1", "", "", "", 100, ""}, "owner name cannot be empty"},
      {"bad e-mail", {"t-1", "A1", "Ana", "not-an-address", "", 100, ""}, "invalid email format"},
      {"short phone", {"t-1", "A1", "Ana", "", "123", 100, ""}, "phone number must have at least 7 digits"},
  };
  auto uc = NewCreateResidence(repo_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = uc->Execute(ctx_, c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
  }
  EXPECT_EQ(repo_->writes, 0) << "a refused create must not reach the store";
}

// "A-101" and "A 101" both normalise to A101, so the second create meets the stored record and
// fails with the store's conflict text.
TEST_F(ResidenceUseCasesTest, CreateNormalisesTheHouseAndRefusesASecondOne) {
  auto uc = NewCreateResidence(repo_);
  auto in = Create("A-101");
  in.contact_email = "  Ana.Perez@Example.COM ";
  in.phone = "6000-1234";
  auto got = uc->Execute(ctx_, in);
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->ResidenceID(), "A101");
  EXPECT_EQ(got->ContactEmail(), "ana.perez@example.com");
  EXPECT_EQ(got->Phone(), "60001234");
  EXPECT_EQ(got->Status(), entity::kResidenceStatusActive);
  EXPECT_EQ(got->CreatedBy(), "admin@example.com");
  ASSERT_TRUE(repo_->Get("t-1", "A101"));

  auto again = uc->Execute(ctx_, Create("A 101"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: conflict: residence already exists");
}

TEST_F(ResidenceUseCasesTest, CreateWithoutEmailAndPhoneStoresThemEmpty) {
  auto got = NewCreateResidence(repo_)->Execute(ctx_, Create("7"));
  ASSERT_TRUE(got) << got.error().Text();
  EXPECT_EQ(got->ContactEmail(), "");
  EXPECT_EQ(got->Phone(), "");
}

// Update is stricter than create about the e-mail, which may not be empty, and it does not
// normalise the house id.
TEST_F(ResidenceUseCasesTest, UpdateRulesAndTheStatusIsKept) {
  Seed("A101");
  auto uc = NewUpdateResidence(repo_);

  struct Case {
    std::string name;
    UpdateResidenceInput in;
    std::string want;
  };
  std::vector<Case> refused = {
      {"fee zero", {"t-1", "A101", "Ana", "ana@example.com", "", 0, }, "monthly fee must be greater than zero"},
      {"unnormalised house", {"t-1", "A-101", "Ana", "ana@example.com", "", 100}, "residence not found"},
      {"other community", {"t-2", "A101", "Ana", "ana@example.com", "", 100}, "residence not found"},
      {"empty e-mail", {"t-1", "A101", "Ana", "", "", 100}, "email cannot be empty"},
      {"empty owner", {"t-1", "A101", "", "ana@example.com", "", 100}, "owner name cannot be empty"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    auto got = uc->Execute(ctx_, c.in);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), c.want);
  }
  EXPECT_EQ(repo_->writes, 0);

  // Deactivated first, so that an update resetting the status to active would show up below.
  ASSERT_TRUE(NewDeactivateResidence(repo_)->Execute(ctx_, {"t-1", "A101"}));
  auto got = uc->Execute(ctx_, {"t-1", "A101", "Beto Ruiz", "BETO@example.com", "", 7500});
  ASSERT_TRUE(got) << got.error().Text();
  // Read back from the repository, so the checks cover what was stored and not just what was
  // returned.
  auto stored = repo_->Get("t-1", "A101");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->OwnerName(), "Beto Ruiz");
  EXPECT_EQ(stored->ContactEmail(), "beto@example.com");
  EXPECT_EQ(stored->Phone(), "") << "an update without phone clears it";
  EXPECT_EQ(stored->MonthlyFee().Cents(), 7500);
  EXPECT_EQ(stored->Status(), entity::kResidenceStatusInactive) << "an update never reactivates";
}

// Deactivating an inactive house succeeds again, while deleting an absent one fails with the
// store's own error.
TEST_F(ResidenceUseCasesTest, DeactivateTwiceAndDeleteOfAnAbsentHouse) {
  Seed("B2");
  auto deactivate = NewDeactivateResidence(repo_);
  ASSERT_TRUE(deactivate->Execute(ctx_, {"t-1", "B2"}));
  ASSERT_TRUE(deactivate->Execute(ctx_, {"t-1", "B2"}));
  EXPECT_EQ(repo_->Get("t-1", "B2")->Status(), entity::kResidenceStatusInactive);
  auto missing = deactivate->Execute(ctx_, {"t-1", "B-2"});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), ErrResidenceNotFound()));

  auto del = NewDeleteResidence(repo_);
  ASSERT_TRUE(del->Execute(ctx_, {"t-1", "B2"}));
  EXPECT_FALSE(repo_->Get("t-1", "B2"));
  auto again = del->Execute(ctx_, {"t-1", "B2"});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "dynamodb: entity not found");
}

TEST_F(ResidenceUseCasesTest, ListIsInNaturalOrderOfHouseIDs) {
  // Digit runs compare as numbers and letter case is ignored: A2, a3, A10. Plain byte order would
  // give 10, 2, A10, A2, B1, a3.
  for (const char* h : {"10", "2", "B1", "a3", "A10", "A2"}) Seed(h);
  // House "1" of another tenant would sort first if the list leaked across tenants.
  auto other = entity::NewResidence("t-2", "1", "Otro", "", domain::vo::MoneyFromCents(100), "");
  repo_->Put(*other);
  auto got = NewListResidencesByTenant(repo_)->Execute(ctx_, {"t-1"});
  ASSERT_TRUE(got) << got.error().Text();
  std::vector<std::string> ids;
  for (const auto& r : *got) ids.push_back(r.ResidenceID());
  EXPECT_EQ(ids, (std::vector<std::string>{"2", "10", "A2", "a3", "A10", "B1"}));

  // A tenant without residences gets an empty list, not an error.
  auto none = NewListResidencesByTenant(repo_)->Execute(ctx_, {"t-empty"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(ResidenceUseCasesTest, StoreFailuresAndAMissingStorePassThrough) {
  Seed("C3");
  repo_->fail_reads = true;
  auto list = NewListResidencesByTenant(repo_)->Execute(ctx_, {"t-1"});
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().Text(), "residence find by tenant failed: store down");
  auto update = NewUpdateResidence(repo_)->Execute(ctx_, {"t-1", "C3", "Ana", "ana@example.com", "", 100});
  ASSERT_FALSE(update);
  EXPECT_EQ(update.error().Text(), "residence get failed: store down");

  // A null repository is accepted when the use case is built; the error comes from Execute.
  auto no_store = NewCreateResidence(nullptr)->Execute(ctx_, Create("D4"));
  ASSERT_FALSE(no_store);
  EXPECT_TRUE(base::Is(no_store.error(), ErrNoResidenceRepository()));
  EXPECT_FALSE(NewListResidencesByTenant(nullptr)->Execute(ctx_, {"t-1"}));
  EXPECT_FALSE(NewDeleteResidence(nullptr)->Execute(ctx_, {"t-1", "C3"}));
}

}  // namespace
}  // namespace tolvia::application::residence
