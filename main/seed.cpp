/*
 * Fills a local environment with demo records and turns the outcome into text. DemoCommunity
 * supplies the data, ServicesFromEnv the clients, and SeedDemo walks community, residences and
 * staff in that order, stopping at the first failure. The helpers return an error or an Outcome,
 * and the staff steps also write into a shared AccountReport, so partial progress survives an
 * early return. FormatReport then reads the finished Report and touches no service. Each create
 * step accepts that another run may write the same record between its lookup and its write.
 */
#include "main/seed.hpp"

#include <optional>
#include <utility>

#include "internal/base/env.hpp"
#include "internal/base/random.hpp"
#include "internal/base/text.hpp"
#include "internal/cloud/config.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/domain/entity/residence.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/entity/tenant.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/dynamodb/client.hpp"
#include "internal/infrastructure/dynamodb/errors.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"

namespace tolvia::main::seed {

namespace cognito = infrastructure::cognito;
namespace dynamodb = infrastructure::dynamodb;
namespace entity = domain::entity;
using application::ports::AccountState;
using application::ports::HeldAccount;

namespace {

// The pointers refer to string literals, so the table needs no allocation. The mailbox is only the
// part before the "@"; DemoCommunity appends the domain.
struct Owner {
  const char* house_id;
  const char* name;
  const char* mailbox;
  const char* phone;
  long long fee_cents;
};

// Fees are in cents: the A houses pay 7500, that is 75.00, and the B houses 9000, that is 90.00.
// House IDs must stay distinct, since a repeated one would be found in place and counted as
// already present instead of created.
constexpr Owner kOwners[] = {
    {"A1", "Rosa Elena Batista", "rosa.batista", "6612-3401", 7500},
    {"A2", "José Antonio Méndez", "jose.mendez", "6612-3402", 7500},
    {"A3", "Yariela Castillo", "yariela.castillo", "6612-3403", 7500},
    {"A4", "Ricardo Solís", "ricardo.solis", "6612-3404", 7500},
    {"A5", "Itzel Vergara", "itzel.vergara", "6612-3405", 7500},
    {"A6", "Omar De León", "omar.deleon", "6612-3406", 7500},
    {"B1", "Marisol Pinzón", "marisol.pinzon", "6612-3407", 9000},
    {"B2", "Eduardo Sanjur", "eduardo.sanjur", "6612-3408", 9000},
    {"B3", "Katherine Arosemena", "katherine.arosemena", "6612-3409", 9000},
    {"B4", "Luis Carlos Chen", "luis.chen", "6612-3410", 9000},
    {"B5", "Gisela Moreno", "gisela.moreno", "6612-3411", 9000},
    {"B6", "Aníbal Guerra", "anibal.guerra", "6612-3412", 9000},
};

// Separates a create that lost to an existing record from a real failure; the callers turn the
// former into kPresent.
bool IsConflict(const base::Error& err) { return base::As<dynamodb::ConflictError>(err) != nullptr; }

// Labels for the sign-in list; RoleWord gives the English words for the status lines. An unknown
// role passes through both unchanged.
std::string RoleLabel(std::string_view role) {
  if (role == "admin") return "Administrador";
  if (role == "treasurer") return "Tesorero";
  return std::string(role);
}

// The label padded to the longest one, for the sign-in lines.
std::string RoleColumn(std::string_view role) {
  std::string label = RoleLabel(role);
  // "Administrador" has 13 characters, so "Tesorero" with 8 gets 5 spaces. A longer label is left
  // whole, and the guard also keeps the unsigned subtraction from wrapping.
  if (label.size() < 13) label.append(13 - label.size(), ' ');
  return label;
}

std::string RoleWord(std::string_view role) {
  if (role == "admin") return "administrator";
  if (role == "treasurer") return "treasurer";
  return std::string(role);
}

// The text in single quotes for a POSIX shell.
std::string ShellQuote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
      // and a new quote opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

// --- community -----------------------------------------------------------------

base::Result<Outcome> SeedCommunity(const base::Context& ctx, const Services& services,
                                    const DemoData& demo) {
  auto tenants = dynamodb::NewTenantRepo(services.table_client, services.table_name);
  TOLVIA_TRY_ASSIGN(auto found, tenants->FindByID(ctx, demo.tenant_id));
  // A stored community counts as present whatever its fields hold; differences from the demo are
  // neither compared nor overwritten.
  if (found) return Outcome::kPresent;
  // Communities are only ever rebuilt from their fields; the store writes the
  // community item whole, with the effective due day and months.
  const entity::Tenant tenant = entity::ReconstructTenant(demo.tenant_id, demo.tenant_name, demo.due_day,
                                                          demo.delinquency_months, "", "");
  auto created = tenants->Create(ctx, tenant);
  if (!created) {
    if (IsConflict(created.error())) return Outcome::kPresent;  // written meanwhile
    return base::Fail(created.error());
  }
  return Outcome::kCreated;
}

// --- residences ----------------------------------------------------------------

base::Result<Outcome> SeedResidence(const base::Context& ctx, dynamodb::ResidenceRepo& residences,
                                    const std::string& tenant_id, const DemoResidence& house) {
  // Building the entity first means that a house it rejects fails before any store call, and that
  // the lookup below uses the entity's own ID rather than the raw input.
  TOLVIA_TRY_ASSIGN(auto residence, entity::NewResidence(tenant_id, house.house_id, house.owner_name, house.contact_email,
                                                         domain::vo::MoneyFromCents(house.monthly_fee_cents), house.phone));
  TOLVIA_TRY_ASSIGN(auto found, residences.FindByID(ctx, tenant_id, residence.ResidenceID()));
  if (found) return Outcome::kPresent;
  auto created = residences.Create(ctx, residence);
  if (!created) {
    // Another writer added the house after the lookup, so the wanted state is reached and this run
    // must not count it as created.
    if (IsConflict(created.error())) return Outcome::kPresent;
    return base::Fail(created.error());
  }
  return Outcome::kCreated;
}

// --- staff ---------------------------------------------------------------------

base::Status SeedMembership(const base::Context& ctx, dynamodb::StaffRepo& staff,
                            const std::string& tenant_id, AccountReport& account) {
  const DemoStaffMember& member = account.member;
  TOLVIA_TRY_ASSIGN(auto found, staff.FindByTenantAndEmail(ctx, tenant_id, member.email));
  if (found) {
    account.membership = Outcome::kPresent;
    const entity::Staff& stored = *found;
    // A differing role or status is only noted, never changed, so someone's edits to the stored
    // membership survive another seeding.
    if (stored.Role() != member.role || stored.Status() != entity::kStaffStatusActive) {
      account.notes.push_back("membership stored with role " + stored.Role().String() + " and status " +
                              stored.Status().String());
    }
    return base::Ok();
  }
  auto membership = entity::NewStaff(tenant_id, member.name, member.email, entity::StaffRole(member.role));
  if (!membership) return base::Fail(membership.error());
  auto created = staff.Create(ctx, *membership);
  if (!created) {
    // The membership appeared after the lookup. It is reported as present, but without the
    // comparison of role and status made above.
    if (IsConflict(created.error())) {
      account.membership = Outcome::kPresent;
      return base::Ok();
    }
    return base::Fail(created.error());
  }
  account.membership = Outcome::kCreated;
  return base::Ok();
}

// A new account, in the shape the staff use cases give one: user name and
// "email" = the address, "custom:tenant_id" = the community, a temporary
// password that the first sign-in replaces, no message from the pool; then the
// role group. The password goes into the report before the group step, so a
// failure there does not lose it.
base::Status CreateAccount(const base::Context& ctx, const Services& services, const std::string& tenant_id,
                           AccountReport& account) {
  const DemoStaffMember& member = account.member;
  // The same kind of temporary password as the staff and invitation use cases make.
  TOLVIA_TRY_ASSIGN(auto password, base::TemporaryPassword());
  // If this fails, account.account stays empty, which is how SeedAccount tells a refused creation
  // from a failure in the later group step.
  TOLVIA_TRY(services.user_pool->CreateAccount(ctx, member.email, password, tenant_id));
  account.account = Outcome::kCreated;
  account.temporary_password = std::move(password);
  return services.user_pool->AddUserToGroup(ctx, member.email, member.role);
}

// Brings one user-pool account to the wanted state: creates it if absent, otherwise adds a missing
// community attribute or group. An account whose group step failed in an earlier run is therefore
// completed by the next one.
base::Status SeedAccount(const base::Context& ctx, const Services& services, const std::string& tenant_id,
                         AccountReport& account) {
  const DemoStaffMember& member = account.member;
  auto held = services.user_pool->ReadAccount(ctx, member.email);
  if (!held) return base::Fail(held.error());
  if (held->state == AccountState::kNone) {
    auto created = CreateAccount(ctx, services, tenant_id, account);
    // Only a name collision goes on to the repair path. Success returns here, and so does a group
    // failure after creation, since account.account is already kCreated; the order of the tests
    // also keeps error() from being called on a success.
    if (created || account.account == Outcome::kCreated ||
        cognito::ServiceErrorCode(created.error()) != "UsernameExistsException") {
      return created;
    }
    // Created meanwhile by another run: look at it as found.
    held = services.user_pool->ReadAccount(ctx, member.email);
    if (!held) return base::Fail(held.error());
    // The pool said the name exists, yet the second read finds no account. The creation error is
    // returned because it explains more than an empty read.
    if (held->state == AccountState::kNone) return base::Fail(created.error());
  }

  // From here on the account existed before this run touched it, so no temporary password is known
  // and the field stays empty.
  account.account = Outcome::kPresent;
  if (held->tenant_id.empty()) {
    TOLVIA_TRY(services.user_pool->SetTenantAttribute(ctx, member.email, tenant_id));
    account.repairs.push_back("community attribute set");
  } else if (held->tenant_id != tenant_id) {
    // The attribute follows the person's first membership, which may lie in
    // another community: left as it is.
    account.notes.push_back("account's community attribute is " + base::Quote(held->tenant_id));
  }

  // Membership of the group is read first so that a repair is recorded only when something was
  // missing; otherwise ChangedNothing would report a change on each run.
  TOLVIA_TRY_ASSIGN(auto in_group, services.user_pool->IsUserInGroup(ctx, member.email, member.role));
  if (!in_group) {
    TOLVIA_TRY(services.user_pool->AddUserToGroup(ctx, member.email, member.role));
    account.repairs.push_back("added to group " + member.role);
  }
  return base::Ok();
}

}  // namespace

DemoData DemoCommunity(const DemoOptions& options) {
  DemoData demo;
  demo.tenant_id = options.tenant_id.empty() ? std::string(kDefaultTenantID) : options.tenant_id;
  const std::string domain =
      options.email_domain.empty() ? std::string(kDefaultEmailDomain) : options.email_domain;
  demo.tenant_name = "Residencial Los Almendros";
  demo.due_day = 5;
  demo.delinquency_months = 3;
  demo.staff = {
      {"María Fernanda Quintero", "admin@" + domain, "admin"},
      {"Carlos Rodríguez", "tesoreria@" + domain, "treasurer"},
  };
  for (const Owner& o : kOwners) {
    demo.residences.push_back({o.house_id, o.name, std::string(o.mailbox) + "@" + domain, o.phone, o.fee_cents});
  }
  return demo;
}

bool IsLoopbackEndpoint(std::string_view endpoint) {
  std::string_view rest = endpoint;
  if (rest.starts_with("http://")) {
    rest.remove_prefix(7);
  } else if (rest.starts_with("https://")) {
    rest.remove_prefix(8);
  } else {
    return false;
  }
  const std::size_t end = rest.find_first_of("/?#");
  // When no delimiter was found, end is npos and substr takes everything that is left.
  std::string_view authority = rest.substr(0, end);
  // Text before an "@" is user information, not the host, so such a URL is refused outright.
  if (authority.find('@') != std::string_view::npos) return false;
  std::string_view host;
  // An IPv6 address contains colons itself, so its host ends at the bracket, not at the first
  // colon.
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    authority.remove_prefix(close + 1);
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    // Leaves just the port part, colon included, or nothing when there is no colon, in which case
    // the port check below is skipped.
    authority.remove_prefix(colon == std::string_view::npos ? authority.size() : colon);
  }
  if (!authority.empty()) {
    // Anything after the host must be a colon and at least one digit: ":8000" passes, while ":"
    // and "x80" do not.
    if (authority.front() != ':' || authority.size() == 1) return false;
    for (char c : authority.substr(1)) {
      if (c < '0' || c > '9') return false;
    }
  }
  const std::string lower = base::ToLower(host);
  return lower == "127.0.0.1" || lower == "localhost" || lower == "[::1]";
}

