/*
 * Checks the parts of seeding that can be tested without running it: which endpoints count as
 * loopback, when ServicesFromEnv refuses, and what FormatReport prints. SeedDemo is not called;
 * reports are filled in by hand, partly through MixedReport, to stand for a mixed, an unchanged
 * and a failed run. The refusal test works by changing the environment of the whole process, so
 * its steps depend on their order.
 */
#include "main/seed.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/infrastructure/cognito/client.hpp"

namespace tolvia::main::seed {
namespace {

// The host must match as a whole and the endpoint must be well formed; looking for a loopback
// address somewhere in the text would not do.
TEST(SeedTest, OnlyLoopbackEndpointsCount) {
  struct Case {
    std::string endpoint;
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:42745", true},
      {"http://127.0.0.1:42745/", true},
      {"http://localhost:5000", true},
      {"http://LOCALHOST", true},
      {"http://[::1]:8080/path", true},
      {"https://dynamodb.us-east-1.amazonaws.com", false},
      {"https://cognito-idp.us-east-1.amazonaws.com", false},
      {"http://127.0.0.1.example.com:80", false},
      {"http://127.0.0.1@example.com", false},
      {"http://localhost:80x", false},
      {"http://localhost:", false},
      {"http://[::1", false},
      {"127.0.0.1:80", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    EXPECT_EQ(IsLoopbackEndpoint(c.endpoint), c.loopback);
  }
}

// One environment is changed step by step, and each call to ServicesFromEnv sees what the earlier
// steps left set.
TEST(SeedTest, RefusesServicesOffTheLoopback) {
  ::setenv("COGNITO_USER_POOL_ID", "us-east-1_pool", 1);
  ::setenv("AWS_REGION", "us-east-1", 1);
  ::setenv("AWS_ACCESS_KEY_ID", "testing", 1);
  ::setenv("AWS_SECRET_ACCESS_KEY", "testing", 1);
  ::unsetenv("AWS_ENDPOINT_URL_DYNAMODB");
  ::unsetenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER");

  ::unsetenv("AWS_ENDPOINT_URL");
  // With no endpoint variable set, the address is the regional one built from AWS_REGION, and the
  // message must name it.
  auto regional = ServicesFromEnv();
  ASSERT_FALSE(regional);
  EXPECT_NE(regional.error().Text().find("refusing to seed DynamoDB at https://dynamodb.us-east-1.amazonaws.com"),
            std::string::npos)
      << regional.error().Text();

  // One service on the loopback is not enough.
  ::setenv("AWS_ENDPOINT_URL", "http://127.0.0.1:5000", 1);
  ::setenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER", "https://cognito-idp.example.com", 1);
  // The variable for one service wins over the general AWS_ENDPOINT_URL: DynamoDB is on the
  // loopback here but the pool is not, so the refusal names the pool.
  auto mixed = ServicesFromEnv();
  ASSERT_FALSE(mixed);
  EXPECT_NE(mixed.error().Text().find("refusing to seed user pool"), std::string::npos) << mixed.error().Text();

  ::unsetenv("AWS_ENDPOINT_URL_COGNITO_IDENTITY_PROVIDER");
  // Without its own variable the pool falls back to the general endpoint, so both services are now
  // on the loopback.
  auto local = ServicesFromEnv();
  ASSERT_TRUE(local) << local.error().Text();
  EXPECT_EQ(local->user_pool->config().user_pool_id, "us-east-1_pool");
  EXPECT_EQ(local->table_name, "tolvia");

  ::unsetenv("COGNITO_USER_POOL_ID");
  // Loopback endpoints are not sufficient: the pool id is required as well.
  EXPECT_FALSE(ServicesFromEnv());
}

// The demo with a created administrator and a treasurer found in place.
Report MixedReport(const DemoData& demo) {
  Report report;
  report.community = Outcome::kCreated;
  report.residences_created = 12;
  report.queue_url = "http://127.0.0.1:1/123456789012/tolvia-notifications";
  AccountReport admin;
  admin.member = demo.staff[0];
  admin.membership = Outcome::kCreated;
  admin.account = Outcome::kCreated;
  admin.temporary_password = "Abc123def456GHI7";
  AccountReport treasurer;
  treasurer.member = demo.staff[1];
  treasurer.membership = Outcome::kPresent;
  treasurer.account = Outcome::kPresent;
  // Same order as demo.staff, so index 0 is the administrator and index 1 the treasurer in the
  // tests that alter this report.
  report.accounts = {admin, treasurer};
  return report;
}

TEST(SeedTest, ReportPrintsOnlyThisRunsPasswords) {
  const DemoData demo = DemoCommunity({.tenant_id = "t-demo", .email_domain = "demo.example"});
  const Report report = MixedReport(demo);
  ASSERT_FALSE(report.ChangedNothing());
  // The path holds a space and an apostrophe on purpose. Inside single quotes the shell needs the
  // apostrophe written as a closing quote, an escaped apostrophe and a new opening quote, so
  // "it's" becomes "it'\''s".
  const std::string text = FormatReport(report, demo, "/tmp/it's here/services.env");

  // The spacing is part of the check: "Administrador" has 13 letters and 2 spaces, "Tesorero" 8
  // and 7, so both addresses start after 15 characters. The line break shows that nothing follows
  // the password.
  EXPECT_NE(text.find("Administrador  admin@demo.example  temporary password: Abc123def456GHI7\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Tesorero       tesoreria@demo.example  (password printed when the account was created)"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("nothing changed"), std::string::npos) << text;
  // The read command sources the settings file, quoted for the shell.
  EXPECT_NE(text.find("(. '/tmp/it'\\''s here/services.env' && curl -s --aws-sigv4"), std::string::npos) << text;
  EXPECT_NE(text.find("they wait on http://127.0.0.1:1/123456789012/tolvia-notifications"), std::string::npos)
      << text;
}

TEST(SeedTest, ReportOfARunThatFoundEverything) {
  // Empty options give the built-in demo values, among them the losalmendros.example domain
  // expected below.
  const DemoData demo = DemoCommunity({});
  Report report;
  report.community = Outcome::kPresent;
  report.residences_present = 12;
  for (const DemoStaffMember& m : demo.staff) {
    AccountReport a;
    a.member = m;
    a.membership = Outcome::kPresent;
    a.account = Outcome::kPresent;
    report.accounts.push_back(a);
  }
  // Guards the text checks: the report must count as unchanged before its wording means anything.
  ASSERT_TRUE(report.ChangedNothing());
  const std::string text = FormatReport(report, demo, "");
  EXPECT_NE(text.find("The demo records are already in place: nothing changed."), std::string::npos) << text;
  EXPECT_EQ(text.find("temporary password:"), std::string::npos) << text;
  EXPECT_NE(text.find("admin@losalmendros.example"), std::string::npos) << text;

  // A repair is a change.
  report.accounts[0].repairs.push_back("added to group admin");
  EXPECT_FALSE(report.ChangedNothing());
  EXPECT_EQ(FormatReport(report, demo, "").find("nothing changed"), std::string::npos);
}

TEST(SeedTest, ReportAfterAFailureKeepsTheNewPassword) {
  const DemoData demo = DemoCommunity({});
  Report report = MixedReport(demo);
  // An account without an outcome stands for a run that stopped after the treasurer's membership
  // and before the pool account.
  report.accounts[1].account.reset();
  report.error = base::Error::New("seed user-pool account tesoreria@losalmendros.example: boom");
  const std::string text = FormatReport(report, demo, "");
  // Later runs do not show this password again, so a report that ends in an error must still print
  // it.
  EXPECT_NE(text.find("Accounts created before the failure:\n  Administrador  admin@losalmendros.example  "
                      "temporary password: Abc123def456GHI7"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("membership already present, account not reached"), std::string::npos) << text;
  // The demo is incomplete, so the closing sign-in instructions must not appear.
  EXPECT_EQ(text.find("Sign in with"), std::string::npos) << text;
  EXPECT_EQ(text.find("nothing changed"), std::string::npos) << text;
}

}  // namespace
}  // namespace tolvia::main::seed
