// The roads a user takes, through the program as it starts on the local
// services, with every table and queue request held by a proxy for a round
// trip (50 ms unless told), as a distant service would hold it:
//
//   sign-in to the dashboard (Login, GetProfile, the dashboard's two reads), also
//   for 500 houses with a year of payments, the table's queries paged as
//   DynamoDB pages them (1 MB of items read a page), the pools and the user
//   pool's key set counted too
//   RegisterPayment with its receipt; SettleMonth with its receipt
//   a month range (two months) for 10 houses, until its answer
//   BulkSettle of 20 houses x 2 months, until its last receipt is queued
//   RegisterPayment and RegisterCharge keyed as the registration dialog sends
//   them (its submission key), each beside the two earlier builds replayed:
//   the one before the key's reservation (reads, write, receipt) and the one
//   that reserved the key and claimed the receipt in requests of their own
//
// For each road, before and after: the requests in sequence (each waiting on
// the one before: the round trips the road costs at any distance), all the
// requests it made, and the wall time at this round trip; then the ratios
// after/before. "Before" is the previous build's road replayed request for
// request through the same proxies in the same run (the same repositories
// and queue, called in the order that build called them; the dashboard's own
// reads are the same on both). The sign-in's before is the program's own
// sign-in with the key-set fetch that build made in sequence: the first call
// after the process's first sign-in fetched it; the program now fetches it as
// it starts. The proxies answer in rounds (RoundTrips), so the figures in
// sequence are the roads' own, not the machine's.
//
//   build/<dir>/bench/round_trips_bench [round trip ms]   (default 50)
//
// Skips when the services are not running. Each road runs on a community of
// its own; its receipts go to a queue made for the run and deleted after it.

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/application/payment/register_payment.hpp"
#include "internal/base/random.hpp"
#include "internal/application/settlement/bulk_settle.hpp"
#include "internal/base/time.hpp"
#include "internal/cloud/config.hpp"
#include "internal/cloud/sqs.hpp"
#include "internal/domain/entity/charge.hpp"
#include "internal/domain/entity/payment.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/vo/money.hpp"
#include "internal/infrastructure/cognito/client.hpp"
#include "internal/infrastructure/cognito/jwks_cache.hpp"
#include "internal/infrastructure/dynamodb/charge_repo.hpp"
#include "internal/infrastructure/dynamodb/payment_repo.hpp"
#include "internal/infrastructure/dynamodb/residence_repo.hpp"
#include "internal/infrastructure/dynamodb/staff_repo.hpp"
#include "internal/infrastructure/dynamodb/submission_repo.hpp"
#include "internal/infrastructure/dynamodb/tenant_repo.hpp"
#include "internal/testsupport/program_roads.hpp"
#include "internal/testsupport/services.hpp"
#include "internal/testsupport/table.hpp"

namespace {

using tolvia::testsupport::ProgramRoads;
using tolvia::testsupport::RoundTrips;
namespace base = tolvia::base;
namespace entity = tolvia::domain::entity;
namespace repository = tolvia::domain::repository;
namespace store = tolvia::infrastructure::dynamodb;
namespace payment = tolvia::application::payment;

// The previous build's requests, made through the program's proxies.
class Replay {
 public:
  explicit Replay(ProgramRoads& p) : p_(p) {
    auto s = tolvia::testsupport::ConnectStoreThrough(p.TableProxyURL());
    staff_ = store::NewStaffRepo(s.client, s.table);
    tenants_ = store::NewTenantRepo(s.client, s.table);
    residences_ = store::NewResidenceRepo(s.client, s.table);
    payments_ = store::NewPaymentRepo(s.client, s.table);
    auto config = tolvia::cloud::LoadDefaultConfig();
    sqs_ = std::make_unique<tolvia::cloud::SQSClient>(config ? *config : tolvia::cloud::Config{}, p.QueueProxyURL());
  }

