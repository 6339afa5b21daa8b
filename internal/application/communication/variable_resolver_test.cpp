/*
 * Checks how placeholder names in message texts turn into values for one house, and that asking
 * for many houses gives each the answer it would get alone. Small tests cover the text helpers.
 * The rest share a fixture holding one house, one community, a payment store and a clock fixed in
 * April 2025, all in-memory fakes. Each resolver is built over those fakes, so a test steers it by
 * storing payments or switching reads to fail. Read counters on the fakes then show which sources
 * a set of names touched and how often.
 */
#include "internal/application/communication/variable_resolver.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/fixed_clock.hpp"
#include "internal/testsupport/fake/payment_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"

namespace tolvia::application::communication {
namespace {

namespace entity = domain::entity;

TEST(ExtractPlaceholdersTest, DistinctNamesInOrderOfFirstAppearance) {
  // The repeated ownerName adds nothing, and "{{ bad }}" and "{{a-b}}" are passed over because a
  // space or a hyphen cannot be part of a name.
  EXPECT_EQ(ExtractPlaceholders({"Hola {{ownerName}}", "{{ownerName}} debe {{amount}} {{ bad }} {{a-b}} {{x_1}}"}),
            (std::vector<std::string>{"ownerName", "amount", "x_1"}));
  EXPECT_TRUE(ExtractPlaceholders({"", "sin variables"}).empty());
  // With three braces the inner pair still encloses a valid name, so the extra brace on each side
  // does not hide it.
  EXPECT_EQ(ExtractPlaceholders({"{{{title}}}"}), (std::vector<std::string>{"title"}));
}

TEST(FormatDueDateTest, DayFromTheCommunityClampedToTheMonth) {
  EXPECT_EQ(FormatDueDate(2025, 3, 5), "5 de marzo de 2025");
  // A day within 1..31 that the month lacks becomes its last day: 31 gives 30 in April, and 30
  // gives 28 or 29 in February depending on the leap year.
  EXPECT_EQ(FormatDueDate(2025, 4, 31), "30 de abril de 2025");
  EXPECT_EQ(FormatDueDate(2025, 2, 30), "28 de febrero de 2025");
  EXPECT_EQ(FormatDueDate(2024, 2, 30), "29 de febrero de 2024");
  // Days outside 1..31 are replaced by 5 before any clamping, so 45 gives the 5th and not the
  // 30th.
  EXPECT_EQ(FormatDueDate(2025, 4, 0), "5 de abril de 2025");
  EXPECT_EQ(FormatDueDate(2025, 4, 45), "5 de abril de 2025");
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto email = domain::vo::NewEmail("ana@example.com");
    // The address is dereferenced just below, so a refused one has to stop here; a fatal failure
    // in SetUp also keeps the test body from running.
    ASSERT_TRUE(email);
    residences_->Put(entity::ReconstructResidence("t1", "A1", "Ana", *email, {}, domain::vo::MoneyFromCents(15000),
                                                  entity::kResidenceStatusActive, "x"));
    // The 31 is the community's due day, chosen so that April, with 30 days, has to clamp it.
    tenants_->Put(entity::ReconstructTenant("t1", "Villa Sol", 31, 3, "", ""));
  }
  // Stores one payment of house A1 for the given month. The payment's own time is the real
  // present, so the counts expected below rest on the month text alone.
  void Pay(const std::string& month, const entity::PaymentStatus& status) {
    (void)payments_->Create(base::Background(),
                            entity::ReconstructPayment("P" + month, "t1", "A1", domain::vo::MoneyFromCents(15000),
                                                       month, base::Now(), status, "b", "x"));
  }
  // A new resolver for each call, over the same fakes, so a flag changed between two calls is seen
  // by the next one.
  VariableResolver Resolver() { return VariableResolver(residences_, tenants_, payments_, clock_); }

  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::PaymentRepo> payments_ = std::make_shared<testsupport::fake::PaymentRepo>();
  // 1 April 2025, 20:00 in Panama: already April there, still March nowhere; in UTC it is 2 April.
  std::shared_ptr<testsupport::fake::FixedClock> clock_ = testsupport::fake::NewFixedClock(2025, 4, 1, 20);
};

TEST_F(ResolverTest, ComputesEveryNameFromTheHouseTheCommunityAndThePayments) {
  // January and March are paid; February is only pending and April has no payment, so 2 months are
  // outstanding and the debt is 2 x $150.00 = $300.00.
  Pay("2025-01", entity::kPaymentStatusConfirmed);
  Pay("2025-02", entity::kPaymentStatusPending);
  Pay("2025-03", entity::kPaymentStatusSettled);
  // "unknown" is requested but has no value anywhere: it is left out of the answer and does not
  // fail it.
  auto v = Resolver().Resolve(base::Background(), "t1", "A1", {},
                              {"ownerName", "email", "houseID", "monthlyFee", "amount", "tenantName", "month",
                               "dueDate", "outstandingMonths", "totalDebt", "unknown"});
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(*v, (ValueMap{{"{{ownerName}}", "Ana"},
                          {"{{email}}", "ana@example.com"},
                          {"{{houseID}}", "A1"},
                          {"{{monthlyFee}}", "$150.00"},
                          {"{{amount}}", "$150.00"},
                          {"{{tenantName}}", "Villa Sol"},
                          {"{{month}}", "abril 2025"},
                          {"{{dueDate}}", "30 de abril de 2025"},
                          {"{{outstandingMonths}}", "2"},
                          {"{{totalDebt}}", "$300.00"}}));
}

TEST_F(ResolverTest, FreeFormValuesWinAndNamesDecideWhatIsRead) {
  // With both stores failing, success proves that neither was read. The given keys come with and
  // without braces and end under the same form.
  residences_->fail_reads = true;
  tenants_->fail_reads = true;
  auto v = Resolver().Resolve(base::Background(), "t1", "A1", {{"title", "T"}, {"{{body}}", "B"}}, {"title", "body"});
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(*v, (ValueMap{{"{{title}}", "T"}, {"{{body}}", "B"}}));

  // A given value replaces the computed one but does not spare the read: amount is a name of the
  // house, so a failing residence read still fails the answer.
  auto amount = Resolver().Resolve(base::Background(), "t1", "A1", {{"amount", "$1"}}, {"amount"});
  ASSERT_FALSE(amount) << "the residence is still read";
  EXPECT_EQ(amount.error().Text(), "resolve residence A1: residence get failed: store down");
  residences_->fail_reads = false;
  amount = Resolver().Resolve(base::Background(), "t1", "A1", {{"amount", "$1"}}, {"amount"});
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->at("{{amount}}"), "$1");

