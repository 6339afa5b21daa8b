#include "internal/application/ports/session_store.hpp"

#include <mutex>
#include <utility>

namespace tolvia::application::ports {

void SessionStore::SetToken(std::string id_token) {
  std::unique_lock lock(mu_);
  id_token_ = std::move(id_token);
}

std::string SessionStore::GetToken() const {
  std::shared_lock lock(mu_);
  return id_token_;
}

void SessionStore::SetAccessToken(std::string access_token) {
  std::unique_lock lock(mu_);
  access_token_ = std::move(access_token);
}

std::string SessionStore::GetAccessToken() const {
  std::shared_lock lock(mu_);
  return access_token_;
}

void SessionStore::SetActiveTenant(std::string tenant_id) {
  std::unique_lock lock(mu_);
  active_tenant_ = std::move(tenant_id);
}

std::string SessionStore::GetActiveTenant() const {
  std::shared_lock lock(mu_);
  return active_tenant_;
}

void SessionStore::Clear() {
  std::unique_lock lock(mu_);
  id_token_.clear();
  access_token_.clear();
  active_tenant_.clear();
}

std::shared_ptr<SessionStore> ProcessSessionStore() {
  static const std::shared_ptr<SessionStore> store = std::make_shared<SessionStore>();
  return store;
}

}  // namespace tolvia::application::ports
