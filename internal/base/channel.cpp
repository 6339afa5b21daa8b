/*
 * Defines the error that Send returns once a channel is closed.
 */
#include "internal/base/channel.hpp"

namespace tolvia::base {

TOLVIA_DEFINE_ERROR(ErrChannelClosed, "send on closed channel")

}  // namespace tolvia::base
