#pragma once
// The store's refusal of a key over the table's limits, as the use cases and
// the controllers see it (the store checks its keys before it sends them).

#include "internal/base/error.hpp"

namespace tolvia::domain::repository {

// A key over the table's limits: a validation error of the request's
// "houseId", worded for the user, since nearly every key that can grow that
// long is made from a house ID. A caller whose own identifier made the key
// (a template's, a transaction's, a community's, an e-mail address) words it
// for that one. Compared by identity.
inline const base::Error& ErrKeyTooLong() {
  static const base::Error err =
      base::Error::New(base::Invalid("houseId"), "El identificador de la casa supera la longitud máxima permitida");
  return err;
}

// True when `err` is, or wraps, ErrKeyTooLong().
inline bool IsKeyTooLong(const base::Error& err) { return base::Is(err, ErrKeyTooLong()); }

}  // namespace tolvia::domain::repository
