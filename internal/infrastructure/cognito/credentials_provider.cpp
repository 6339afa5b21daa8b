/*
 * Keeps one set of temporary cloud keys and exchanges an ID token for new ones when they fall due.
 * Retrieve answers from creds_ or waits on a Renewal, which RunRenewal completes on its own
 * thread, while a sign-in exchanges on the caller's thread and overwrites the cache. mu_ covers
 * the cached state but is not held during an exchange; where both locks are needed, sign_in_mu_ is
 * taken first. generation_ tells a renewal that its keys were overtaken by a sign-in or Clear.
 */
#include "internal/infrastructure/cognito/credentials_provider.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"

namespace tolvia::infrastructure::cognito {

namespace {

constexpr const char* kRefreshPrefix = "refresh identity pool credentials";

base::Error NoToken() {
  return base::WrapText(ErrUnauthenticated(),
                        ErrUnauthenticated().Text() + ": no token in context for credential refresh");
}

}  // namespace

// One exchange in flight and the callers waiting for it. Guarded by the
// provider's lock.
struct DynamicCredentialsProvider::Renewal {
  std::uint64_t generation = 0;  // the keys' generation when it started
  bool done = false;
  base::Result<cloud::Credentials> result = base::Fail(kRefreshPrefix);
  std::vector<base::CancelFunc> wake;  // one per waiting caller
};

std::chrono::system_clock::duration CredentialsRenewalMargin(std::chrono::system_clock::duration lifetime) {
  // An hour gives 5 minutes and 90 seconds gives 45 seconds; keys that arrive already expired have
  // a negative lifetime, which is raised to zero.
  const auto half = std::max(lifetime / 2, std::chrono::system_clock::duration::zero());
  return std::min<std::chrono::system_clock::duration>(kCredentialsRenewalMargin, half);
}

DynamicCredentialsProvider::DynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client, NowFunc now)
    : client_(std::move(client)), now_(now ? std::move(now) : NowFunc(base::Now)) {
  std::tie(life_, end_life_) = base::WithCancel(base::Background());
}

DynamicCredentialsProvider::~DynamicCredentialsProvider() {
  end_life_();
  // Joined after the cancel, so a running exchange is told to stop first; the task uses this
  // object's members, and destroying a joinable std::thread terminates the process.
  if (renewal_task_.joinable()) renewal_task_.join();
}

bool DynamicCredentialsProvider::Held(const cloud::Credentials& creds) {
  return !creds.access_key_id.empty() && !creds.secret_access_key.empty();
}

bool DynamicCredentialsProvider::FreshLocked(base::Time now) const {
  if (!Held(creds_)) return false;
  if (!creds_.expires) return true;
  // For 90-second keys obtained at 12:00:00 the margin is 45 seconds, so they are fresh up to and
  // including 12:00:45.
  return now <= *creds_.expires - CredentialsRenewalMargin(*creds_.expires - obtained_);
}

bool DynamicCredentialsProvider::ValidLocked(base::Time now) const {
  return Held(creds_) && !creds_.Expired(now);
}

base::Result<cloud::Credentials> DynamicCredentialsProvider::Exchange(const base::Context& ctx,
                                                                      const std::string& id_token) {
  if (!client_) {
    return base::Fail(base::Wrap(base::Error::New("identity pool client not configured"), kRefreshPrefix));
  }
  auto exchanged = client_->GetCredentials(ctx, id_token);
  if (!exchanged) return base::Fail(base::Wrap(exchanged.error(), kRefreshPrefix));
  cloud::Credentials creds;
  creds.access_key_id = exchanged->access_key_id;
  creds.secret_access_key = exchanged->secret_access_key;
  creds.session_token = exchanged->session_token;
  // A zero expiration leaves expires unset, which FreshLocked reads as keys that never fall due.
  if (!base::IsZero(exchanged->expiration)) creds.expires = exchanged->expiration;
  return creds;
}

void DynamicCredentialsProvider::StoreLocked(const cloud::Credentials& creds, base::Time obtained) {
  creds_ = creds;
  obtained_ = obtained;
}

