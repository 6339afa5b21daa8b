#include "internal/base/channel.hpp"

namespace tolvia::base {

const Error& ErrChannelClosed() {
  static const Error e = Error::New("send on closed channel");
  return e;
}

}  // namespace tolvia::base
