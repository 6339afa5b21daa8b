// Refused requests through the program as it starts, on the local services: a
// real sign-in (the user pool, then identity-pool keys for every store
// request), then malformed and out-of-range requests to the bound objects.
// Each refusal carries its kind and the request's own key, in words the
// interface can show: no store, SDK or user-pool text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/testsupport/refusal.hpp"
#include "internal/base/env.hpp"
#include "internal/base/json.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/config.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/email.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/runtime.hpp"
#include "internal/testsupport/services.hpp"
#include "main/composition.hpp"

namespace tolvia::main {
namespace {

namespace entity = domain::entity;
namespace vo = domain::vo;
using adapters::controller::ExpectRefusals;
using adapters::controller::RefusalCase;
using base::ErrorCode;
using base::Json;

// SetUp gives this password to the administrator's account in place of the temporary one, then
// signs in with it.
constexpr const char* kPassword = "Refusals-Pass1!";

// Seeds a community and its administrator directly in the services, then starts the program and
// signs in through its bindings, as the interface would. SetUp runs before each test, so a test
// begins with a valid token and a started program. The test itself then reaches the program only
// through Call and CallPlain.
class RefusalsServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stands first because everything after it talks to the local services.
    TOLVIA_REQUIRE_SERVICES();
    // The community, its administrator and one house, with the services' own keys.
    auto pool = infrastructure::cognito::LoadConfigFromEnv();
    // This configuration serves the seeding alone. NewApp takes no arguments, so the program finds
    // its own settings and the test does not lend it these keys.
    auto seeding = cloud::LoadDefaultConfig({.region = pool.region, .credentials = nullptr, .http = nullptr});
    // A fatal assertion here leaves SetUp at once; the test body is then not run, but TearDown
    // still is.
    ASSERT_TRUE(seeding) << seeding.error().Text();
    // The program has to work on this same table, or it would not find the records seeded below.
    const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");
    auto store = infrastructure::dynamodb::NewClient(ctx_, table, *seeding);
    ASSERT_TRUE(store) << store.error().Text();
    auto sdk = store->SDK();
    // The same ID goes into the community, the house, the staff record and the pool account. If
    // one differed, the administrator would not belong to the seeded community.
    tenant_ = testsupport::UniqueName("t-refusals");
    ASSERT_TRUE(infrastructure::dynamodb::NewTenantRepo(sdk, table)
                    ->Create(ctx_, entity::ReconstructTenant(tenant_, "Villa Rechazos", 5, 3, "", "")));
    auto owner = vo::NewEmail("dueno@example.com");
    ASSERT_TRUE(owner);
    // House A1 is active with a monthly fee of 5000 cents, or 50.00. The settlement requests name
    // it, so that a bad month is refused for the month and not for an unknown house.
    ASSERT_TRUE(infrastructure::dynamodb::NewResidenceRepo(sdk, table)
                    ->Create(ctx_, entity::ReconstructResidence(tenant_, "A1", "Dueño A1", *owner, {},
                                                                vo::MoneyFromCents(5000),
                                                                entity::kResidenceStatusActive, "")));
    // The pool refuses a second account with the same name, so the address is made anew instead of
    // being fixed like the owner's.
    email_ = testsupport::UniqueName("refusals-admin") + "@example.com";
    auto address = vo::NewEmail(email_);
    ASSERT_TRUE(address);
    // The administrator needs both records under one address: this one in the store for the role,
    // and the pool account below for signing in.
    ASSERT_TRUE(infrastructure::dynamodb::NewStaffRepo(sdk, table)
                    ->Create(ctx_, entity::ReconstructStaff(tenant_, "Administradora", *address,
                                                            entity::kStaffRoleAdmin, entity::kStaffStatusActive)));
    auto accounts = infrastructure::cognito::NewClient(*seeding, pool);
    ASSERT_TRUE(accounts->CreateUser(ctx_, email_, "Temp-Pass1!", "admin", tenant_));
    // The last argument makes the password permanent. With only the temporary one, the pool would
    // answer the first sign-in with a new-password challenge instead of tokens.
    ASSERT_TRUE(accounts->SetUserPassword(ctx_, email_, kPassword, true));

    // The program as it starts, signed in through its own sign-in call.
    program_ = NewApp();
    // A fake runtime is placed in the context before Startup. The context is kept in a field
    // because Shutdown must be given the same one.
    shell_ctx_ = shell::WithRuntime(ctx_, std::make_shared<testsupport::fake::Runtime>());
    program_.app->Startup(shell_ctx_);
    auto login = program_.bindings->Call("AuthController", "Login", Json::array({email_, kPassword}));
    ASSERT_TRUE(login) << login.error().Text();
    token_ = login->value("idToken", "");
    // A missing idToken reads as an empty string. Stopping here keeps a failed sign-in from
    // showing up later as a list of requests refused for the wrong reason.
    ASSERT_FALSE(token_.empty()) << login->dump();
  }

  void TearDown() override {
    // TearDown also runs when SetUp stopped before the program was created, and then there is
    // nothing to shut down.
    if (program_.app) program_.app->Shutdown(shell_ctx_);
  }

