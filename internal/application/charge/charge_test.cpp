/*
 * Checks registering, listing and reverting charges against fakes held by one fixture. SetUp
 * stores a community and two houses, one with a contact address and one without. Each UseCase call
 * builds a new use case over the same fakes, so state carries over within a test. No submission
 * repository is passed and Input sets no key, so these tests follow the unkeyed path.
 */
#include "internal/application/charge/charge.hpp"

#include <gtest/gtest.h>

#include "internal/testsupport/fake/charge_repo.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/notification_repo.hpp"
#include "internal/testsupport/fake/residence_repo.hpp"
#include "internal/testsupport/fake/tenant_repo.hpp"
#include "internal/base/log.hpp"

namespace tolvia::application::charge {
namespace {

namespace entity = domain::entity;

class ChargeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The angle brackets here and the ampersand in the owner's name let a later test see whether
    // values reach the layout unescaped.
    tenants_->Put(entity::ReconstructTenant("t-1", "Villa <Verde>", 5, 3, "", ""));
    auto r = entity::NewResidence("t-1", "A12", "Ana & Luis", "ana@example.com", domain::vo::MoneyFromCents(5000), "");
    ASSERT_TRUE(r);
    residences_->Put(*r);
    // House without a contact address, for the path on which the charge is stored but no receipt
    // goes out.
    auto silent = entity::NewResidence("t-1", "B1", "Sin Correo", "", domain::vo::MoneyFromCents(5000), "");
    ASSERT_TRUE(silent);
    residences_->Put(*silent);
  }
  std::shared_ptr<RegisterCharge> UseCase() {
    return NewRegisterCharge(charges_, residences_, tenants_, sender_, notifications_,
                             [this](const ports::ChargeReceiptData& d) {
                               // Records what the use case hands over; the fixed body returned
                               // below can then be recognised in the e-mail sent.
                               laid_out_.push_back(d);
                               return std::string("<html>receipt</html>");
                             });
  }
  RegisterChargeInput Input(std::string house, std::int64_t amount = 2500, std::string charge_concept = "Multa <ruido>") {
    return RegisterChargeInput{"t-1", std::move(house), amount, std::move(charge_concept), base::Time{}, "admin@example.com"};
  }

  base::Context ctx_ = base::Background();
  std::shared_ptr<testsupport::fake::ChargeRepo> charges_ = std::make_shared<testsupport::fake::ChargeRepo>();
  std::shared_ptr<testsupport::fake::ResidenceRepo> residences_ = std::make_shared<testsupport::fake::ResidenceRepo>();
  std::shared_ptr<testsupport::fake::TenantRepo> tenants_ = std::make_shared<testsupport::fake::TenantRepo>();
  std::shared_ptr<testsupport::fake::NotificationRepo> notifications_ = std::make_shared<testsupport::fake::NotificationRepo>();
  std::shared_ptr<testsupport::fake::EmailSender> sender_ = std::make_shared<testsupport::fake::EmailSender>();
  std::vector<ports::ChargeReceiptData> laid_out_;
};

TEST_F(ChargeTest, RegisterRefusesWhatCannotBeChargedAndStoresNothing) {
  struct Case {
    RegisterChargeInput in;
    std::string want;
  };
  // Unknown house, zero amount, blank concept: each case breaks one rule and keeps the rest valid,
  // so the message can come from that rule alone. The three spaces show that a concept of blanks
  // counts as empty.
  for (const Case& c : std::vector<Case>{{Input("Z9"), "residence not found"},
                                         {Input("A12", 0), "charge amount must be greater than zero"},
                                         {Input("A12", 100, "   "), "charge concept cannot be empty"}}) {
    auto r = UseCase()->Execute(ctx_, c.in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.want);
  }
  // Checked after all three cases, so a charge stored by any of them would show.
  EXPECT_TRUE(charges_->All().empty());
}

TEST_F(ChargeTest, ReceiptCarriesTheValuesAndIsSkippedWithoutAContactAddress) {
  auto made = UseCase()->Execute(ctx_, Input("A12"));
  ASSERT_TRUE(made) << made.error().Text();
  ASSERT_EQ(laid_out_.size(), 1u);
  EXPECT_EQ(laid_out_[0].tenant_name, "Villa <Verde>") << "the layout gets plain values and escapes them";
  EXPECT_EQ(laid_out_[0].owner_name, "Ana & Luis");
  EXPECT_EQ(laid_out_[0].charge_concept, "Multa <ruido>");
  EXPECT_EQ(laid_out_[0].charge_id, made->ChargeID());
  ASSERT_EQ(sender_->reports.size(), 1u);
  EXPECT_EQ(sender_->reports[0].to, "ana@example.com");
  EXPECT_EQ(sender_->reports[0].subject, "Recibo de Cargo — Villa <Verde> — Multa <ruido>");
  EXPECT_EQ(sender_->reports[0].body, "<html>receipt</html>");
  EXPECT_EQ(notifications_->Created().size(), 1u);

  // Captures the log from here on, so the warning counted below belongs to the second charge.
  base::log::ScopedCapture capture;
  auto silent = UseCase()->Execute(ctx_, Input("B1"));
  ASSERT_TRUE(silent) << "the charge succeeds without a receipt";
  // Still 1 from the first charge: the address is checked before the layout is called.
  EXPECT_EQ(laid_out_.size(), 1u);
  EXPECT_EQ(sender_->reports.size(), 1u);
  EXPECT_EQ(capture.sink().Find("charge receipt skipped: residence has no contact email").size(), 1u);
  EXPECT_EQ(charges_->All().size(), 2u);
}

TEST_F(ChargeTest, RevertOnceOnlyAndNeverAnotherCommunitysCharge) {
  auto made = UseCase()->Execute(ctx_, Input("A12"));
  ASSERT_TRUE(made);
  // Same house code in another community, so the tenant has to tell the two charges apart, in the
  // revert and in the list below.
  auto foreign = entity::NewCharge("t-2", "A12", domain::vo::MoneyFromCents(100), "Otra");
  ASSERT_TRUE(foreign);
  charges_->Put(*foreign);

  auto revert = NewRevertCharge(charges_);
  EXPECT_TRUE(revert->Execute(ctx_, {"t-1", made->ChargeID()}));
  auto again = revert->Execute(ctx_, {"t-1", made->ChargeID()});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "charge is already reverted");
  auto other = revert->Execute(ctx_, {"t-1", foreign->ChargeID()});
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().Text(), "charge not found");
  auto missing = revert->Execute(ctx_, {"t-1", "CHG-NONE"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "charge not found");
  // Four reverts were asked for, but only the first reached the store; the others were refused
  // after the read.
  EXPECT_EQ(charges_->reverts, 1);
  // Index 1 is the foreign charge, the second one stored, and it is unchanged.
  EXPECT_EQ(charges_->All()[1].Status().String(), "confirmed");

  auto listed = NewListCharges(charges_)->Execute(ctx_, {"t-1", "A12"});
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].Status().String(), "reverted");
  EXPECT_TRUE(NewListCharges(charges_)->Execute(ctx_, {"t-1", "B1"})->empty());
}

}  // namespace
}  // namespace tolvia::application::charge
