/*
 * Exercises the payment repository against the table: single and batch writes with their refusal
 * rules, lookup by ID, the lists, the joint read of several houses, and how failures are reported.
 * Tenant, house and month make up a payment's key, so the write tests turn on which payment
 * already holds that key and in which status. The repository runs on an intercepting client that
 * counts requests, limits query pages or fails chosen writes. Raw puts and gets go straight to the
 * store, so setting up and inspecting items leaves the counts alone.
 */
#include "internal/infrastructure/dynamodb/payment_repo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "internal/cloud/attr.hpp"
#include "internal/infrastructure/dynamodb/items.hpp"
#include "internal/infrastructure/dynamodb/keys.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/testsupport/table.hpp"
#include "internal/testsupport/services.hpp"

namespace tolvia::infrastructure::dynamodb {
namespace {

namespace attr = cloud::attr;
using namespace domain;
using entity::Payment;
using testsupport::InterceptingClient;

// googletest builds a new fixture for each test, so hooks, page limits and counts on client_ end
// with it. Written items stay in the table, and the fresh tenant name keeps them out of other
// tests' partition reads.
class PaymentRepoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOLVIA_REQUIRE_SERVICES();
    store_ = testsupport::ConnectStore();
    tenant_ = testsupport::UniqueName("pay");
    client_ = std::make_shared<InterceptingClient>(store_.client);
    repo_ = NewPaymentRepo(client_, store_.table);
  }

  // House "A1" and month "2024-03" give "PAY-A1-2403-" and a unique tail. Each call therefore
  // makes a new ID, and two calls for the same house and month are different payments competing
  // for one key. The month must have the form YYYY-MM, since its digits are cut out by position.
  Payment Make(const std::string& house, const std::string& month, long long cents = 2500,
               const entity::PaymentStatus& status = entity::kPaymentStatusConfirmed,
               const std::string& tenant = "") {
    return entity::ReconstructPaymentWithDescription(
        "PAY-" + house + "-" + month.substr(2, 2) + month.substr(5, 2) + "-" +
            testsupport::UniqueName("p"),
        tenant.empty() ? tenant_ : tenant, house, vo::MoneyFromCents(cents), month,
        base::FromCivil(2024, 1, 10, 12, 0, 0), status, "", "", "Pago de mensualidad");
  }

  // Reads by key, not by payment ID, so a payment that was refused finds the item that kept its
  // place, or nothing.
  std::optional<Json> Stored(const Payment& p) {
    return testsupport::RawGet(store_, ResidencePK(p.TenantID(), p.HouseID()),
                             PaymentSK(p.MonthPaid()));
  }

  // Keeps the order of the list and drops ID, amount and status, so a comparison shows which
  // payments came back and in what sequence.
  static std::vector<std::string> Months(const std::vector<Payment>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.HouseID() + "/" + p.MonthPaid());
    return out;
  }

  testsupport::Store store_;
  std::string tenant_;
  std::shared_ptr<InterceptingClient> client_;
  std::shared_ptr<PaymentRepo> repo_;
};

TEST_F(PaymentRepoTest, CreateStoresTheItemAndRefusesASecondPaymentOfTheMonth) {
  // House "A-1" here and "A1" further down lead to the same key, which is why the second payment
  // collides.
  auto payment = entity::NewPaymentWithDate(tenant_, "A-1", vo::MoneyFromCents(2500), "2024-03",
                                            base::FromCivil(2024, 3, 5, 14, 7, 9), "ana@x.com");
  ASSERT_TRUE(payment);
  ASSERT_TRUE(payment->Confirm());
  ASSERT_TRUE(repo_->Create(base::Background(), *payment));
  auto stored = Stored(*payment);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, *PaymentToItem(*payment));
  // Amounts are stored in cents as a Number attribute, without a decimal point.
  EXPECT_EQ((*stored)["amount"], attr::NText("2500"));
  EXPECT_EQ((*stored)["dateLogged"], attr::S("2024-03-05T14:07:09Z"));

  // The status of the newcomer makes no difference: a cancelled payment is refused for a taken
  // month just as a confirmed one is.
  for (const auto& status : {entity::kPaymentStatusConfirmed, entity::kPaymentStatusCancelled}) {
    SCOPED_TRACE(status.String());
    Payment second = Make("A1", "2024-03", 9999, status);
    auto created = repo_->Create(base::Background(), second);
    ASSERT_FALSE(created);
    EXPECT_EQ(created.error().Text(), "dynamodb: conflict: payment already exists");
    // The stored item must still be the first payment in full, not a mixture of the two.
    EXPECT_EQ(*Stored(*payment), *PaymentToItem(*payment));
  }
}