base::Result<Services> ServicesFromEnv() {
  const std::string pool_id = base::Getenv("COGNITO_USER_POOL_ID");
  if (pool_id.empty()) return base::Fail("COGNITO_USER_POOL_ID is not set (start the services: scripts/services up)");
  const std::string table = base::GetenvOr("DYNAMODB_TOLVIA_TABLE", "tolvia");

  // The first non-empty variable wins. If all three are empty, the empty region goes to
  // LoadDefaultConfig, and the later steps use the region of the configuration it returns.
  std::string region = base::Getenv("COGNITO_REGION");
  if (region.empty()) region = base::Getenv("AWS_REGION");
  if (region.empty()) region = base::Getenv("AWS_DEFAULT_REGION");
  cloud::ConfigOptions options;
  options.region = region;
  auto config = cloud::LoadDefaultConfig(std::move(options));
  if (!config) return base::Fail(base::Wrap(config.error(), "cloud configuration"));
  if (!config->credentials) {
    return base::Fail("AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set (the local services' keys)");
  }

  // Both endpoints are checked before either client is built, so a refusal comes before any client
  // exists.
  for (auto [service, name] : {std::pair{cloud::Service::kDynamoDB, "DynamoDB"},
                               std::pair{cloud::Service::kCognitoIdentityProvider, "user pool"}}) {
    const std::string endpoint = cloud::ResolveEndpoint(service, config->region);
    if (!IsLoopbackEndpoint(endpoint)) {
      return base::Fail(std::string("refusing to seed ") + name + " at " + endpoint +
                        ": demo accounts go onto the local services only (set AWS_ENDPOINT_URL to them)");
    }
  }

  TOLVIA_TRY_ASSIGN(auto store, dynamodb::NewClient(base::Background(), table, *config));

  Services services;
  services.table_client = store.SDK();
  services.table_name = store.TableName();
  services.user_pool = cognito::NewClient(*config, {.user_pool_id = pool_id, .client_id = "", .region = config->region});
  services.queue_url = base::Getenv("SQS_NOTIFICATION_QUEUE_URL");
  return services;
}

