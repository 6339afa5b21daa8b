// The ledger's road on the local services: signed-in staff (real user pool,
// real token verifier and access wrappers), the residence and payment
// controllers over the real store, and the real queue e-mail sender, whose
// receipt is received back from the queue.

#include "internal/testsupport/ledger_fixture.hpp"

namespace tolvia::adapters::controller {
namespace {

// Adds a residence controller and a payment controller to the services fixture. GoogleTest builds
// a new fixture object for each test, so both controllers are wired afresh, over the stores,
// tokens and tenant that the base class supplies.
class LedgerRoadTest : public LedgerServicesFixture {
 protected:
  void SetUp() override {
    LedgerServicesFixture::SetUp();
    // A skip or fatal failure inside the base SetUp returns from that function alone. Without this
    // check the wiring below would go on with stores and wrappers that may not have been set.
    if (IsSkipped() || HasFatalFailure()) return;
    // Takes both wrappers because its methods differ in whom they admit: the test below has a
    // treasurer refused on create but admitted on list.
    residence_controller_ = NewResidenceController(
        {residence::NewCreateResidence(residences_), residence::NewListResidencesByTenant(residences_),
         residence::NewUpdateResidence(residences_), residence::NewDeactivateResidence(residences_),
         residence::NewDeleteResidence(residences_)},
        admin_auth_, staff_auth_);
    PaymentUseCases uc;
    // Registering and settling share these dependencies because both send a receipt. Reverting and
    // history work from the payment store alone.
    const payment::ReceiptDeps receipts{payments_, residences_, tenants_, sender_, notifications_};
    uc.register_payment = payment::NewRegisterPayment(receipts);
    uc.settle_payment = payment::NewSettlePayment(receipts);
    uc.revert_payment = payment::NewRevertPaymentToPending(payments_);
    uc.get_payment_history = payment::NewGetPaymentHistory(payments_);
    // The overview depends on the current date, read in Panama's zone. The test asks for 2024, a
    // past year, so its figures do not change with the day it runs.
    uc.get_annual_overview = payment::NewGetAnnualOverview(payment::NewSeparateListsLedger(residences_, payments_),
                                                           tenants_, domain::clock::NewFromSetting("America/Panama"));
    payment_controller_ = NewPaymentController(uc, staff_auth_);
  }

