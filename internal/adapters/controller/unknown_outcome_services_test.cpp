// A settlement and a residence deletion whose write went out and was not answered before the
// call ended (the table held it until then): the bound call says, in Spanish and with the kind
// outcome_unknown, that it cannot tell whether the change was made, never the store's text.
// The controllers run over the real table behind a proxy; the call's end is the shell
// context's, as the call's deadline would end it.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "internal/adapters/controller/payment_controller.hpp"
#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/residence_controller.hpp"
#include "internal/application/payment/settle_month.hpp"
#include "internal/application/residence/residence.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/testsupport/answer_proxy.hpp"
#include "internal/testsupport/fake/email_sender.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/repos.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;
using base::Json;

// Each case runs a bound call whose write is held at the proxy, ends the call while the write
// waits there, and checks the kind and text of the refusal. The write is then let through, so the
// change may still happen after the caller was told the outcome is unknown.
TEST(UnknownOutcomeRoadTest, AWriteUnansweredWhenTheCallEndsIsSaidAsUnknownInSpanish) {
  TOLVIA_REQUIRE_SERVICES();
  const base::Context ctx = base::Background();
  // Two connections to the same table: the fixtures are written directly, so they are neither held
  // nor counted, and the use cases under test go through the proxy.
  testsupport::Store direct = testsupport::ConnectStore();
  testsupport::AnswerLosingProxy proxy(testsupport::TableEndpoint());
  testsupport::Store through = testsupport::ConnectStoreThrough(proxy.Url());
  const std::string tenant = testsupport::UniqueName("t-unknown");
  ASSERT_TRUE(testsupport::NewTenantRepo(direct.client, direct.table)
                  ->Create(ctx, entity::ReconstructTenant(tenant, "Villa Incierta", 5, 3, "", "")));
  auto stored_houses = testsupport::NewResidenceRepo(direct.client, direct.table);
  // One house per case, S1 to settle and D1 to delete, so neither case depends on what the other
  // left behind.
  for (const char* house : {"S1", "D1"}) {
    ASSERT_TRUE(stored_houses->Create(ctx, entity::ReconstructResidence(tenant, house, "Dueña", *vo::NewEmail("d@example.com"),
                                                                        {}, vo::MoneyFromCents(5000),
                                                                        entity::kResidenceStatusActive, "")));
  }
  auto auth = testsupport::fake::AdmitAs(entity::ReconstructStaff(tenant, "Admin", *vo::NewEmail("admin@example.com"),
                                                                  entity::kStaffRoleAdmin, entity::kStaffStatusActive));
  auto residences = testsupport::NewResidenceRepo(through.client, through.table);
  PaymentUseCases payments;
  payments.settle_payment = application::payment::NewSettlePayment(
      {.payments = testsupport::NewPaymentRepo(through.client, through.table),
       .residences = residences,
       .tenants = testsupport::NewTenantRepo(through.client, through.table),
       .sender = std::make_shared<testsupport::fake::EmailSender>()});
  auto payment_controller = NewPaymentController(payments, auth);
  ResidenceUseCases houses;
  houses.delete_residence = application::residence::NewDeleteResidence(residences);
  auto residence_controller = NewResidenceController(houses, auth, auth);

  struct Case {
    const char* name;
    // The store operation to hold. It has to be the one the call writes with, or nothing is held
    // and the call is not ended.
    const char* operation;
    std::function<base::Result<Json>()> call;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"SettleMonth", "PutItem",
       [&] {
         return payment_controller->SettleMonth(
             Json{{"token", "t"}, {"houseId", "S1"}, {"monthPaid", "2025-03"}, {"description", "Acuerdo de junta"}}.dump());
       },
       kSettlementOutcomeUnknown},
      {"DeleteResidence", "DeleteItem",
       [&] { return residence_controller->DeleteResidence(Json{{"token", "t"}, {"houseId", "D1"}}.dump()); },
       kResidenceDeleteOutcomeUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A cancelled context stays cancelled, so each case needs a new one. Both controllers get it
    // because the case decides which of them is called.
    auto [shell, end_call] = base::WithCancel(ctx);
    payment_controller->SetShellContext(shell);
    residence_controller->SetShellContext(shell);
    // The proxy's counts run on across cases, so the targets are relative: with one request held
    // so far, the next to wait for is number 2. Both are read before holding starts, so this
    // case's own write cannot slip into the starting count.
    const int held = proxy.WaitForHeld(0) + 1;
    const int forwarded = proxy.WaitForForwarded(c.operation, 0) + 1;
    proxy.HoldRequests(c.operation);
    // The call blocks this thread until it ends, so a second thread has to watch for the held
    // write and end the call.
    std::jthread deadline([&proxy, held, end_call = end_call] {
      // If the wait gives up before the write arrives, the call is left alone, since ending it
      // earlier would test a write that never went out.
      if (proxy.WaitForHeld(held) < held) return;
      end_call();  // as the call's deadline would, with the write out
    });
    auto got = c.call();
    deadline.join();
    // Comes after the call has returned, so its answer cannot have reached the caller, and before
    // the assertions, so a failing one does not leave the write held.
    proxy.Release();
    ASSERT_FALSE(got) << got->dump();
    EXPECT_EQ(got.error().Code(), base::ErrorCode::kOutcomeUnknown);
    EXPECT_EQ(got.error().Text(), c.text);
    // Proves that the write did go on to the table, and waits for it before the next case takes
    // its starting counts.
    ASSERT_GE(proxy.WaitForForwarded(c.operation, forwarded), forwarded);
  }
}

}  // namespace
}  // namespace tolvia::adapters::controller