// An import may fill a free month or replace a pending or cancelled payment; a confirmed or
// settled one stays as it is.
TEST_F(PaymentRepoTest, PutImportedReplacesOnlyUnconfirmedPayments) {
  Payment fresh = Make("B1", "2024-01");
  ASSERT_TRUE(repo_->PutImported(base::Background(), fresh));
  EXPECT_EQ(*Stored(fresh), *PaymentToItem(fresh));

  for (const auto& stored_status :
       {entity::kPaymentStatusPending, entity::kPaymentStatusCancelled}) {
    SCOPED_TRACE(stored_status.String());
    Payment old = Make("B2", "2024-02", 100, stored_status).WithBatchID("OLD-BATCH");
    // A raw put resets the month to the old payment. In the second round it still holds the
    // confirmed replacement of the first, which Create would refuse to overwrite.
    testsupport::RawPut(store_, *PaymentToItem(old));
    Payment replacement = Make("B2", "2024-02", 2500);
    ASSERT_TRUE(repo_->PutImported(base::Background(), replacement));
    auto stored = Stored(replacement);
    EXPECT_EQ(*stored, *PaymentToItem(replacement));  // whole: no batchID left over
    EXPECT_FALSE(stored->contains("batchID"));
  }
  for (const auto& stored_status :
       {entity::kPaymentStatusConfirmed, entity::kPaymentStatusSettled}) {
    SCOPED_TRACE(stored_status.String());
    Payment kept = Make("B3", "2024-02", 100, stored_status);
    testsupport::RawPut(store_, *PaymentToItem(kept));
    // The newcomer differs in amount, 2500 against 100, so an overwrite would show in the
    // comparison below.
    auto refused = repo_->PutImported(base::Background(), Make("B3", "2024-02", 2500));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(),
              "dynamodb: conflict: payment is confirmed or settled and cannot be overwritten");
    EXPECT_EQ(*Stored(kept), *PaymentToItem(kept));
  }
}

TEST_F(PaymentRepoTest, BatchCreateNeverReplacesAStoredPayment) {
  Payment existing = Make("C1", "2024-05", 1111);
  ASSERT_TRUE(repo_->Create(base::Background(), existing));

  // 30 payments: two chunks; position 7 collides with the stored payment and
  // position 29 with position 3 of the same list.
  std::vector<Payment> batch;
  // Positions 0 to 28 hold houses D0 to D28. Position 7 is then swapped for C1, whose month is
  // already taken.
  for (int i = 0; i < 29; ++i) batch.push_back(Make("D" + std::to_string(i), "2024-05"));
  batch[7] = Make("C1", "2024-05", 2222);
  // DynamoDB does not accept two actions on one item in the same transaction, so this repeat of D3
  // cannot travel with position 3.
  batch.push_back(Make("D3", "2024-05", 3333));
  auto failures = repo_->BatchCreate(base::Background(), batch);
  // The call as a whole succeeds even when payments are refused. The refusals come back keyed by
  // position in the list, and a position that is not there was written.
  ASSERT_TRUE(failures) << failures.error().Text();
  ASSERT_EQ(failures->size(), 2u);
  for (int at : {7, 29}) {
    EXPECT_EQ(failures->at(at).Text(), "dynamodb: conflict: payment already exists") << at;
    EXPECT_EQ(failures->at(at).Code(), base::ErrorCode::kConflict) << at;
  }
  // The Create above; then 29 distinct keys in one transaction, cancelled for
  // position 7 and sent again without it, and position 29 in a transaction of its own.
  EXPECT_EQ(client_->Count("PutItem"), 1);
  EXPECT_EQ(client_->Count("TransactWriteItems"), 3);
  EXPECT_EQ((*Stored(existing))["amount"], attr::NText("1111"));
  // Of the two payments for D3 the earlier one wins: 2500 is stored and 3333 refused.
  EXPECT_EQ((*Stored(batch[3]))["amount"], attr::NText("2500"));
  // The first payment, both neighbours of the refused position and the last one before the repeat
  // must all be there, since a cancelled transaction writes none of its items.
  for (int i : {0, 6, 8, 28}) EXPECT_EQ(*Stored(batch[i]), *PaymentToItem(batch[i])) << i;

  auto all_written = repo_->BatchCreate(base::Background(), {Make("E1", "2024-05")});
  ASSERT_TRUE(all_written);
  EXPECT_TRUE(all_written->empty());

  // The count is taken before the call because earlier batches have raised it; an empty list must
  // send no request at all.
  int transactions = client_->Count("TransactWriteItems");
  auto empty = repo_->BatchCreate(base::Background(), {});
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(client_->Count("TransactWriteItems"), transactions);
  EXPECT_EQ(client_->Count("PutItem"), 1);
}

