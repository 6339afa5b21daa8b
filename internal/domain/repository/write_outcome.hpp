#pragma once
// A write whose outcome the store cannot tell: its request went out and no
// answer came back, and reading the item back did not find it stored as sent
// (the read failed, or the request may still be carried out after its call
// gave up waiting). The item may be stored or not; a caller reports it as
// unconfirmed, never as written and never as failed.

#include <memory>
#include <string>
#include <utility>

#include "internal/base/error.hpp"

namespace tolvia::domain::repository {

// The mark such an error carries (found through wrapping).
struct OutcomeUnknownDetail final : base::ErrorDetail {};

// `cause` with `text` (composed by the caller), marked as an unknown outcome.
inline base::Error MarkOutcomeUnknown(const base::Error& cause, std::string text) {
  return base::WrapDetail(cause, std::move(text), std::make_shared<const OutcomeUnknownDetail>());
}

// True when `err`, or an error it wraps, is marked as an unknown outcome.
inline bool IsOutcomeUnknown(const base::Error& err) { return base::As<OutcomeUnknownDetail>(err) != nullptr; }

}  // namespace tolvia::domain::repository
