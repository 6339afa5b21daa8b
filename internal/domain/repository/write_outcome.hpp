#pragma once
// What a write did, decided once. The store settles every write it makes (a
// single put, update or delete, a transaction, an item of a batch) into one
// error, empty when the write is stored, and marks that error with what it
// knows: refused by another write (a failed condition, a cancelled
// transaction), or of unknown outcome (its request went out, no answer told,
// and reading its keys back did not find it stored: the read failed, or the
// request may still be carried out after its call gave up waiting). FateOf
// reads the fate back from the error; every caller decides by it alone.
//
//   if (FateOf(err) == WriteFate::kUnknown) ... // reported as unconfirmed, never as written or failed

#include <memory>
#include <string>
#include <utility>

#include "internal/base/error.hpp"
#include "internal/domain/repository/errors.hpp"

namespace tolvia::domain::repository {

enum class WriteFate {
  kStored,     // the store holds what the write leaves
  kRefused,    // refused by another write's item or state (a failed condition)
  kNotStored,  // it failed otherwise, or was read back and is not stored
  kUnknown,    // it may be stored or not
};

// The mark of an unknown outcome (found through wrapping).
struct OutcomeUnknownDetail final : base::ErrorDetail {};
// The mark of a write refused by another write (found through wrapping).
struct RefusedDetail final : base::ErrorDetail {};

// `cause` with `text` (composed by the caller), marked as an unknown outcome.
inline base::Error MarkOutcomeUnknown(const base::Error& cause, std::string text) {
  return base::WrapDetail(cause, std::move(text), std::make_shared<const OutcomeUnknownDetail>());
}

// `cause` with its text unchanged, marked as refused by another write.
inline base::Error MarkRefused(const base::Error& cause) {
  return base::WrapDetail(cause, cause.Text(), std::make_shared<const RefusedDetail>());
}

// True when `err`, or an error it wraps, is marked as an unknown outcome.
inline bool IsOutcomeUnknown(const base::Error& err) { return base::As<OutcomeUnknownDetail>(err) != nullptr; }

// The fate of a write that the store settled into `err` (empty: stored). An
// unmarked failure is not stored: the store marks every failure that leaves
// the write possibly carried out. A write answered ErrEntityNotFound() (kept
// that very value, which callers may compare by identity) was refused: no
// record stands where it would act.
inline WriteFate FateOf(const base::Error& err) {
  if (!err) return WriteFate::kStored;
  if (IsOutcomeUnknown(err)) return WriteFate::kUnknown;
  if (base::As<RefusedDetail>(err) != nullptr || base::Is(err, ErrEntityNotFound())) return WriteFate::kRefused;
  return WriteFate::kNotStored;
}

}  // namespace tolvia::domain::repository