  // The access check of a bound call: every membership of the caller.
  base::Status Admit() {
    TOLVIA_TRY(staff_->FindMembershipsByEmail(ctx_, p_.AdminEmail()));
    return base::Ok();
  }
  base::Status Send() {
    TOLVIA_TRY(sqs_->SendMessage(ctx_, {{"QueueUrl", p_.QueueURL()}, {"MessageBody", "{}"}}));
    return base::Ok();
  }

  // The program's sign-in with the key set fetched between Login and
  // GetProfile, where that build's first verification waited for it.
  base::Status SignIn() {
    return p_.SignIn([this]() -> base::Status {
      const std::string pool = tolvia::infrastructure::cognito::LoadConfigFromEnv().user_pool_id;
      TOLVIA_TRY(tolvia::infrastructure::cognito::FetchKeySetDocument(
          ctx_, p_.PoolProxyURL() + "/" + pool + "/.well-known/jwks.json"));
      return base::Ok();
    });
  }

  // The access check, the month, the residence, the write, the residence
  // again and the community for the receipt, the receipt.
  base::Status OneMonth(const std::string& house, const std::string& month, bool settled) {
    TOLVIA_TRY(Admit());
    TOLVIA_TRY(payments_->FindByResidenceAndMonth(ctx_, p_.TenantID(), house, month));
    TOLVIA_TRY(residences_->FindByID(ctx_, p_.TenantID(), house));
    auto built = settled ? entity::NewSettledPayment(p_.TenantID(), house, month, "Condonado", "")
                         : payment::CreateAndConfirmPayment(p_.TenantID(), house, 5000, month, "PAGO-UNICO",
                                                            base::Time{}, "");
    if (!built) return base::Fail(built.error());
    TOLVIA_TRY(payments_->Create(ctx_, *built));
    TOLVIA_TRY(residences_->FindByID(ctx_, p_.TenantID(), house));
    TOLVIA_TRY(tenants_->FindByID(ctx_, p_.TenantID()));
    return Send();
  }

  // The access check, the months, then the residences, the write(s) (whole
  // houses of at most `chunk` payments; 0: one), then per house its
  // receipt's reads (the residence again when `read_residence`) and send.
  base::Status Batch(int houses, const std::vector<std::string>& months, int chunk, bool read_residence,
                     bool settled) {
    TOLVIA_TRY(Admit());
    std::vector<repository::HouseMonth> keys;
    std::vector<std::string> ids;
    std::vector<entity::Payment> built;
    for (int i = 1; i <= houses; ++i) {
      ids.push_back(p_.House(i));
      for (const auto& m : months) {
        keys.push_back({p_.House(i), m});
        auto one = settled ? entity::NewSettledPayment(p_.TenantID(), p_.House(i), m, "Condonado", "")
                           : payment::CreateAndConfirmPayment(p_.TenantID(), p_.House(i), 5000, m, "LOTE",
                                                              base::Time{}, "");
        if (!one) return base::Fail(one.error());
        built.push_back(std::move(*one));
      }
    }
    (void)payments_->FindByResidencesAndMonths(ctx_, p_.TenantID(), keys);
    (void)residences_->FindByIDs(ctx_, p_.TenantID(), ids);
    if (chunk > 0) {
      for (const auto& part : tolvia::application::settlement::GroupByHouse(built, chunk)) {
        TOLVIA_TRY(payments_->BatchCreate(ctx_, part));
      }
    } else {
      TOLVIA_TRY(payments_->BatchCreate(ctx_, built));
    }
    for (const auto& house : ids) {
      if (read_residence) TOLVIA_TRY(residences_->FindByID(ctx_, p_.TenantID(), house));
      TOLVIA_TRY(tenants_->FindByID(ctx_, p_.TenantID()));
      TOLVIA_TRY(Send());
    }
    return base::Ok();
  }