TEST_F(PaymentRepoTest, BatchCreateReportsOtherFailuresPerPayment) {
  // A transaction holding F2 is refused as a whole; its payments then go one by one.
  client_->SetTransactHook([](const base::Context& ctx, const Json& request,
                              TableClient& inner) -> base::Result<Json> {
    for (const Json& action : request["TransactItems"]) {
      // Fails without reaching the table, so nothing of this transaction is stored and the
      // payments depend on the single puts that follow.
      if (action["Put"]["Item"]["houseID"] == attr::S("F2")) return base::Fail("connection reset");
    }
    return inner.TransactWriteItems(ctx, request);
  });
  client_->SetPutHook([](const base::Context& ctx, const Json& request,
                         TableClient& inner) -> base::Result<Json> {
    // The single put of F2 fails too, so the error sticks to that payment while F1 and F3 go
    // through to the table.
    if (request["Item"]["houseID"] == attr::S("F2")) return base::Fail("connection reset");
    return inner.PutItem(ctx, request);
  });
  std::vector<Payment> batch = {Make("F1", "2024-05"), Make("F2", "2024-05"),
                                Make("F3", "2024-05")};
  auto failures = repo_->BatchCreate(base::Background(), batch);
  ASSERT_TRUE(failures);
  ASSERT_EQ(failures->size(), 1u);
  // A failure other than a conflict keeps its cause behind the prefix that Create uses, and has
  // the internal code.
  EXPECT_EQ(failures->at(1).Text(), "payment create failed: connection reset");
  EXPECT_EQ(failures->at(1).Code(), base::ErrorCode::kInternal);
  EXPECT_TRUE(Stored(batch[2]));

  // The context is cancelled before the call. The payment is then reported with the bare
  // cancellation error, without the "payment create failed" prefix, and nothing is written.
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  auto ended = repo_->BatchCreate(ctx, {Make("F4", "2024-05")});
  ASSERT_TRUE(ended);
  EXPECT_TRUE(base::Is(ended->at(0), base::ErrCanceled()));
  EXPECT_EQ(ended->at(0).Text(), "context canceled");
  // This Make has a new ID, which does not matter because the lookup goes by house and month.
  EXPECT_FALSE(Stored(Make("F4", "2024-05")));
}