// Present records and notes do not count, as neither involves a write. Repairs do, even when
// account and membership were both found in place.
bool Report::ChangedNothing() const {
  if (community == Outcome::kCreated || residences_created > 0) return false;
  for (const AccountReport& a : accounts) {
    if (a.membership == Outcome::kCreated || a.account == Outcome::kCreated || !a.repairs.empty()) return false;
  }
  return true;
}

// The community is written before the houses and memberships that carry its tenant ID. Because
// existing records are skipped, a run that stopped halfway can be repeated and continues with what
// is missing.
Report SeedDemo(const base::Context& ctx, const Services& services, const DemoData& demo) {
  Report report;
  report.queue_url = services.queue_url;
  if (!services.table_client || !services.user_pool) {
    report.error = base::Error::New("seed: the table or the user pool is not configured");
    return report;
  }

  auto community = SeedCommunity(ctx, services, demo);
  if (!community) {
    report.error = base::Wrap(community.error(), "seed community " + demo.tenant_id);
    return report;
  }
  report.community = *community;

  auto residences = dynamodb::NewResidenceRepo(services.table_client, services.table_name);
  for (const DemoResidence& house : demo.residences) {
    auto outcome = SeedResidence(ctx, *residences, demo.tenant_id, house);
    if (!outcome) {
      report.error = base::Wrap(outcome.error(), "seed residence " + house.house_id);
      return report;
    }
    (*outcome == Outcome::kCreated ? report.residences_created : report.residences_present) += 1;
  }

  auto staff = dynamodb::NewStaffRepo(services.table_client, services.table_name);
  for (const DemoStaffMember& member : demo.staff) {
    // The entry is added before any work on the member, so a failure still leaves its partial
    // result in the report. The reference stays valid because the vector does not grow again until
    // the next iteration.
    report.accounts.emplace_back();
    AccountReport& account = report.accounts.back();
    account.member = member;
    if (auto done = SeedMembership(ctx, *staff, demo.tenant_id, account); !done) {
      report.error = base::Wrap(done.error(), "seed membership " + member.email);
      return report;
    }
    // Runs after the membership step, so a failure here can leave a membership without an account;
    // the next run finds the membership and retries the account.
    if (auto done = SeedAccount(ctx, services, demo.tenant_id, account); !done) {
      report.error = base::Wrap(done.error(), "seed user-pool account " + member.email);
      return report;
    }
  }
  return report;
}

