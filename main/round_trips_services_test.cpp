// The roads a user takes, through the program as it starts on the local
// services, counted in the table, queue and pool requests that wait on each
// other: each request is held by a proxy long enough that what a road sends
// together overlaps, and the proxies answer in rounds (RoundTrips), so the
// counts are the road's own, not the machine's. Each road keeps its answer and
// its receipts.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "internal/testsupport/program_roads.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::main {
namespace {

using base::Json;
using testsupport::ProgramRoads;

constexpr auto kHold = std::chrono::milliseconds(150);

std::unique_ptr<ProgramRoads> StartProgram(int houses, int paid_months = 0, std::size_t page_bytes = 0) {
  auto program = ProgramRoads::Start({.houses = houses, .paid_months = paid_months, .page_bytes = page_bytes});
  if (!program) ADD_FAILURE() << program.error().Text();
  return program ? std::move(*program) : nullptr;
}

// A program of `houses` houses, signed in, its requests held from then on.
std::unique_ptr<ProgramRoads> StartSignedIn(int houses) {
  auto program = StartProgram(houses);
  if (!program) return nullptr;
  if (auto st = program->SignIn(); !st) {
    ADD_FAILURE() << st.error().Text();
    return nullptr;
  }
  program->HoldEach(kHold);
  return program;
}

TEST(RoundTripsServicesTest, SignInToTheDashboardReadsEachMembershipOnceAndHandsItOn) {
  TOLVIA_REQUIRE_SERVICES();
  auto program = StartProgram(3);
  ASSERT_TRUE(program);
  program->HoldEach(kHold);
  program->trips().Reset();
  ASSERT_TRUE(program->SignIn());
  auto& trips = program->trips();
  // Login: the user pool, the identity pool's two steps, the memberships once
  // (the version record is written beside what follows); the profile: the
  // access check beside the community's name (the pool's key set was fetched
  // as the program started); the dashboard's two reads side by side, each
  // after its access check, each a page from each end.
  EXPECT_LE(trips.Chain(), 7) << trips.Describe();
  EXPECT_EQ(trips.Count(ProgramRoads::kKeySetRequest), 0);
  EXPECT_EQ(trips.Count("InitiateAuth"), 1);
  EXPECT_EQ(trips.Count("GetCredentialsForIdentity"), 1);
  EXPECT_EQ(trips.Count("UpdateItem"), 1);
  // One membership read per call: Login, GetProfile and the dashboard's two;
  // the dashboard's own reads: the ledger twice (a page from each end) and the
  // charges, the overview's ledger twice.
  EXPECT_LE(trips.Count("Query"), 4 + 5) << trips.Describe();
}

TEST(RoundTripsServicesTest, SignInToTheDashboardOfALargeCommunityAsDynamoDBPagesIt) {
  TOLVIA_REQUIRE_SERVICES();
  // 50 houses with a year of payments at a tenth of DynamoDB's page: pages as
  // 500 houses with a year take at 1 MB.
  auto program = StartProgram(50, 12, 100 * 1024);
  ASSERT_TRUE(program);
  program->HoldEach(kHold);
  program->trips().Reset();
  ASSERT_TRUE(program->SignIn());
  auto& trips = program->trips();
  // The pools and Login's memberships (4), the profile (the access check
  // beside the community's name: 1), the dashboard's access check (1), its
  // ledger (a page from each end, then the keys between: 2). The version record
  // is written beside the profile, never in the chain's way.
  EXPECT_LE(trips.Chain(), 8) << trips.Describe();
  EXPECT_EQ(trips.Count("UpdateItem"), 1);
  EXPECT_EQ(trips.ChainWithout("UpdateItem"), trips.Chain()) << trips.Describe();
  EXPECT_EQ(trips.Count(ProgramRoads::kKeySetRequest), 0);
}

TEST(RoundTripsServicesTest, OnePaymentAndOneSettledMonthReadTogetherAndSendTheReceiptFromWhatTheyRead) {
  TOLVIA_REQUIRE_SERVICES();
  auto program = StartSignedIn(2);
  ASSERT_TRUE(program);
  auto queued = program->QueuedMessages();
  ASSERT_TRUE(queued);

  program->trips().Reset();
  auto paid = program->RegisterPayment(program->House(1), "2026-03");
  ASSERT_TRUE(paid) << paid.error().Text();
  EXPECT_EQ(paid->value("status", ""), "confirmed");
  // The access check; the month, the residence and the community together;
  // the write; the receipt.
  EXPECT_EQ(program->trips().Chain(), 4) << program->trips().Describe();
  EXPECT_EQ(program->trips().Count("GetItem"), 3) << program->trips().Describe();
  EXPECT_EQ(program->trips().Count("SendMessage"), 1);

  program->trips().Reset();
  auto settled = program->SettleMonth(program->House(2), "2026-03");
  ASSERT_TRUE(settled) << settled.error().Text();
  EXPECT_EQ(settled->value("status", ""), "settled");
  EXPECT_EQ(program->trips().Chain(), 4) << program->trips().Describe();
  EXPECT_EQ(program->trips().Count("SendMessage"), 1);

  // A month already paid is refused after the same reads, with nothing written.
  program->trips().Reset();
  auto again = program->RegisterPayment(program->House(1), "2026-03");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "month already has a registered payment");
  EXPECT_EQ(program->trips().Count("PutItem"), 0);
  EXPECT_EQ(program->trips().Count("SendMessage"), 0);