  // A bound call with one request object (the token added).
  base::Result<Json> Call(const std::string& object, const std::string& method, Json request) {
    // The request is a copy, so the token does not end up in the caller's object. It must be a
    // JSON object, since the token is added as a field.
    request["token"] = token_;
    return program_.bindings->Call(object, method, Json::array({std::move(request)}));
  }
  // A bound call with plain values.
  base::Result<Json> CallPlain(const std::string& object, const std::string& method, Json args) {
    // The arguments are already an array in the method's own order, and no token is added. The
    // sign-in calls use this form.
    return program_.bindings->Call(object, method, args);
  }

  base::Context ctx_ = base::Background();
  base::Context shell_ctx_;
  Composition program_;
  std::string tenant_, email_, token_;
};

// The text of a refusal that the interface shows: no store, SDK or user-pool
// account of the cause.
void ExpectNoServiceText(const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    // A request that was accepted has no error text to search.
    if (c.got) continue;
    const std::string& text = c.got.error().Text();
    // These are fragments, so one of them anywhere in the message fails the case. The checks do
    // not stop the loop, so one run reports every offending message.
    for (const char* marker : {"dynamodb", "cognito", "Exception", "operation error", "StatusCode"}) {
      EXPECT_FALSE(base::Contains(text, marker)) << c.name << ": " << text;
    }
  }
}

