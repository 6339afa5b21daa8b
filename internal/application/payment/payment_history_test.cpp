/*
 * Checks against a fake repository that the use case hands over the ids as received and returns
 * both lists and errors unchanged.
 */
#include "internal/application/payment/payment_history.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/payment_repo.hpp"

namespace tolvia::application::payment {
namespace {

namespace entity = domain::entity;

TEST(GetPaymentHistoryTest, TheHouseAsReceivedAndAnEmptyListWhenNone) {
  auto repo = std::make_shared<testsupport::fake::PaymentRepo>();
  // Stored newest first, so finding 2024-01 at index 0 below shows that the list is ordered by
  // month and not by insertion.
  for (const char* month : {"2024-02", "2024-01"}) {
    repo->Put(entity::ReconstructPayment(std::string("PAY-") + month, "t-1", "A12",
                                         domain::vo::MoneyFromCents(100), month, base::Now(),
                                         entity::kPaymentStatusConfirmed, "", ""));
  }
  auto uc = NewGetPaymentHistory(repo);
  auto got = uc->Execute(base::Background(), {"t-1", "A12"});
  ASSERT_TRUE(got) << got.error().Text();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].MonthPaid(), "2024-01");

  // "A-12" differs from the stored "A12" by the hyphen alone; an empty success shows that the id
  // is matched without normalising.
  for (const char* house : {"A-12", "", "B1"}) {
    SCOPED_TRACE(house);
    auto none = uc->Execute(base::Background(), {"t-1", house});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
  // The same house id under another community must not find t-1's payments.
  auto other = uc->Execute(base::Background(), {"t-2", "A12"});
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->empty());

  repo->fail_reads = true;
  auto down = uc->Execute(base::Background(), {"t-1", "A12"});
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().Text(), "payment list failed: store down");
}

}  // namespace
}  // namespace tolvia::application::payment