// Needs mu_ held and renewal_ empty. RunRenewal empties renewal_ in its last hold of mu_, so the
// join below cannot wait on the lock held here.
std::shared_ptr<DynamicCredentialsProvider::Renewal> DynamicCredentialsProvider::StartRenewalLocked(
    const std::string& id_token) {
  // The task of the previous renewal has handed over its result and is ending.
  if (renewal_task_.joinable()) renewal_task_.join();
  auto renewal = std::make_shared<Renewal>();
  renewal->generation = generation_;
  renewal_ = renewal;
  // The renewal serves every waiting caller: it runs on the provider's own
  // context with the token, not on the context of the caller that started it.
  auto [ctx, cancel] = base::WithTimeout(WithToken(life_, id_token), kCredentialsRenewalBudget);
  // The token is captured by value because the caller's context may end, and its string with it,
  // while the exchange still runs.
  renewal_task_ = std::thread([this, renewal, ctx = ctx, cancel = cancel, id_token] {
    RunRenewal(renewal, ctx, id_token);
    cancel();
  });
  return renewal;
}

void DynamicCredentialsProvider::RunRenewal(const std::shared_ptr<Renewal>& renewal, const base::Context& ctx,
                                            const std::string& id_token) {
  base::Result<cloud::Credentials> exchanged = base::Fail(kRefreshPrefix);
  // An exception leaving a thread's function would terminate the process, so each one becomes a
  // failed result that the waiters receive.
  try {
    exchanged = Exchange(ctx, id_token);
  } catch (const std::exception& e) {
    exchanged = base::Fail(base::Wrap(base::Error::New(e.what()), kRefreshPrefix));
  } catch (...) {
    exchanged = base::Fail(base::Wrap(base::Error::New("unknown fault"), kRefreshPrefix));
  }
  const base::Time obtained = now_();
  std::vector<base::CancelFunc> wake;
  {
    std::lock_guard lock(mu_);
    // A sign-in or Clear since the start has replaced the keys: leave theirs.
    if (exchanged && renewal->generation == generation_) StoreLocked(*exchanged, obtained);
    renewal->result = std::move(exchanged);
    renewal->done = true;
    // Taken out under the lock but called after it, since woken callers go straight for mu_.
    wake.swap(renewal->wake);
    if (renewal_ == renewal) renewal_.reset();
  }
  for (auto& w : wake) w();
}

base::Result<cloud::Credentials> DynamicCredentialsProvider::Retrieve(const base::Context& ctx) {
  std::unique_lock lock(mu_);
  const base::Time now = now_();
  if (FreshLocked(now)) return creds_;
  const std::string* token = TokenFrom(ctx);
  if (!token) return base::Fail(NoToken());
  if (renewal_ && ValidLocked(now)) return creds_;  // renewed meanwhile; these still sign
  std::shared_ptr<Renewal> renewal = renewal_ ? renewal_ : StartRenewalLocked(*token);
  auto [waiting, wake] = base::WithCancel(ctx);
  // Registered in the same hold of mu_ that found the renewal unfinished, so its completion cannot
  // slip in between and leave this caller asleep.
  renewal->wake.push_back(wake);
  lock.unlock();
  for (;;) {
    // Wakes when the renewal is done (it cancels `waiting`) or the caller's context ends.
    waiting.Wait(std::chrono::hours(1));
    lock.lock();
    // Checked before the caller's own context, so a result that is ready wins over a deadline that
    // has just passed.
    if (renewal->done) return renewal->result;
    lock.unlock();
    if (base::Error err = ctx.Err()) return base::Fail(base::Wrap(err, kRefreshPrefix));
  }
}

base::Status DynamicCredentialsProvider::RefreshForSignIn(const base::Context& ctx, const std::string& id_token) {
  // Held across the whole exchange, so sign-ins queue here while Retrieve, which needs just mu_,
  // goes on with the old keys.
  std::lock_guard sign_in(sign_in_mu_);
  auto exchanged = Exchange(ctx, id_token);
  if (!exchanged) return base::Fail(exchanged.error());
  const base::Time obtained = now_();
  std::lock_guard lock(mu_);
  ++generation_;
  StoreLocked(*exchanged, obtained);
  return base::Ok();
}

void DynamicCredentialsProvider::Clear() {
  std::lock_guard lock(mu_);
  ++generation_;
  StoreLocked(cloud::Credentials{}, base::Time{});
}

std::shared_ptr<DynamicCredentialsProvider> NewDynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client) {
  return std::make_shared<DynamicCredentialsProvider>(std::move(client));
}

base::Status DynamicCredentialsProvider::RefreshCredentials(const base::Context& ctx, const std::string& id_token) {
  return RefreshForSignIn(WithToken(ctx, id_token), id_token);
}

void DynamicCredentialsProvider::ClearCredentials() { Clear(); }

}  // namespace tolvia::infrastructure::cognito
