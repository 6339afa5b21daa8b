/*
 * Builds and throws the error for a JSON value of the wrong type, putting the key in both its text
 * and Field().
 */
#include "internal/adapters/dto/decode.hpp"

#include <fmt/format.h>

namespace tolvia::adapters::dto {

namespace detail {

[[noreturn]] void ThrowWrongType(std::string_view key, std::string_view expected, const base::Json& value) {
  // A number is shown by value, as in "expected whole number, got 1.5"; other values appear by
  // type name only, so a text's content stays out of the message.
  throw DecodeError(fmt::format("cannot decode field \"{}\": expected {}, got {}", key, expected,
                                value.is_number() ? value.dump() : std::string(value.type_name())),
                    std::string(key));
}

}  // namespace detail

}  // namespace tolvia::adapters::dto
