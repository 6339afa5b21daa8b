#include "internal/infrastructure/cognito/credentials_provider.hpp"

#include <mutex>
#include <utility>

#include "internal/base/time.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/infrastructure/cognito/identity_pool.hpp"

namespace tolvia::infrastructure::cognito {

DynamicCredentialsProvider::DynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client)
    : client_(std::move(client)) {}

bool DynamicCredentialsProvider::Held(const cloud::Credentials& creds) {
  return !creds.access_key_id.empty() && !creds.secret_access_key.empty();
}

bool DynamicCredentialsProvider::NeedsRefresh(const cloud::Credentials& creds) {
  return creds.expires.has_value() && base::Now() > *creds.expires - kCredentialsRenewalMargin;
}

base::Result<cloud::Credentials> DynamicCredentialsProvider::ExchangeLocked(const base::Context& ctx,
                                                                            const std::string& id_token) {
  if (!client_) {
    return base::Fail(base::Wrap(base::Error::New("identity pool client not configured"),
                                 "refresh identity pool credentials"));
  }
  auto exchanged = client_->GetCredentials(ctx, id_token);
  if (!exchanged) return base::Fail(base::Wrap(exchanged.error(), "refresh identity pool credentials"));
  cloud::Credentials creds;
  creds.access_key_id = exchanged->access_key_id;
  creds.secret_access_key = exchanged->secret_access_key;
  creds.session_token = exchanged->session_token;
  if (!base::IsZero(exchanged->expiration)) creds.expires = exchanged->expiration;
  creds_ = creds;
  return creds;
}

base::Result<cloud::Credentials> DynamicCredentialsProvider::Retrieve(const base::Context& ctx) {
  {
    std::shared_lock lock(mu_);
    if (Held(creds_) && !NeedsRefresh(creds_)) return creds_;
  }
  const std::string* token = TokenFrom(ctx);
  if (!token) {
    return base::Fail(base::WrapText(ErrUnauthenticated(), ErrUnauthenticated().Text() +
                                                               ": no token in context for credential refresh"));
  }
  std::unique_lock lock(mu_);
  if (Held(creds_) && !NeedsRefresh(creds_)) return creds_;
  return ExchangeLocked(ctx, *token);
}

base::Status DynamicCredentialsProvider::RefreshForSignIn(const base::Context& ctx, const std::string& id_token) {
  std::unique_lock lock(mu_);
  TOLVIA_TRY(ExchangeLocked(ctx, id_token));
  return base::Ok();
}

void DynamicCredentialsProvider::Clear() {
  std::unique_lock lock(mu_);
  creds_ = cloud::Credentials{};
}

std::shared_ptr<DynamicCredentialsProvider> NewDynamicCredentialsProvider(std::shared_ptr<IdentityPoolClient> client) {
  return std::make_shared<DynamicCredentialsProvider>(std::move(client));
}

base::Status DynamicCredentialsProvider::RefreshCredentials(const base::Context& ctx, const std::string& id_token) {
  return RefreshForSignIn(WithToken(ctx, id_token), id_token);
}

void DynamicCredentialsProvider::ClearCredentials() { Clear(); }

}  // namespace tolvia::infrastructure::cognito