 private:
  ProgramRoads& p_;
  base::Context ctx_ = base::Background();
  std::shared_ptr<store::StaffRepo> staff_;
  std::shared_ptr<store::TenantRepo> tenants_;
  std::shared_ptr<store::ResidenceRepo> residences_;
  std::shared_ptr<store::PaymentRepo> payments_;
  std::unique_ptr<tolvia::cloud::SQSClient> sqs_;
};

// The keyed roads of the two earlier builds, replayed through the program's
// proxies: `reserved` the build that reserved the key before the write and
// claimed the receipt after it, each a request of its own; otherwise the
// build before it.
class KeyedReplay {
 public:
  KeyedReplay(ProgramRoads& p, Replay& replay) : p_(p), replay_(replay) {
    auto s = tolvia::testsupport::ConnectStoreThrough(p.TableProxyURL());
    tenants_ = store::NewTenantRepo(s.client, s.table);
    residences_ = store::NewResidenceRepo(s.client, s.table);
    payments_ = store::NewPaymentRepo(s.client, s.table);
    charges_ = store::NewChargeRepo(s.client, s.table);
    submissions_ = store::NewSubmissionRepo(s.client, s.table);
  }

  // The access check; the month, the residence and the community together;
  // (the reservation;) the write; (the claim;) the receipt.
  base::Status Payment(const std::string& house, const std::string& month, bool reserved) {
    TOLVIA_TRY(replay_.Admit());
    {
      std::jthread residence([&] { (void)residences_->FindByID(ctx_, p_.TenantID(), house); });
      std::jthread tenant([&] { (void)tenants_->FindByID(ctx_, p_.TenantID()); });
      TOLVIA_TRY(payments_->FindByResidenceAndMonth(ctx_, p_.TenantID(), house, month));
    }
    TOLVIA_TRY_ASSIGN(auto built, payment::CreateAndConfirmPayment(p_.TenantID(), house, 5000, month, "PAGO-UNICO",
                                                                   base::Time{}, ""));
    return Written(built.PaymentID(), reserved, [&] { return payments_->Create(ctx_, built); }, [] { return base::Ok(); });
  }

  // The access check; the residence; (the reservation;) the write; (the
  // claim;) the community's name; the receipt.
  base::Status Charge(const std::string& house, bool reserved) {
    TOLVIA_TRY(replay_.Admit());
    TOLVIA_TRY(residences_->FindByID(ctx_, p_.TenantID(), house));
    TOLVIA_TRY_ASSIGN(auto built, entity::NewChargeWithDate(p_.TenantID(), house, tolvia::domain::vo::MoneyFromCents(2500),
                                                            "Multa", base::Time{}, ""));
    return Written(built.ChargeID(), reserved, [&] { return charges_->Save(ctx_, built); }, [&]() -> base::Status {
      TOLVIA_TRY(tenants_->FindByID(ctx_, p_.TenantID()));
      return base::Ok();
    });
  }

 private:
  // (The reservation,) the write, (the claim,) the receipt's own reads, the receipt.
  base::Status Written(const std::string& record, bool reserved, const std::function<base::Status()>& write,
                       const std::function<base::Status()>& receipt_reads) {
    TOLVIA_TRY_ASSIGN(auto bytes, base::RandomBytes(16));
    const std::string submission = base::HexEncode(bytes);
    if (reserved) TOLVIA_TRY(submissions_->Reserve(ctx_, p_.TenantID(), submission, record));
    TOLVIA_TRY(write());
    if (reserved) TOLVIA_TRY(submissions_->ClaimReceipt(ctx_, p_.TenantID(), submission));
    TOLVIA_TRY(receipt_reads());
    return replay_.Send();
  }