// Builds the whole text as one string. After a failure it ends with the passwords already issued;
// otherwise it goes on to the sign-in list and the queue command.
std::string FormatReport(const Report& report, const DemoData& demo, std::string_view env_file) {
  auto word = [](std::optional<Outcome> o) {
    // An empty value means the run stopped before the step finished, which must not read as
    // "already present".
    if (!o) return "not reached";
    return *o == Outcome::kCreated ? "created" : "already present";
  };
  std::string out;
  out += "Demo community " + base::Quote(demo.tenant_name) + " (tenant ID " + demo.tenant_id + ", due day " +
         std::to_string(demo.due_day) + ", delinquent after " + std::to_string(demo.delinquency_months) +
         " months)\n";
  out += std::string("  community record: ") + word(report.community) + "\n";
  out += "  residences: " + std::to_string(report.residences_created) + " created, " +
         std::to_string(report.residences_present) + " already present\n";
  for (const AccountReport& a : report.accounts) {
    out += "  " + RoleWord(a.member.role) + " " + a.member.name + " <" + a.member.email +
           ">: membership " + word(a.membership) + ", account " + word(a.account);
    for (const std::string& r : a.repairs) out += ", " + r;
    out += "\n";
    for (const std::string& n : a.notes) out += "    note: " + n + "\n";
  }
  // The error test matters: a run that failed before its first write also changed nothing, but its
  // records are not all in place.
  if (!report.error && report.ChangedNothing()) {
    out += "The demo records are already in place: nothing changed.\n";
  }

  if (report.error) {
    // A password made before the failure exists nowhere else.
    bool header = false;
    for (const AccountReport& a : report.accounts) {
      if (a.temporary_password.empty()) continue;
      // Printed with the first password found, so the heading is absent when no account was
      // created.
      if (!header) out += "\nAccounts created before the failure:\n";
      header = true;
      out += "  " + RoleColumn(a.member.role) + "  " + a.member.email + "  temporary password: " +
             a.temporary_password + "\n";
    }
    return out;
  }

  out += "\nSign in with (the first sign-in asks for a new password):\n";
  bool any_unknown = false;
  for (const AccountReport& a : report.accounts) {
    out += "  " + RoleColumn(a.member.role) + "  " + a.member.email + "  ";
    if (!a.temporary_password.empty()) {
      out += "temporary password: " + a.temporary_password + "\n";
    } else {
      out += "(password printed when the account was created)\n";
      // One account without a known password is enough to print the hint on starting over below.
      any_unknown = true;
    }
  }
  if (any_unknown) {
    out += "  To start over with new accounts: scripts/services down && scripts/run\n";
  }

  if (!report.queue_url.empty()) {
    out += "\nQueued e-mails are not delivered locally; they wait on " + report.queue_url + "\n";
    std::string command;
    // The parentheses run the command in a subshell, so the sourced settings do not stay in the
    // user's own shell. For "/tmp/a b.env" it begins (. '/tmp/a b.env' && curl.
    if (!env_file.empty()) command += "(. " + ShellQuote(env_file) + " && ";
    // The variables stay unexpanded in the printed text and are filled in by the user's shell, so
    // the keys themselves are not shown. A visibility timeout of 0 leaves the messages readable
    // again at once, and the final echo ends the output with a line break.
    command +=
        "curl -s --aws-sigv4 \"aws:amz:$AWS_REGION:sqs\" --user \"$AWS_ACCESS_KEY_ID:$AWS_SECRET_ACCESS_KEY\" "
        "-H 'X-Amz-Target: AmazonSQS.ReceiveMessage' -H 'Content-Type: application/x-amz-json-1.0' "
        "-d \"{\\\"QueueUrl\\\":\\\"$SQS_NOTIFICATION_QUEUE_URL\\\",\\\"MaxNumberOfMessages\\\":10,"
        "\\\"VisibilityTimeout\\\":0}\" \"$SQS_NOTIFICATION_QUEUE_URL\"; echo";
    if (!env_file.empty()) command += ")";
    out += "  read them: " + command + "\n";
  }
  return out;
}

}  // namespace tolvia::main::seed
