#include "internal/application/ports/user_pool.hpp"

namespace tolvia::application::ports {

// Out-of-line destructors anchor each port's virtual table here.
UserCreator::~UserCreator() = default;
UserRemover::~UserRemover() = default;
UserGroupDeleter::~UserGroupDeleter() = default;
UserPasswordResetter::~UserPasswordResetter() = default;
MembershipSync::~MembershipSync() = default;

}  // namespace tolvia::application::ports