  auto now = program->QueuedMessages();
  ASSERT_TRUE(now);
  EXPECT_EQ(*now - *queued, 2);
}

// One payment and one charge as the registration dialog sends them, with its
// submission key: the key's reservation goes beside the reads and carries the
// receipt's claim, so a keyed press waits on no more requests than one
// without a key. A press again with the same key answers the same record and
// sends no second receipt.
TEST(RoundTripsServicesTest, AKeyedPaymentAndAKeyedChargeWaitOnNoMoreRequestsThanUnkeyedOnes) {
  TOLVIA_REQUIRE_SERVICES();
  auto program = StartSignedIn(2);
  ASSERT_TRUE(program);
  auto queued = program->QueuedMessages();
  ASSERT_TRUE(queued);
  const Json payment{{"houseId", program->House(1)}, {"amountCents", 5000}, {"monthPaid", "2026-03"},
                     {"submissionKey", "0123456789abcdef0123456789abcdef"}};
  const Json charge{{"houseId", program->House(2)}, {"amountCents", 2500}, {"concept", "Multa"},
                    {"submissionKey", "fedcba9876543210fedcba9876543210"}};
  auto& trips = program->trips();

  trips.Reset();
  auto paid = program->Call("PaymentController", "RegisterPayment", payment);
  ASSERT_TRUE(paid) << paid.error().Text();
  EXPECT_EQ(paid->value("status", ""), "confirmed");
  // The access check; the month, the residence, the community and the key's
  // reservation together; the write; the receipt.
  EXPECT_EQ(trips.Chain(), 4) << trips.Describe();
  EXPECT_EQ(trips.Count("UpdateItem"), 0) << "the claim went with the reservation: " << trips.Describe();
  EXPECT_EQ(trips.Count("SendMessage"), 1);

  trips.Reset();
  auto charged = program->Call("ChargeController", "RegisterCharge", charge);
  ASSERT_TRUE(charged) << charged.error().Text();
  EXPECT_EQ(charged->value("status", ""), "confirmed");
  // The access check; the residence beside the key's reservation; the write;
  // the community's name; the receipt.
  EXPECT_EQ(trips.Chain(), 5) << trips.Describe();
  EXPECT_EQ(trips.Count("UpdateItem"), 0) << trips.Describe();
  EXPECT_EQ(trips.Count("SendMessage"), 1);

  for (const auto& [object, method, form, id] :
       {std::tuple{"PaymentController", "RegisterPayment", payment, paid->value("paymentId", "")},
        std::tuple{"ChargeController", "RegisterCharge", charge, charged->value("chargeId", "")}}) {
    auto again = program->Call(object, method, form);
    ASSERT_TRUE(again) << again.error().Text();
    EXPECT_EQ(again->value(std::string(method) == "RegisterPayment" ? "paymentId" : "chargeId", ""), id);
  }
  auto now = program->QueuedMessages();
  ASSERT_TRUE(now);
  EXPECT_EQ(*now - *queued, 2) << "one receipt per record";
}

TEST(RoundTripsServicesTest, AMonthRangeForTenHousesReadsTheCommunityOnceAndSendsTheReceiptsTogether) {
  TOLVIA_REQUIRE_SERVICES();
  auto program = StartSignedIn(10);
  ASSERT_TRUE(program);
  auto queued = program->QueuedMessages();
  ASSERT_TRUE(queued);

  program->trips().Reset();
  auto result = program->MonthRange(10, "2026-01", "2026-02");
  ASSERT_TRUE(result) << result.error().Text();
  EXPECT_EQ(result->value("succeeded", 0), 20) << result->dump();
  EXPECT_EQ(result->value("failed", -1), 0) << result->dump();
  auto& trips = program->trips();
  EXPECT_LE(trips.Chain(), 5) << trips.Describe();
  // The community's name once for the ten receipts, handed over in one call.
  EXPECT_EQ(trips.Count("GetItem"), 1) << trips.Describe();
  EXPECT_EQ(trips.Count("SendMessageBatch"), 1);
  EXPECT_EQ(trips.Count("SendMessage"), 0);
  auto now = program->QueuedMessages();
  ASSERT_TRUE(now);
  EXPECT_EQ(*now - *queued, 10);
}

TEST(RoundTripsServicesTest, BulkSettlementOfTwentyHousesReachesItsLastReceiptInFewRoundTrips) {
  TOLVIA_REQUIRE_SERVICES();
  auto program = StartSignedIn(20);
  ASSERT_TRUE(program);

  program->trips().Reset();
  auto completed = program->BulkSettle(20, {"2025-11", "2025-12"}, 20);
  ASSERT_TRUE(completed) << completed.error().Text();
  EXPECT_EQ(completed->value("succeeded", 0), 40) << completed->dump();
  EXPECT_EQ(completed->value("failed", -1), 0) << completed->dump();
  auto& trips = program->trips();
  // The access check; the months and the residences side by side; two
  // chunks written; the community's name; the twenty receipts in two calls.
  EXPECT_LE(trips.Chain(), 7) << trips.Describe();
  EXPECT_EQ(trips.Count("BatchGetItem"), 2) << trips.Describe();
  EXPECT_EQ(trips.Count("GetItem"), 1) << trips.Describe();
  EXPECT_EQ(trips.Count("SendMessageBatch"), 2);
  EXPECT_EQ(trips.Count("SendMessage"), 0);
}

}  // namespace
}  // namespace tolvia::main