TEST_F(PaymentRepoTest, BatchCreateWritesHundredsInAFewTransactions) {
  // 250 payments: stored payments at positions 5 and 99 (first hundred) and 150
  // (second hundred), and position 249 repeating position 0.
  std::vector<Payment> batch;
  // K0 to K248 fill positions 0 to 248, and the repeat of K0 added next takes position 249.
  for (int i = 0; i < 249; ++i) batch.push_back(Make("K" + std::to_string(i), "2024-08"));
  batch.push_back(Make("K0", "2024-08", 4444));
  for (int i : {5, 99, 150}) {
    // These go past the counting client, so they do not show up in the PutItem count checked at
    // the end.
    testsupport::RawPut(store_, *PaymentToItem(Make("K" + std::to_string(i), "2024-08", 1111)));
  }

  auto failures = repo_->BatchCreate(base::Background(), batch);
  ASSERT_TRUE(failures) << failures.error().Text();
  std::map<int, std::string> refused;
  for (const auto& [at, err] : *failures) {
    EXPECT_EQ(err.Code(), base::ErrorCode::kConflict) << at;
    refused[at] = err.Text();
  }
  // Comparing the whole map also proves that no other position was refused.
  EXPECT_EQ(refused, (std::map<int, std::string>{{5, "dynamodb: conflict: payment already exists"},
                                                 {99, "dynamodb: conflict: payment already exists"},
                                                 {150, "dynamodb: conflict: payment already exists"},
                                                 {249, "dynamodb: conflict: payment already exists"}}));
  for (int i : {5, 99, 150}) EXPECT_EQ((*Stored(batch[i]))["amount"], attr::NText("1111")) << i;
  // Picked from the edges: neighbours of the refused positions, both sides of the cuts after 100
  // and 200 payments where they are tested, and the last distinct payment.
  for (int i : {0, 4, 6, 98, 100, 149, 151, 248}) {
    EXPECT_EQ(*Stored(batch[i]), *PaymentToItem(batch[i])) << i;
  }

  // Hundreds 1 and 2: cancelled once each, then sent again; the last 49; then
  // the repeat of position 0 alone.
  std::vector<Json> sent = client_->Requests("TransactWriteItems");
  EXPECT_EQ(sent.size(), 6u);
  std::size_t puts = 0;
  for (const Json& request : sent) {
    // 100 actions is the most DynamoDB takes in one transaction.
    EXPECT_LE(request["TransactItems"].size(), 100u);
    puts += request["TransactItems"].size();
  }
  // The first hundred goes again without positions 5 and 99 (98 puts), the second without 150
  // (99). Positions 200 to 248 are the 49, and position 249 goes alone.
  EXPECT_EQ(puts, 100u + 98u + 100u + 99u + 49u + 1u);
  // Conflicts are settled by sending a smaller transaction, so no payment falls back to a single
  // put.
  EXPECT_EQ(client_->Count("PutItem"), 0);
}

TEST_F(PaymentRepoTest, UpdateChangesAmountAndStatusOfAnUnconfirmedPaymentOnly) {
  Payment pending = Make("G1", "2024-06", 1000, entity::kPaymentStatusPending).WithBatchID("B-1");
  ASSERT_TRUE(repo_->Create(base::Background(), pending));
  // Differs from the stored payment in ID, date and batch as well, to show that Update takes over
  // only amount and status.
  Payment changed = entity::ReconstructPayment("PAY-OTHER", tenant_, "G1", vo::MoneyFromCents(1500),
                                               "2024-06", base::FromCivil(2030, 1, 1),
                                               entity::kPaymentStatusConfirmed, "", "");
  ASSERT_TRUE(repo_->Update(base::Background(), changed));
  // Starts from the original item, so ID, logged date and batch must all have kept their first
  // values.
  Json want = *PaymentToItem(pending);
  want["amount"] = attr::NText("1500");
  want["status"] = attr::S("confirmed");
  EXPECT_EQ(*Stored(pending), want);

  // Now stored "confirmed": refused, as is a payment that is not stored at all.
  for (const Payment& target : {changed, Make("G9", "2024-06")}) {
    auto refused = repo_->Update(base::Background(), target);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text(),
              "dynamodb: conflict: payment is confirmed or settled and cannot be modified");
  }
  // A refused update must not create the item it failed to find.
  EXPECT_FALSE(Stored(Make("G9", "2024-06")));
}

