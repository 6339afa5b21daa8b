/*
 * Passes on the shared password and UUID generators under this namespace; a failed password draw
 * comes back wrapped with the step's name, its cause kept.
 */
#include "internal/application/invitation/password.hpp"

#include "internal/base/random.hpp"
#include "internal/domain/entity/uuid.hpp"

namespace tolvia::application::invitation {

base::Result<std::string> GeneratePassword() {
  auto password = base::TemporaryPassword();
  if (!password) return base::Fail(base::Wrap(password.error(), "generate temporary password"));
  return password;
}

base::Result<std::string> NewUUID() { return domain::entity::NewUUID(); }

}  // namespace tolvia::application::invitation