  ProgramRoads& p_;
  Replay& replay_;
  base::Context ctx_ = base::Background();
  std::shared_ptr<store::TenantRepo> tenants_;
  std::shared_ptr<store::ResidenceRepo> residences_;
  std::shared_ptr<store::PaymentRepo> payments_;
  std::shared_ptr<store::ChargeRepo> charges_;
  std::shared_ptr<store::SubmissionRepo> submissions_;
};

struct Road {
  std::string name;
  int houses;
  int paid_months;          // payments of each house up to this month
  std::size_t page_bytes;   // the table's queries paged as DynamoDB pages them (0: not)
  std::function<base::Status(Replay&)> before;
  std::function<base::Status(ProgramRoads&)> after;
};

struct Measured {
  int chain = 0;
  int total = 0;
  double wall = 0;
  std::string path;
};

base::Result<Measured> Measure(ProgramRoads& p, const std::function<base::Status()>& run) {
  p.trips().Reset();
  const auto start = std::chrono::steady_clock::now();
  auto st = run();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!st) return base::Fail(st.error());
  return Measured{p.trips().Chain(), p.trips().Requests(), wall, p.trips().Describe()};
}

// The program of a road, signed in, its requests held `hold_ms` from then on;
// null, the failure printed, when it does not start or sign in.
std::unique_ptr<ProgramRoads> StartSignedIn(const std::string& road, const ProgramRoads::Options& options,
                                            long hold_ms) {
  auto program = ProgramRoads::Start(options);
  if (!program) {
    std::printf("  %-36s failed to start: %s\n", road.c_str(), program.error().Text().c_str());
    return nullptr;
  }
  if (auto st = (*program)->SignIn(); !st) {
    std::printf("  %-36s sign-in failed: %s\n", road.c_str(), st.error().Text().c_str());
    return nullptr;
  }
  (*program)->HoldEach(std::chrono::milliseconds(hold_ms));
  return std::move(*program);
}