TEST_F(RefusalsServicesTest, MalformedRequestsAreRefusedByKindOnTheRequestsOwnKey) {
  // At 3000 characters this is past DynamoDB's limits for a key, 2048 bytes for a partition key
  // and 1024 for a sort key.
  const std::string long_id(3000, 'x');
  // The suffix has 12 characters, so 1088 letters bring the address to exactly 1100: too long for
  // a sort key, yet within the partition key's limit.
  const std::string long_email = std::string(1100 - 12, 'a') + "@example.com";
  // Built the same way, with 2988 letters and the suffix making 3000.
  const std::string staff_email = std::string(3000 - 12, 'b') + "@example.com";
  // Apart from the ID the fields are well formed, so the length of the ID is what the refusal must
  // be about.
  const Json transaction{{"transactionId", long_id}, {"type", "INCOME"},        {"amountCents", 100},
                         {"description", "Cuota"},   {"dateLogged", "2025-01-31"}};
  // A valid period, January to December 2025, from which each report case departs.
  const Json year{{"startMonth", 1}, {"startYear", 2025}, {"endMonth", 12}, {"endYear", 2025}};
  // Copies the year and overrides or adds the given fields. Changing startMonth to 0 leaves the
  // other three valid; startMonth 6 with endMonth 5 gives June to May 2025, where each month is
  // valid and only the order is wrong.
  auto period = [&](const Json& change) {
    Json p = year;
    p.update(change);
    return p;
  };
  // Every row expects this kind except the two with an unknown session, which expect
  // kUnauthenticated and an empty key.
  const auto kValidation = ErrorCode::kValidation;

  // Each request is sent while this list is being built. A braced list is evaluated from left to
  // right, so the calls run in the order written, and a new row that disturbs the sign-in belongs
  // at the end. A row holds a name, the result, the expected kind and key, and in most cases the
  // exact text. The row with 2025-99 puts a good month beside the bad one, so the valid month must
  // not carry the request through.
  std::vector<RefusalCase> cases = {
      {"a channel the program does not send on",
       Call("CommunicationController", "SendCommunication",
            {{"channel", "fax"}, {"subject", "Aviso"}, {"bodyMd", "Hola"}, {"recipients", {{{"houseId", "A1"}}}}}),
       kValidation, "channel", "send communication: no sender registered for channel: fax"},
      {"an import of a file that is not a workbook",
       Call("PaymentController", "ImportPayments",
            {{"fileBase64", base::Base64Encode("esto no es un libro")}, {"defaultMonthlyFeeCents", 5000},
             {"targetYear", 2025}}),
       kValidation, "fileBase64"},
      {"a dry run of a file that is not a workbook",
       Call("PaymentController", "ValidatePaymentsImport",
            {{"fileBase64", base::Base64Encode("esto no es un libro")}, {"defaultMonthlyFeeCents", 5000},
             {"targetYear", 2025}}),
       kValidation, "fileBase64"},
      {"an invitation to a 1,100-character address",
       Call("InvitationController", "CreateInvitation",
            {{"email", long_email}, {"role", "treasurer"}, {"name", "Nueva Persona"}}),
       kValidation, "email", "El correo electrónico supera la longitud máxima permitida"},
      {"revoking the invitation of a 3,000-character address",
       Call("InvitationController", "RevokeInvitation", {{"email", staff_email}}), kValidation, "email",
       "El correo electrónico supera la longitud máxima permitida"},
      {"a 3,000-character template ID",
       Call("CommunicationController", "GetTemplate", {{"id", long_id}}), kValidation, "id",
       "El identificador de la plantilla supera la longitud máxima permitida"},
      {"editing a template by a 3,000-character ID",
       Call("CommunicationController", "UpdateTemplate",
            {{"id", long_id}, {"name", "Aviso"}, {"category", "general"}, {"subject", "Aviso"}, {"body", "Hola"}}),
       kValidation, "id", "El identificador de la plantilla supera la longitud máxima permitida"},
      {"deleting a template by a 3,000-character ID",
       Call("CommunicationController", "DeleteTemplate", {{"id", long_id}}), kValidation, "id",
       "El identificador de la plantilla supera la longitud máxima permitida"},
      {"editing a 3,000-character transaction ID", Call("FinanceController", "UpdateTransaction", transaction),
       kValidation, "transactionId", "El identificador de la transacción supera la longitud máxima permitida"},
      {"deleting a 3,000-character transaction ID",
       Call("FinanceController", "DeleteTransaction", {{"transactionId", long_id}}), kValidation, "transactionId",
       "El identificador de la transacción supera la longitud máxima permitida"},
      {"accepting the invitation of a 3,000-character community ID",
       Call("InvitationController", "AcceptInvitation", {{"tenantId", long_id}}), kValidation, "tenantId",
       "El identificador de la comunidad supera la longitud máxima permitida"},
      {"declining the invitation of a 3,000-character community ID",
       Call("InvitationController", "DeclineInvitation", {{"tenantId", long_id}}), kValidation, "tenantId",
       "El identificador de la comunidad supera la longitud máxima permitida"},
      {"a new role for a 3,000-character staff address",
       Call("StaffController", "ChangeStaffRole", {{"email", staff_email}, {"newRole", "treasurer"}}), kValidation,
       "email", "El correo electrónico supera la longitud máxima permitida"},
      {"deactivating a 3,000-character staff address",
       Call("StaffController", "DeactivateStaff", {{"email", staff_email}}), kValidation, "email",
       "El correo electrónico supera la longitud máxima permitida"},
      {"deleting a 3,000-character staff address", Call("StaffController", "DeleteStaff", {{"email", staff_email}}),
       kValidation, "email", "El correo electrónico supera la longitud máxima permitida"},
      {"resetting the password of a 3,000-character staff address",
       Call("StaffController", "ResetStaffPassword", {{"email", staff_email}}), kValidation, "email",
       "El correo electrónico supera la longitud máxima permitida"},
      {"an empty bulk settlement",
       Call("SettlementController", "BulkSettle", {{"residences", Json::array()}, {"description", "Asamblea"}}),
       kValidation, "residences"},
      {"a bulk settlement of houses without months",
       Call("SettlementController", "BulkSettle",
            {{"residences", {{{"houseId", "A1"}, {"months", Json::array()}}}}, {"description", "Asamblea"}}),
       kValidation, "residences"},
      {"a bulk settlement of month 2025-99",
       Call("SettlementController", "BulkSettle",
            {{"residences", {{{"houseId", "A1"}, {"months", {"2025-03", "2025-99"}}}}}, {"description", "Asamblea"}}),
       kValidation, "months"},
      {"a collection report from month 0",
       Call("ReportController", "GenerateDelinquencyReport", period({{"startMonth", 0}})), kValidation,
       "startMonth", "el mes de inicio debe estar entre 1 y 12"},
      {"an income statement to month 13",
       Call("ReportController", "GenerateIncomeStatement", period({{"endMonth", 13}})), kValidation, "endMonth",
       "el mes final debe estar entre 1 y 12"},
      {"an income statement from 1999",
       Call("ReportController", "GenerateIncomeStatement", period({{"startYear", 1999}})), kValidation,
       "startYear", "el año de inicio está fuera de rango"},
      {"a collection report that ends before it starts",
       Call("ReportController", "GenerateDelinquencyReport", period({{"startMonth", 6}, {"endMonth", 5}})),
       kValidation, "endMonth", "la fecha de inicio debe ser anterior a la fecha final"},
      {"an account statement of no house",
       Call("ReportController", "GenerateAccountStatement", period({{"houseId", ""}})), kValidation, "houseId",
       "identificador de residencia requerido"},
      // The sign-in calls come last: answering a challenge starts a new sign-in.
      {"an authenticator code of 60,000 digits",
       CallPlain("AuthController", "VerifyMFA", Json::array({std::string(60000, '1')})), kValidation, "code",
       "El código debe tener 6 dígitos"},
      {"an authenticator code with letters", CallPlain("AuthController", "VerifyMFA", Json::array({"12a456"})),
       kValidation, "code", "El código debe tener 6 dígitos"},
      {"a new password with a session the user pool does not know",
       CallPlain("AuthController", "RespondToNewPassword", Json::array({email_, "Otra-Clave1!", "no-such-session"})),
       ErrorCode::kUnauthenticated, "", "No se inició una sesión de cambio de contraseña"},
      {"an authenticator code with a session the user pool does not know",
       CallPlain("AuthController", "RespondToMFA", Json::array({email_, "123456", "no-such-session"})),
       ErrorCode::kUnauthenticated, "", "No hay una sesión MFA activa"},
  };
  ExpectRefusals(cases);
  // The import and settlement rows name no expected text, so this pass is what looks for service
  // wording in their messages.
  ExpectNoServiceText(cases);
}

}  // namespace
}  // namespace tolvia::main