TEST_F(PaymentRepoTest, FindByIDChecksWhatItReads) {
  Payment payment = Make("H1", "2024-07");
  ASSERT_TRUE(repo_->Create(base::Background(), payment));
  auto found = repo_->FindByID(base::Background(), payment.PaymentID());
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->PaymentID(), payment.PaymentID());
  // A hit costs exactly one Query, limited to a single index entry. The payment itself is not
  // fetched by a second Query.
  ASSERT_EQ(client_->Requests("Query").size(), 1u);
  EXPECT_EQ(client_->Requests("Query")[0]["Limit"], 1);

  auto missing = repo_->FindByID(base::Background(), testsupport::UniqueName("PAY-NONE"));
  // An unknown ID is a successful answer without a value, not an error.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);

  // An index entry naming a house whose payment now has another identifier
  // (the index lagging behind a replacement) answers nothing.
  std::string stale_id = testsupport::UniqueName("PAY-STALE");
  // An item that exists only to supply the index entry: its own key holds no payment, while GSI4SK
  // leads to the place where H1's payment with another ID is stored.
  testsupport::RawPut(store_, {{"PK", attr::S("STALE#" + stale_id)},
                             {"SK", attr::S("x")},
                             {"GSI4PK", attr::S("PAYMENT#" + stale_id)},
                             {"GSI4SK", attr::S(ResidencePK(tenant_, "H1") + "#PAYMENT#2024-07")}});
  auto stale = repo_->FindByID(base::Background(), stale_id);
  ASSERT_TRUE(stale) << stale.error().Text();
  EXPECT_FALSE(*stale);

  // An item whose community differs from the one its key names answers nothing.
  std::string odd_id = testsupport::UniqueName("PAY-ODD");
  Payment odd = entity::ReconstructPayment(odd_id, "elsewhere", "H2", vo::MoneyFromCents(1),
                                           "2024-07", base::FromCivil(2024, 7, 1),
                                           entity::kPaymentStatusConfirmed, "", "");
  Json odd_item = *PaymentToItem(odd);
  // The keys are rewritten to name this tenant while the item's own tenant stays "elsewhere". The
  // ID matches, so only a comparison of the tenant can reject it.
  odd_item["PK"] = attr::S(ResidencePK(tenant_, "H2"));
  odd_item["GSI4SK"] = attr::S(ResidencePK(tenant_, "H2") + "#PAYMENT#2024-07");
  testsupport::RawPut(store_, odd_item);
  auto mismatch = repo_->FindByID(base::Background(), odd_id);
  ASSERT_TRUE(mismatch);
  EXPECT_FALSE(*mismatch);

  // One part too few, one too many, and the right number of parts with the wrong kind. An entry
  // that cannot be parsed is an error, unlike a stale one, which just finds nothing.
  for (const std::string& shape :
       {std::string("TENANT#t#HOUSE#h#PAYMENT"), std::string("TENANT#t#HOUSE#h#PAYMENT#m#x"),
        std::string("TENANT#t#HOUSE#h#CHARGE#m")}) {
    SCOPED_TRACE(shape);
    std::string id = testsupport::UniqueName("PAY-BAD");
    testsupport::RawPut(store_, {{"PK", attr::S("BAD#" + id)},
                               {"SK", attr::S("x")},
                               {"GSI4PK", attr::S("PAYMENT#" + id)},
                               {"GSI4SK", attr::S(shape)}});
    auto bad = repo_->FindByID(base::Background(), id);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Text(), "invalid GSI4SK format: " + shape);
  }
}

