#include "internal/application/communication/variable_resolver.hpp"

#include <gtest/gtest.h>

#include "internal/application/residence/fakes_test.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/testsupport/fixed_clock.hpp"

namespace tolvia::application::communication {
namespace {

namespace entity = domain::entity;

TEST(ExtractPlaceholdersTest, DistinctNamesInOrderOfFirstAppearance) {
  EXPECT_EQ(ExtractPlaceholders({"Hola {{ownerName}}", "{{ownerName}} debe {{amount}} {{ bad }} {{a-b}} {{x_1}}"}),
            (std::vector<std::string>{"ownerName", "amount", "x_1"}));
  EXPECT_TRUE(ExtractPlaceholders({"", "sin variables"}).empty());
  EXPECT_EQ(ExtractPlaceholders({"{{{title}}}"}), (std::vector<std::string>{"title"}));
}

TEST(FormatDueDateTest, DayFromTheCommunityClampedToTheMonth) {
  EXPECT_EQ(FormatDueDate(2025, 3, 5), "5 de marzo de 2025");
  EXPECT_EQ(FormatDueDate(2025, 4, 31), "30 de abril de 2025");
  EXPECT_EQ(FormatDueDate(2025, 2, 30), "28 de febrero de 2025");
  EXPECT_EQ(FormatDueDate(2024, 2, 30), "29 de febrero de 2024");
  EXPECT_EQ(FormatDueDate(2025, 4, 0), "5 de abril de 2025");
  EXPECT_EQ(FormatDueDate(2025, 4, 45), "5 de abril de 2025");
}

class ResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto email = domain::vo::NewEmail("ana@example.com");
    ASSERT_TRUE(email);
    residences_->Put(entity::ReconstructResidence("t1", "A1", "Ana", *email, {}, domain::vo::MoneyFromCents(15000),
                                                  entity::kResidenceStatusActive, "x"));
    tenants_->Put(entity::ReconstructTenant("t1", "Villa Sol", 31, 3, "", ""));
  }
  void Pay(const std::string& month, const entity::PaymentStatus& status) {
    (void)payments_->Create(base::Background(),
                            entity::ReconstructPayment("P" + month, "t1", "A1", domain::vo::MoneyFromCents(15000),
                                                       month, base::Now(), status, "b", "x"));
  }
  VariableResolver Resolver() { return VariableResolver(residences_, tenants_, payments_, clock_); }

  std::shared_ptr<testfakes::ResidenceRepo> residences_ = std::make_shared<testfakes::ResidenceRepo>();
  std::shared_ptr<testfakes::TenantRepo> tenants_ = std::make_shared<testfakes::TenantRepo>();
  std::shared_ptr<testfakes::PaymentRepo> payments_ = std::make_shared<testfakes::PaymentRepo>();
  // 1 April 2025, 20:00 in Panama: already April there, still March nowhere; in UTC it is 2 April.
  std::shared_ptr<testsupport::FixedClock> clock_ = testsupport::NewFixedClock(2025, 4, 1, 20);
};

TEST_F(ResolverTest, ComputesEveryNameFromTheHouseTheCommunityAndThePayments) {
  Pay("2025-01", entity::kPaymentStatusConfirmed);
  Pay("2025-02", entity::kPaymentStatusPending);
  Pay("2025-03", entity::kPaymentStatusSettled);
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
  residences_->fail_reads = true;
  tenants_->fail_reads = true;
  auto v = Resolver().Resolve(base::Background(), "t1", "A1", {{"title", "T"}, {"{{body}}", "B"}}, {"title", "body"});
  ASSERT_TRUE(v) << v.error().Text();
  EXPECT_EQ(*v, (ValueMap{{"{{title}}", "T"}, {"{{body}}", "B"}}));

  auto amount = Resolver().Resolve(base::Background(), "t1", "A1", {{"amount", "$1"}}, {"amount"});
  ASSERT_FALSE(amount) << "the residence is still read";
  EXPECT_EQ(amount.error().Text(), "resolve residence A1: residence get failed: store down");
  residences_->fail_reads = false;
  amount = Resolver().Resolve(base::Background(), "t1", "A1", {{"amount", "$1"}}, {"amount"});
  ASSERT_TRUE(amount);
  EXPECT_EQ(amount->at("{{amount}}"), "$1");

  auto month = Resolver().Resolve(base::Background(), "t1", "A1", {}, {"month"});
  ASSERT_FALSE(month);
  EXPECT_EQ(month.error().Text(), "resolve tenant t1: tenant get failed: store down");
}

TEST_F(ResolverTest, MissingHouseOrCommunityFailsTheResolution) {
  auto house = Resolver().Resolve(base::Background(), "t1", "Z9", {}, {"houseID"});
  ASSERT_FALSE(house);
  EXPECT_EQ(house.error().Text(), "resolve residence Z9: residence not found");
  auto community = Resolver().Resolve(base::Background(), "t2", "A1", {}, {"tenantName"});
  ASSERT_FALSE(community);
  EXPECT_EQ(community.error().Text(), "resolve tenant t2: tenant not found");
}

}  // namespace
}  // namespace tolvia::application::communication
