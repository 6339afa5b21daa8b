/*
 * Keeps the senders in a map behind a shared mutex: registration locks it exclusively, while
 * lookups and listings share it. Both reads return copies, so a caller goes on using a sender or
 * the names after the lock is released.
 */
#include "internal/application/ports/sender_registry.hpp"

#include <mutex>

namespace tolvia::application::ports {

TOLVIA_DEFINE_ERROR(ErrNoSenderRegistered, "no sender registered for channel")

std::shared_ptr<SenderRegistry> NewSenderRegistry() { return std::make_shared<SenderRegistry>(); }

void SenderRegistry::Register(std::shared_ptr<Sender> sender) {
  if (!sender) return;
  // The name is read before the pointer is moved from, and before the lock, so the sender's own
  // code never runs while the registry is held.
  std::string channel = sender->Channel();
  std::unique_lock lock(mu_);
  senders_[std::move(channel)] = std::move(sender);
}

base::Result<std::shared_ptr<Sender>> SenderRegistry::Get(std::string_view channel) const {
  std::shared_lock lock(mu_);
  auto it = senders_.find(channel);
  if (it == senders_.end()) {
    return base::Fail(base::WrapText(ErrNoSenderRegistered(),
                                     "no sender registered for channel: " + std::string(channel)));
  }
  return it->second;
}

std::vector<std::string> SenderRegistry::AvailableChannels() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> names;
  names.reserve(senders_.size());
  for (const auto& [name, sender] : senders_) names.push_back(name);
  return names;
}

}  // namespace tolvia::application::ports
