#pragma once
// The registry that finds a Sender by its channel name. Filled once at start-up
// and read afterwards (reads and writes are guarded all the same).

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/application/ports/sender.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::ports {

// The cause of every "no sender registered for channel: %s" error, compared by
// identity.
const base::Error& ErrNoSenderRegistered();

class SenderRegistry {
 public:
  SenderRegistry() = default;

  // Files `sender` under its Channel(); a later sender of the same name replaces
  // the earlier one. A null sender is ignored.
  void Register(std::shared_ptr<Sender> sender);
  // The sender of that channel, or "no sender registered for channel: <channel>"
  // (wrapping ErrNoSenderRegistered()).
  base::Result<std::shared_ptr<Sender>> Get(std::string_view channel) const;
  // The registered channel names (no order is promised).
  std::vector<std::string> AvailableChannels() const;

 private:
  mutable std::shared_mutex mu_;
  std::map<std::string, std::shared_ptr<Sender>, std::less<>> senders_;
};

// An empty registry.
std::shared_ptr<SenderRegistry> NewSenderRegistry();

}  // namespace tolvia::application::ports