TEST_F(PaymentRepoTest, ListsFollowEveryPageAndFilterTheCommunityPartition) {
  auto residences = NewResidenceRepo(store_.client, store_.table);
  // House "1" is a prefix of "10", so reads that match a house too loosely would mix their
  // payments.
  for (const char* house : {"1", "10", "2"}) {
    ASSERT_TRUE(residences->Create(
        base::Background(),
        *entity::NewResidence(tenant_, house, "Dueño", "", vo::MoneyFromCents(100), "")));
  }
  std::vector<Payment> payments = {
      Make("1", "2023-12"),
      Make("1", "2024-01"),
      Make("1", "2024-02", 2500, entity::kPaymentStatusPending),
      Make("10", "2024-01", 0, entity::kPaymentStatusSettled),
      Make("10", "2024-03", 2500, entity::kPaymentStatusCancelled),
      Make("2", "2024-02"),
      Make("2", "2025-01"),
  };
  for (const auto& p : payments) ASSERT_TRUE(repo_->Create(base::Background(), p));
  // The limit forces the lists to follow page after page, and some pages hold house records that
  // no payment list may return.
  client_->SetQueryPageLimit(2);  // nine items in the partition: five pages

  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all) << all.error().Text();
  // Key order, not numeric order: '#' sorts before '0', so all of house "1" comes before "10", and
  // "10" before "2".
  EXPECT_EQ(Months(*all),
            (std::vector<std::string>{"1/2023-12", "1/2024-01", "1/2024-02", "10/2024-01",
                                      "10/2024-03", "2/2024-02", "2/2025-01"}));
  EXPECT_GE(client_->Count("Query"), 5);

  auto year = repo_->FindByTenantAndYear(base::Background(), tenant_, 2024);
  ASSERT_TRUE(year);
  // The year leaves out 2023-12 and 2025-01 but keeps the pending, settled and cancelled payments
  // of 2024.
  EXPECT_EQ(Months(*year), (std::vector<std::string>{"1/2024-01", "1/2024-02", "10/2024-01",
                                                     "10/2024-03", "2/2024-02"}));

  auto range = repo_->FindByMonthRange(base::Background(), tenant_, "2024-01", "2024-02");
  ASSERT_TRUE(range);
  EXPECT_EQ(Months(*range),
            (std::vector<std::string>{"1/2024-01", "1/2024-02", "10/2024-01", "2/2024-02"}));

  // Settled counts as paid here, so 10/2024-01 stays, while the pending 1/2024-02 and the
  // cancelled 10/2024-03 fall out.
  auto paid =
      repo_->FindConfirmedPaymentsByMonthRange(base::Background(), tenant_, "2024-01", "2024-03");
  ASSERT_TRUE(paid);
  EXPECT_EQ(Months(*paid), (std::vector<std::string>{"1/2024-01", "10/2024-01", "2/2024-02"}));

  auto house_range =
      repo_->FindByResidenceAndDateRange(base::Background(), tenant_, "1", "2023-12", "2024-02");
  ASSERT_TRUE(house_range);
  EXPECT_EQ(Months(*house_range),
            (std::vector<std::string>{"1/2023-12", "1/2024-01", "1/2024-02"}));
  // Equal ends are a valid range of one month, since both ends are included.
  auto one_month =
      repo_->FindByResidenceAndDateRange(base::Background(), tenant_, "1", "2024-01", "2024-01");
  ASSERT_TRUE(one_month);
  EXPECT_EQ(Months(*one_month), (std::vector<std::string>{"1/2024-01"}));

  int before = client_->Count("Query");
  auto history = repo_->FindByResidence(base::Background(), tenant_, "1");
  ASSERT_TRUE(history);
  EXPECT_EQ(Months(*history), (std::vector<std::string>{"1/2023-12", "1/2024-01", "1/2024-02"}));
  // Three payments at two a page need at least two queries.
  EXPECT_GE(client_->Count("Query"), before + 2);
  auto paged_month = repo_->FindByTenantAndMonth(base::Background(), tenant_, "2024-01");
  ASSERT_TRUE(paged_month);
  EXPECT_EQ(Months(*paged_month), (std::vector<std::string>{"1/2024-01", "10/2024-01"}));
  auto none = repo_->FindByResidence(base::Background(), tenant_, "99");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  client_->SetQueryPageLimit(0);
  // The same month without a page limit must give the same answer as the paged read above.
  auto month = repo_->FindByTenantAndMonth(base::Background(), tenant_, "2024-01");
  ASSERT_TRUE(month);
  EXPECT_EQ(Months(*month), (std::vector<std::string>{"1/2024-01", "10/2024-01"}));

  auto found = repo_->FindByResidenceAndMonth(base::Background(), tenant_, "10", "2024-03");
  ASSERT_TRUE(found);
  ASSERT_TRUE(*found);
  EXPECT_EQ((*found)->Status(), entity::kPaymentStatusCancelled);
  auto absent = repo_->FindByResidenceAndMonth(base::Background(), tenant_, "10", "2024-04");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);
}

