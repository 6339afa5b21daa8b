#pragma once
// The demo community of local runs: one community, its administrator and its
// treasurer (user-pool account, role group, community attribute and active
// membership each) and a dozen houses with owners. Communities and their first
// administrator are created outside the program; on the local services this is
// what does it, so that a newcomer can sign in at once.
//
// Seeding looks every record up first and writes only what is missing, through
// the store's own repositories and the user-pool client, so a
// second run on the same services changes nothing. Temporary passwords exist
// only in the report of the run that created the account: nothing stores them.
//
//   auto services = seed::ServicesFromEnv();
//   seed::Report report = seed::SeedDemo(ctx, *services, seed::DemoCommunity({}));
//   std::cout << seed::FormatReport(report, demo, env_file);

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::infrastructure::cognito {
class Client;
}
namespace tolvia::infrastructure::dynamodb {
class TableClient;
}

namespace tolvia::main::seed {

inline constexpr std::string_view kDefaultTenantID = "residencial-los-almendros";
inline constexpr std::string_view kDefaultEmailDomain = "losalmendros.example";

struct DemoStaffMember {
  std::string name;
  std::string email;
  std::string role;  // "admin" or "treasurer"
};

struct DemoResidence {
  std::string house_id;
  std::string owner_name;
  std::string contact_email;
  std::string phone;
  long long monthly_fee_cents = 0;
};

struct DemoData {
  std::string tenant_id;
  std::string tenant_name;
  int due_day = 5;
  int delinquency_months = 3;
  std::vector<DemoStaffMember> staff;  // the administrator first, then the treasurer
  std::vector<DemoResidence> residences;
};

struct DemoOptions {
  std::string tenant_id;     // empty: kDefaultTenantID
  std::string email_domain;  // empty: kDefaultEmailDomain
};

// The demo community with every address under the chosen domain.
DemoData DemoCommunity(const DemoOptions& options);

// What seeding talks to.
struct Services {
  std::shared_ptr<infrastructure::dynamodb::TableClient> table_client;
  std::string table_name;
  // On the pool the demo accounts go into (its config().user_pool_id).
  std::shared_ptr<infrastructure::cognito::Client> user_pool;
  std::string queue_url;  // printed only; may be empty
};

// The services named by the process's settings: DYNAMODB_TOLVIA_TABLE (default
// "tolvia"), COGNITO_USER_POOL_ID (required), the user pool's region
// (COGNITO_REGION, else AWS_REGION / AWS_DEFAULT_REGION), static keys from
// AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY, SQS_NOTIFICATION_QUEUE_URL. It
// refuses any endpoint that is not on the loopback interface: demo accounts
// with printed passwords belong to the local services only.
base::Result<Services> ServicesFromEnv();

// True for "http://127.0.0.1:...", "http://localhost...", "http://[::1]...".
bool IsLoopbackEndpoint(std::string_view endpoint);

// What happened to one record: made by this run, or found in place.
enum class Outcome { kCreated, kPresent };

struct AccountReport {
  DemoStaffMember member;
  // Empty until the step has been done (a failure can stop the run before).
  std::optional<Outcome> membership;
  std::optional<Outcome> account;
  // Set only when this run created the account.
  std::string temporary_password;
  // Repairs of an account found in place (a missing group or community
  // attribute), in words; empty when nothing was done.
  std::vector<std::string> repairs;
  // Where a record found in place differs from the demo's, in words.
  std::vector<std::string> notes;
};

struct Report {
  std::optional<Outcome> community;
  int residences_created = 0;
  int residences_present = 0;
  std::vector<AccountReport> accounts;
  std::string queue_url;
  // The first failure; the steps before it are reported as they went.
  base::Error error;

  // True when the run wrote nothing.
  bool ChangedNothing() const;
};

// Seeds `demo` onto `services`. Never throws; a failure stops the run and is
// carried in the report beside what was done before it (a password of an
// account created before the failure included).
Report SeedDemo(const base::Context& ctx, const Services& services, const DemoData& demo);

// The text the seeding tool prints: what was created or found, the sign-in
// addresses with the temporary passwords of this run, and how to read the
// queued e-mails. `env_file` (may be empty) is the settings file the read
// command sources.
std::string FormatReport(const Report& report, const DemoData& demo, std::string_view env_file);

}  // namespace tolvia::main::seed