  // The month is answered together with the community's values, so a failing community read
  // reaches it.
  auto month = Resolver().Resolve(base::Background(), "t1", "A1", {}, {"month"});
  ASSERT_FALSE(month);
  EXPECT_EQ(month.error().Text(), "resolve tenant t1: tenant get failed: store down");
}

TEST_F(ResolverTest, MissingHouseOrCommunityFailsTheResolution) {
  auto house = Resolver().Resolve(base::Background(), "t1", "Z9", {}, {"houseID"});
  ASSERT_FALSE(house);
  EXPECT_EQ(house.error().Text(), "resolve residence Z9: residence not found");
  // Only a community name is asked for, so the house plays no part and the error is about t2.
  auto community = Resolver().Resolve(base::Background(), "t2", "A1", {}, {"tenantName"});
  ASSERT_FALSE(community);
  EXPECT_EQ(community.error().Text(), "resolve tenant t2: tenant not found");
}

// Many houses at once answer, house by house, what each house asked alone
// answers (no answer lands on another position), with one read of each kind
// whatever the number of houses.
TEST_F(ResolverTest, ManyHousesAnswerAsOneEachWithOneReadOfEachKind) {
  auto email = domain::vo::NewEmail("beto@example.com");
  ASSERT_TRUE(email);
  residences_->Put(entity::ReconstructResidence("t1", "B2", "Beto", *email, {}, domain::vo::MoneyFromCents(9950),
                                                entity::kResidenceStatusActive, "x"));
  Pay("2025-01", entity::kPaymentStatusConfirmed);
  Pay("2024-12", entity::kPaymentStatusConfirmed);  // last year's: not this year's count
  // The missing house sits between two good ones and A1 comes twice, so a shifted, dropped or
  // merged answer would show up at some position.
  const std::vector<std::string> houses = {"A1", "Z9", "B2", "A1"};
  const std::vector<std::string> every = {"ownerName", "email",     "houseID", "amount",           "tenantName",
                                          "month",     "dueDate",   "totalDebt", "outstandingMonths", "title"};
  struct Case {
    std::string name;
    std::vector<std::string> names;
    int residence_reads, community_reads, payment_reads;
  };
  // The expected reads follow from the names alone. Where no residence is read, even Z9 gets an
  // answer, since nothing finds out that it is missing.
  const std::vector<Case> cases = {
      {"every name", every, 1, 1, 1},
      {"the house only", {"ownerName", "houseID"}, 1, 0, 0},
      {"the community only", {"tenantName", "dueDate"}, 0, 1, 0},
      {"given values only", {"title"}, 0, 0, 0},
      {"no names", {}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<base::Result<ValueMap>> one_by_one;
    for (const auto& h : houses) {
      one_by_one.push_back(Resolver().Resolve(base::Background(), "t1", h, {{"title", "T"}}, c.names));
    }
    // The single calls above have read from the stores too; zeroing the counters here leaves only
    // the reads of the joint call.
    residences_->lookups = 0;
    residences_->batch_lookups = 0;
    tenants_->lookups = 0;
    payments_->house_reads = 0;
    payments_->range_reads = 0;

    auto many = Resolver().ResolveMany(base::Background(), "t1", houses, {{"title", "T"}}, c.names);
    ASSERT_EQ(many.size(), houses.size());
    for (std::size_t i = 0; i < houses.size(); ++i) {
      SCOPED_TRACE(houses[i]);
      ASSERT_EQ(many[i].has_value(), one_by_one[i].has_value());
      if (many[i]) {
        EXPECT_EQ(*many[i], *one_by_one[i]);
      } else {
        EXPECT_EQ(many[i].error().Text(), one_by_one[i].error().Text());
      }
    }
    // One joint read and no single lookups: a loop over the houses would give the same answers but
    // fail here.
    EXPECT_EQ(residences_->batch_lookups.load(), c.residence_reads);
    EXPECT_EQ(residences_->lookups.load(), 0);
    EXPECT_EQ(tenants_->lookups.load(), c.community_reads);
    EXPECT_EQ(payments_->range_reads.load(), c.payment_reads);
    EXPECT_EQ(payments_->house_reads.load(), 0);
  }
  auto many = Resolver().ResolveMany(base::Background(), "t1", houses, {}, every);
  ASSERT_TRUE(many[2]) << many[2].error().Text();
  // B2 pays $99.50 a month, so four unpaid months make $398.00. A1 has paid January, and its
  // payment of December 2024 does not lower the count.
  EXPECT_EQ(many[2]->at("{{outstandingMonths}}"), "4") << "January to April 2025, none paid";
  EXPECT_EQ(many[2]->at("{{totalDebt}}"), "$398.00");
  ASSERT_TRUE(many[0]);
  EXPECT_EQ(many[0]->at("{{outstandingMonths}}"), "3") << "January 2025 paid";
  ASSERT_FALSE(many[1]);
  EXPECT_EQ(many[1].error().Text(), "resolve residence Z9: residence not found");
}

TEST_F(ResolverTest, AFailedReadOfManyIsEachHousesError) {
  tenants_->fail_reads = true;
  // Z9 does not exist, yet it gets the community's error like A1, because tenantName never leads
  // to the residences.
  auto community = Resolver().ResolveMany(base::Background(), "t1", {"A1", "Z9"}, {}, {"tenantName"});
  ASSERT_EQ(community.size(), 2u);
  for (const auto& v : community) {
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().Text(), "resolve tenant t1: tenant get failed: store down");
  }
  EXPECT_EQ(tenants_->lookups.load(), 1);
  tenants_->fail_reads = false;
  payments_->fail_reads = true;
  // The payments are read once for all houses, but the error is worded for each house with its own
  // id. Z9 has already failed on its residence and keeps that error.
  auto debt = Resolver().ResolveMany(base::Background(), "t1", {"A1", "Z9"}, {}, {"totalDebt"});
  ASSERT_EQ(debt.size(), 2u);
  ASSERT_FALSE(debt[0]);
  EXPECT_EQ(debt[0].error().Text(), "resolve payments A1: payment list failed: store down");
  ASSERT_FALSE(debt[1]);
  EXPECT_EQ(debt[1].error().Text(), "resolve residence Z9: residence not found") << "the house comes first";
  EXPECT_TRUE(Resolver().ResolveMany(base::Background(), "t1", {}, {}, {"totalDebt"}).empty());
}

}  // namespace
}  // namespace tolvia::application::communication