  std::shared_ptr<ResidenceController> residence_controller_;
  std::shared_ptr<PaymentController> payment_controller_;
};

TEST_F(LedgerRoadTest, ResidencesPaymentsReceiptSettlementHistoryAndOverview) {
  // A fresh address per run lets the receipt be picked out by recipient among other mail on the
  // queue. The three houses share it, so their receipts are told apart by subject.
  const std::string owner_mail = testsupport::UniqueName("owner") + "@example.com";
  // ---- An administrator creates residences; IDs are normalised, the list is in natural order.
  for (const char* house : {"A-10", "A 2", "b1"}) {
    Json made = Ok(residence_controller_->CreateResidence(
        Request(admin_token_, {{"houseId", house}, {"ownerName", "Ana Pérez"}, {"contactEmail", owner_mail},
                               {"phone", "6000-1234"}, {"monthlyFee", 5000}})
            .dump()));
    EXPECT_EQ(made["createdBy"], admin_email_);
  }
  // "A2" meets the house entered as "A 2", so the conflict is decided on the normalised ID and not
  // on the text as typed.
  EXPECT_EQ(Err(residence_controller_->CreateResidence(
                Request(admin_token_, {{"houseId", "A2"}, {"ownerName", "Otro"}, {"monthlyFee", 100}}).dump())),
            "dynamodb: conflict: residence already exists");
  Json list = Ok(residence_controller_->ListResidences(Request(admin_token_).dump()));
  std::vector<std::string> houses;
  for (const auto& r : list["residences"]) houses.push_back(r["houseId"]);
  // Plain text order would put A10 before A2, since '1' sorts below '2'. Natural order compares 2
  // with 10 as numbers. The lower-case b1 also shows that normalising keeps the case.
  EXPECT_EQ(houses, (std::vector<std::string>{"A2", "A10", "b1"}));
  // The phone was entered as "6000-1234" and is kept without its dash.
  EXPECT_EQ(list["residences"][0]["phone"], "60001234");

  // ---- A treasurer can list but not create.
  Json seen = Ok(residence_controller_->ListResidences(Request(treasurer_token_).dump()));
  EXPECT_EQ(seen["residences"].size(), 3u);
  // The house is new and the request otherwise complete, so the refusal comes from the treasurer's
  // role.
  EXPECT_EQ(Err(residence_controller_->CreateResidence(
                Request(treasurer_token_, {{"houseId", "C3"}, {"ownerName", "x"}, {"monthlyFee", 100}}).dump())),
            "forbidden");
  EXPECT_EQ(Err(residence_controller_->ListResidences(Json{{"token", "not-a-token"}}.dump())), "unauthenticated");

  // ---- A payment for a house and month, stored with the table layout.
  Json paid = Ok(payment_controller_->RegisterPayment(
      Request(treasurer_token_, {{"houseId", "A-2"}, {"amountCents", 5000}, {"monthPaid", "2024-03"},
                                 {"dateLogged", "2024-03-05"}})
          .dump()));
  // Kept for the index key, the history and the revert further down.
  const std::string payment_id = paid["paymentId"];
  EXPECT_EQ(paid["houseId"], "A2");
  EXPECT_EQ(paid["status"], "confirmed");
  EXPECT_EQ(paid["createdBy"], treasurer_email_);
  // The partition key names tenant and house and the sort key names the month, so a house has one
  // payment item per month.
  const std::string pk = "TENANT#" + tenant_id_ + "#HOUSE#A2";
  Json item = RawItem(pk, "PAYMENT#2024-03");
  ASSERT_TRUE(item.is_object());
  EXPECT_EQ(item["GSI1PK"]["S"], "TENANT#" + tenant_id_);
  EXPECT_EQ(item["GSI1SK"]["S"], "HOUSE#A2#PAYMENT#2024-03");
  // This index pair leads from a payment ID back to the item: its sort value is the table's
  // partition and sort keys joined.
  EXPECT_EQ(item["GSI4PK"]["S"], "PAYMENT#" + payment_id);
  EXPECT_EQ(item["GSI4SK"]["S"], pk + "#PAYMENT#2024-03");
  EXPECT_EQ(item["paymentID"]["S"], payment_id);
  EXPECT_EQ(item["tenantID"]["S"], tenant_id_);
  EXPECT_EQ(item["houseID"]["S"], "A2");
  // DynamoDB's JSON form carries numbers as text under "N", hence the quoted amount.
  EXPECT_EQ(item["amount"]["N"], "5000");
  EXPECT_EQ(item["monthPaid"]["S"], "2024-03");
  // A day entered without a time is stored as midnight UTC of that day.
  EXPECT_EQ(item["dateLogged"]["S"], "2024-03-05T00:00:00Z");
  EXPECT_EQ(item["status"]["S"], "confirmed");
  EXPECT_EQ(item["batchID"]["S"], "PAGO-UNICO");
  EXPECT_EQ(item["createdBy"]["S"], treasurer_email_);

  // ---- Its receipt is on the queue.
  const std::string subject = "Recibo de pago — " + tenant_name_ + " — 2024-03";
  Json mail = ReceiveMail(owner_mail, subject);
  ASSERT_TRUE(mail.is_object()) << "no receipt \"" << subject << "\" for " << owner_mail << " on the queue";
  EXPECT_NE(base::JsonString(mail, "message").find("A2"), std::string::npos);

  // ---- The same month again is refused.
  EXPECT_EQ(Err(payment_controller_->RegisterPayment(
                Request(admin_token_, {{"houseId", "A2"}, {"amountCents", 5000}, {"monthPaid", "2024-03"}}).dump())),
            "month already has a registered payment");

  // ---- A month is settled with a reason.
  Json settled = Ok(payment_controller_->SettleMonth(
      Request(admin_token_, {{"houseId", "A10"}, {"monthPaid", "2024-01"}, {"description", "Condonado por asamblea"}})
          .dump()));
  // A settled month is a payment record of its own, with amount 0 and a separate status. It goes
  // to A10 so that A2 keeps a single payment for the checks below.
  EXPECT_EQ(settled["status"], "settled");
  EXPECT_EQ(settled["amountCents"], 0);
  EXPECT_EQ(RawItem("TENANT#" + tenant_id_ + "#HOUSE#A10", "PAYMENT#2024-01")["status"]["S"], "settled");
  Json settled_mail = ReceiveMail(owner_mail, "Recibo de pago — " + tenant_name_ + " — 2024-01");
  EXPECT_TRUE(settled_mail.is_object()) << "the settled receipt is queued too";

  // ---- History and overview show them.
  Json history = Ok(payment_controller_->GetPaymentHistory(Request(treasurer_token_, {{"houseId", "A2"}}).dump()));
  ASSERT_EQ(history["payments"].size(), 1u);
  EXPECT_EQ(history["payments"][0]["paymentId"], payment_id);
  // The stored midnight timestamp is answered as the bare day.
  EXPECT_EQ(history["payments"][0]["dateLogged"], "2024-03-05");
  Json settled_history = Ok(payment_controller_->GetPaymentHistory(Request(admin_token_, {{"houseId", "A10"}}).dump()));
  ASSERT_EQ(settled_history["payments"].size(), 1u);
  EXPECT_EQ(settled_history["payments"][0]["description"], "Condonado por asamblea");

  Json overview = Ok(payment_controller_->GetAnnualOverview(Request(treasurer_token_, {{"year", 2024}}).dump()));
  EXPECT_EQ(overview["totalResidences"], 3);
  ASSERT_EQ(overview["residences"].size(), 3u);
  EXPECT_EQ(overview["residences"][0]["houseId"], "A2");
  EXPECT_EQ(overview["residences"][0]["paidMonths"], Json::array({"2024-03"}));
  // The settled January counts as a paid month for A10, although no money came in.
  EXPECT_EQ(overview["residences"][1]["paidMonths"], Json::array({"2024-01"}));
  EXPECT_EQ(overview["residences"][2]["paidMonths"], Json::array());
  EXPECT_EQ(overview["monthlyDelinquency"][2]["paidCount"], 1);
  EXPECT_EQ(overview["monthlyDelinquency"][0]["paidCount"], 1);
  // Three houses less the settled A10 leave two owing for January.
  EXPECT_EQ(overview["monthlyDelinquency"][0]["delinquentCount"], 2) << "2024 is a past year: January is due";
  EXPECT_EQ(overview["fullyPaidCount"], 0);

  // ---- The stored confirmed payment goes back to pending and stops counting.
  Json reverted = Ok(payment_controller_->RevertPaymentToPending(
      Request(admin_token_, {{"paymentId", payment_id}}).dump()));
  EXPECT_EQ(reverted, (Json{{"paymentId", payment_id}, {"status", "pending"}}));
  EXPECT_EQ(RawItem(pk, "PAYMENT#2024-03")["status"]["S"], "pending");
  EXPECT_EQ(RawItem(pk, "PAYMENT#2024-03")["amount"]["N"], "5000");
  // The settled payment is refused, so being stored is not enough: its status decides whether it
  // can go back.
  EXPECT_EQ(Err(payment_controller_->RevertPaymentToPending(
                Request(admin_token_, {{"paymentId", settled["paymentId"]}}).dump())),
            "payment cannot be reverted to pending");
  Json after = Ok(payment_controller_->GetAnnualOverview(Request(admin_token_, {{"year", 2024}}).dump()));
  // A2's list held "2024-03" before the revert and is empty now, because a pending payment does
  // not count as paid.
  EXPECT_EQ(after["residences"][0]["paidMonths"], Json::array());
}

TEST_F(LedgerRoadTest, AnotherCommunitysPaymentIsNeitherSeenNorReverted) {
  // A payment of another community, stored directly.
  const std::string other = testsupport::UniqueName("t-other");
  auto foreign = entity::NewPayment(other, "A1", domain::vo::MoneyFromCents(100), "2024-02");
  ASSERT_TRUE(foreign);
  // Confirmed is a status that the revert accepts, as the test above shows, so the refusal below
  // can come from the tenant alone.
  ASSERT_TRUE(foreign->Confirm());
  ASSERT_TRUE(payments_->Create(ctx_, *foreign));

  // It reads as a missing payment: nothing tells that it exists elsewhere.
  auto refused = payment_controller_->RevertPaymentToPending(
      Request(admin_token_, {{"paymentId", foreign->PaymentID()}}).dump());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Text(), "payment not found");
  EXPECT_EQ(refused.error().Code(), base::ErrorCode::kNotFound);
  // Read straight from the table under the other tenant's key, to show that the refused revert
  // left the status as it was.
  EXPECT_EQ(RawItem("TENANT#" + other + "#HOUSE#A1", "PAYMENT#2024-02")["status"]["S"], "confirmed");
  // The house ID matches the foreign payment's, but history looks under the caller's own tenant
  // and finds nothing.
  Json history = Ok(payment_controller_->GetPaymentHistory(Request(admin_token_, {{"houseId", "A1"}}).dump()));
  EXPECT_EQ(history["payments"], Json::array());
}

}  // namespace
}  // namespace tolvia::adapters::controller