// The keyed roads: requests in sequence (and in all) of the build before the
// key's reservation, of the build that reserved and claimed in requests of
// their own, and of this one, each on a community of its own.
int MeasureKeyedRoads(long hold_ms) {
  struct Keyed {
    std::string name;
    std::function<base::Status(KeyedReplay&, bool reserved)> replay;
    std::function<base::Status(ProgramRoads&)> program;
  };
  auto call = [](ProgramRoads& p, const char* object, const char* method, base::Json form) -> base::Status {
    TOLVIA_TRY_ASSIGN(auto bytes, base::RandomBytes(16));
    form["submissionKey"] = base::HexEncode(bytes);
    TOLVIA_TRY(p.Call(object, method, std::move(form)));
    return base::Ok();
  };
  const std::vector<Keyed> roads = {
      {"RegisterPayment, keyed", [](KeyedReplay& r, bool reserved) { return r.Payment("C01", reserved ? "2024-04" : "2024-03", reserved); },
       [&](ProgramRoads& p) {
         return call(p, "PaymentController", "RegisterPayment",
                     {{"houseId", p.House(1)}, {"amountCents", 5000}, {"monthPaid", "2026-03"}});
       }},
      {"RegisterCharge, keyed", [](KeyedReplay& r, bool reserved) { return r.Charge("C02", reserved); },
       [&](ProgramRoads& p) {
         return call(p, "ChargeController", "RegisterCharge",
                     {{"houseId", p.House(2)}, {"amountCents", 2500}, {"concept", "Multa"}});
       }},
  };
  std::printf("keyed roads, requests in sequence (in all): before the key's reservation / reserve and claim apart / now\n");
  for (const Keyed& road : roads) {
    auto program = StartSignedIn(road.name, {.houses = 2}, hold_ms);
    if (!program) return 1;
    ProgramRoads& p = *program;
    Replay replay(p);
    KeyedReplay keyed(p, replay);
    auto plain = Measure(p, [&] { return road.replay(keyed, false); });
    auto apart = Measure(p, [&] { return road.replay(keyed, true); });
    auto now = Measure(p, [&] { return road.program(p); });
    for (const auto* m : {&plain, &apart, &now}) {
      if (!*m) {
        std::printf("  %-36s failed: %s\n", road.name.c_str(), m->error().Text().c_str());
        return 1;
      }
    }
    std::printf("  %-36s %3d (%2d) / %3d (%2d) / %3d (%2d)   wall s %.2f / %.2f / %.2f\n", road.name.c_str(),
                plain->chain, plain->total, apart->chain, apart->total, now->chain, now->total, plain->wall,
                apart->wall, now->wall);
    std::printf("    before: %s\n    apart:  %s\n    now:    %s\n", plain->path.c_str(), apart->path.c_str(),
                now->path.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long hold_ms = argc > 1 ? std::atol(argv[1]) : 50;
  if (!tolvia::testsupport::LoadServicesEnv()) {
    std::printf("round_trips_bench: local services not running (scripts/services up); skipped\n");
    return 0;
  }
  const std::vector<Road> roads = {
      {"sign-in to the dashboard", 3, 0, 0, [](Replay& r) { return r.SignIn(); },
       [](ProgramRoads& p) { return p.SignIn(); }},
      {"sign-in, 500 houses x 12 months, paged", 500, 12, tolvia::testsupport::AnswerLosingProxy::kDynamoDBPageBytes,
       [](Replay& r) { return r.SignIn(); }, [](ProgramRoads& p) { return p.SignIn(); }},
      {"RegisterPayment with its receipt", 2, 0, 0, [](Replay& r) { return r.OneMonth("C01", "2024-03", false); },
       [](ProgramRoads& p) -> base::Status {
         TOLVIA_TRY(p.RegisterPayment(p.House(1), "2026-03"));
         return base::Ok();
       }},
      {"SettleMonth with its receipt", 2, 0, 0, [](Replay& r) { return r.OneMonth("C02", "2024-03", true); },
       [](ProgramRoads& p) -> base::Status {
         TOLVIA_TRY(p.SettleMonth(p.House(2), "2026-03"));
         return base::Ok();
       }},
      {"month range, 10 houses x 2 months", 10, 0, 0,
       [](Replay& r) { return r.Batch(10, {"2024-01", "2024-02"}, 0, false, false); },
       [](ProgramRoads& p) -> base::Status {
         TOLVIA_TRY(p.MonthRange(10, "2026-01", "2026-02"));
         return base::Ok();
       }},
      {"BulkSettle, 20 houses x 2 months", 20, 0, 0,
       [](Replay& r) { return r.Batch(20, {"2024-11", "2024-12"}, 25, true, true); },
       [](ProgramRoads& p) -> base::Status {
         TOLVIA_TRY(p.BulkSettle(20, {"2025-11", "2025-12"}, 20));
         return base::Ok();
       }},
  };

  std::printf("round trip %ld ms per table, queue and pool request; before = the previous build's requests replayed\n",
              hold_ms);
  std::printf("  %-36s %15s %15s %17s %12s\n", "road", "in seq. b/a", "requests b/a", "wall s b/a",
              "seq. a/b");
  for (const Road& road : roads) {
    // Signed in first (the sign-in road measures its own sign-in after this one).
    auto program = StartSignedIn(
        road.name, {.houses = road.houses, .paid_months = road.paid_months, .page_bytes = road.page_bytes}, hold_ms);
    if (!program) return 1;
    ProgramRoads& p = *program;
    Replay replay(p);
    auto before = Measure(p, [&] { return road.before(replay); });
    auto after = Measure(p, [&] { return road.after(p); });
    if (!before || !after) {
      std::printf("  %-36s failed: %s\n", road.name.c_str(),
                  (before ? after.error() : before.error()).Text().c_str());
      return 1;
    }
    std::printf("  %-36s %7d / %-5d %7d / %-5d %8.2f / %-6.2f %12.2f\n", road.name.c_str(), before->chain,
                after->chain, before->total, after->total, before->wall, after->wall,
                static_cast<double>(after->chain) / before->chain);
    std::printf("    before: %s\n    after:  %s\n", before->path.c_str(), after->path.c_str());
  }
  return MeasureKeyedRoads(hold_ms);
}