// The community-wide read answers each house as its own base-table query does:
// same payments, same order, any status, both ends of the range included, a
// house that is a prefix of another kept apart, and one walk of the partition.
TEST_F(PaymentRepoTest, HousesOfARangeAreReadTogetherAsEachAloneWouldBe) {
  auto residences = NewResidenceRepo(store_.client, store_.table);
  for (const char* house : {"1", "10", "2"}) {
    ASSERT_TRUE(residences->Create(
        base::Background(),
        *entity::NewResidence(tenant_, house, "Dueño", "", vo::MoneyFromCents(100), "")));
  }
  for (const auto& p : {Make("1", "2023-12"), Make("1", "2024-01"),
                        Make("1", "2024-02", 2500, entity::kPaymentStatusPending),
                        Make("10", "2024-01", 0, entity::kPaymentStatusSettled),
                        Make("10", "2024-03", 2500, entity::kPaymentStatusCancelled), Make("2", "2024-02"),
                        Make("2", "2025-01"), Make("1", "2024-01", 2500, entity::kPaymentStatusConfirmed,
                                                   tenant_ + "x")}) {
    ASSERT_TRUE(repo_->Create(base::Background(), p));
  }
  // Unsorted, with an unknown house and with "1" twice: answers are matched to the houses by
  // position, so each entry needs its own result.
  const std::vector<std::string> houses = {"2", "1", "10", "99", "1"};
  struct Range {
    const char *first, *last;
  };
  // The ranges cover both ends at once, a single month, a range across a year, and one that holds
  // no payment for any house.
  for (const Range r : {Range{"2023-12", "2024-02"}, Range{"2024-01", "2024-01"}, Range{"2024-03", "2025-01"},
                        Range{"2025-02", "2025-12"}}) {
    SCOPED_TRACE(std::string(r.first) + ".." + r.last);
    for (int page_limit : {0, 2}) {
      client_->SetQueryPageLimit(page_limit);
      // Taken anew in each round, because the single-house reads below go through the same client
      // and raise the count.
      const int before = client_->Count("Query");
      auto together = repo_->FindByResidencesAndDateRange(base::Background(), tenant_, houses, r.first, r.last);
      if (page_limit == 0) EXPECT_EQ(client_->Count("Query"), before + 2) << "one page from each end for every house";
      ASSERT_EQ(together.size(), houses.size());
      for (std::size_t i = 0; i < houses.size(); ++i) {
        SCOPED_TRACE(houses[i]);
        auto alone = repo_->FindByResidenceAndDateRange(base::Background(), tenant_, houses[i], r.first, r.last);
        ASSERT_TRUE(alone);
        ASSERT_FALSE(together[i].error) << together[i].error.Text();
        EXPECT_EQ(Months(together[i].payments), Months(*alone));
        // Months compares only house and month; here the full items are compared. The check above
        // does not stop the test when lengths differ, so the loop stays within the shorter list.
        for (std::size_t k = 0; k < alone->size() && k < together[i].payments.size(); ++k) {
          EXPECT_EQ(*PaymentToItem(together[i].payments[k]), *PaymentToItem((*alone)[k]));
        }
      }
    }
  }
  client_->SetQueryPageLimit(0);
  // No houses means an empty result, with no entry to hold an error.
  EXPECT_TRUE(repo_->FindByResidencesAndDateRange(base::Background(), tenant_, {}, "2024-01", "2024-12").empty());
}

// An item that cannot be decoded is left out of its house's list, as each
// house's own list leaves it out; a failed request fails every house.
TEST_F(PaymentRepoTest, AReadOfHousesTogetherFailsWhereEachAloneWould) {
  ASSERT_TRUE(repo_->Create(base::Background(), Make("M1", "2024-01")));
  for (const char* house : {"M2", "M3"}) {
    Json broken = *PaymentToItem(Make(house, "2024-01"));
    // Text where a number is expected makes the amount undecodable while the keys stay valid, so
    // the item is still read.
    broken["amount"] = attr::S("lots");
    testsupport::RawPut(store_, broken);
  }
  auto read = repo_->FindByResidencesAndDateRange(base::Background(), tenant_, {"M1", "M2"}, "2024-01", "2024-12");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_FALSE(read[0].error) << read[0].error.Text();
  EXPECT_EQ(Months(read[0].payments), (std::vector<std::string>{"M1/2024-01"}));
  // An empty list without an error: the caller cannot see from the answer that M2 had an item that
  // was dropped.
  EXPECT_FALSE(read[1].error) << read[1].error.Text();
  EXPECT_TRUE(read[1].payments.empty());
  auto alone = repo_->FindByResidence(base::Background(), tenant_, "M2");
  ASSERT_TRUE(alone) << alone.error().Text();
  EXPECT_TRUE(alone->empty());

  auto lost = NewPaymentRepo(store_.client, testsupport::UniqueName("no-such-table"));
  auto failed = lost->FindByResidencesAndDateRange(base::Background(), tenant_, {"M1", "M9"}, "2024-01", "2024-12");
  // One failed read covers all the houses, so each gets its own entry with the error and no
  // payments.
  ASSERT_EQ(failed.size(), 2u);
  for (const auto& house : failed) {
    EXPECT_EQ(house.error.Text().rfind("payment find by residences and date range failed: ", 0), 0u)
        << house.error.Text();
    EXPECT_TRUE(house.payments.empty());
  }
}

TEST_F(PaymentRepoTest, PagesOfAMegabyteAreAllRead) {
  // Five payments of ~300 KB each exceed the service's 1 MB page.
  std::string long_text(300 * 1024, 'x');
  for (int i = 0; i < 5; ++i) {
    Payment p = Make("K" + std::to_string(i), "2024-01");
    // Changes `p` itself, which is why the returned value is not used.
    p.WithDescription(long_text);
    ASSERT_TRUE(repo_->Create(base::Background(), p));
  }
  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all) << all.error().Text();
  EXPECT_EQ(all->size(), 5u);
  // No page limit was set on the client, so the second query is due to the service's own page
  // size.
  EXPECT_GE(client_->Count("Query"), 2);
  EXPECT_EQ(all->back().Description().size(), long_text.size());
}

TEST_F(PaymentRepoTest, OneUndecodableItemIsLeftOutOfTheListButFailsItsLookup) {
  ASSERT_TRUE(repo_->Create(base::Background(), Make("M1", "2024-01")));
  Json broken = *PaymentToItem(Make("M2", "2024-01"));
  broken["amount"] = attr::S("lots");
  testsupport::RawPut(store_, broken);
  auto all = repo_->FindByTenant(base::Background(), tenant_);
  ASSERT_TRUE(all) << all.error().Text();
  // The broken item disappears from the list without failing it, so the length of a list does not
  // prove how many items are stored.
  EXPECT_EQ(Months(*all), (std::vector<std::string>{"M1/2024-01"}));
  auto one = repo_->FindByResidenceAndMonth(base::Background(), tenant_, "M2", "2024-01");
  // A lookup of that one payment must report the decoding error, because an empty answer would
  // look as if the month were unpaid.
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().Text(),
            "unmarshal payment amount: money: expected DynamoDB Number attribute");
}

TEST_F(PaymentRepoTest, ServiceFailuresAreWrapped) {
  auto lost = NewPaymentRepo(store_.client, testsupport::UniqueName("no-such-table"));
  auto created = lost->Create(base::Background(), Make("N1", "2024-01"));
  ASSERT_FALSE(created);
  // rfind with position 0 can match only at the start, so this tests for a prefix. The service's
  // own text after it is left open.
  EXPECT_EQ(created.error().Text().rfind("payment create failed: ", 0), 0u)
      << created.error().Text();
  auto listed = lost->FindByTenant(base::Background(), tenant_);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().Text().rfind("payment find by tenant failed: ", 0), 0u);
  auto by_id = lost->FindByID(base::Background(), "PAY-X");
  ASSERT_FALSE(by_id);
  EXPECT_EQ(by_id.error().Text().rfind("payment find by id failed: ", 0), 0u);

  // A repository without a client can be built; the error appears at the first call and carries
  // that call's prefix.
  auto unbuilt =
      NewPaymentRepo(nullptr, store_.table)->Create(base::Background(), Make("N2", "2024-01"));
  ASSERT_FALSE(unbuilt);
  EXPECT_EQ(unbuilt.error().Text(), "payment create failed: dynamodb: no table client");
}

}  // namespace
}  // namespace tolvia::infrastructure::dynamodb
