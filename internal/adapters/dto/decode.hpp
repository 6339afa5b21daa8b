#pragma once
// Decoding of request records. A record decodes with a
// from_json(const base::Json&, Record&) found by argument-dependent lookup,
// written with ReadField. Keys the record does not read are ignored (every
// request carries "token"); a missing or null key keeps the field's zero value;
// a present key of the wrong type fails.

#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::dto {

// Thrown by ReadField inside from_json; Decode turns it into the call's error,
// a validation error naming the field (its JSON key) when there is one.
class DecodeError : public std::runtime_error {
 public:
  explicit DecodeError(const std::string& text, std::string field = {})
      : std::runtime_error(text), field_(std::move(field)) {}
  const std::string& Field() const { return field_; }

 private:
  std::string field_;
};

namespace detail {
[[noreturn]] void ThrowWrongType(std::string_view key, std::string_view expected, const base::Json& value);
}  // namespace detail

template <class T>
void ReadField(const base::Json& obj, std::string_view key, T& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return;
  const base::Json& v = *it;
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) detail::ThrowWrongType(key, "boolean", v);
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!v.is_number_integer()) detail::ThrowWrongType(key, "whole number", v);
    if constexpr (std::is_unsigned_v<T>) {
      if (v.is_number_unsigned()) {
        out = v.get<T>();
      } else {
        if (v.get<long long>() < 0) detail::ThrowWrongType(key, "non-negative whole number", v);
        out = static_cast<T>(v.get<long long>());
      }
    } else {
      if (v.is_number_unsigned() && v.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
        detail::ThrowWrongType(key, "whole number in range", v);
      }
      out = v.get<T>();
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) detail::ThrowWrongType(key, "number", v);
    out = v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) detail::ThrowWrongType(key, "text", v);
    out = v.get<std::string>();
  } else {
    try {
      v.get_to(out);
    } catch (const DecodeError&) {
      throw;
    } catch (const std::exception& e) {
      throw DecodeError(std::string(key) + ": " + e.what(), std::string(key));
    }
  }
}

// Decodes one request record from the call's parsed request (a text converts to
// a Request, parsed there): null decodes to the zero record; anything but an
// object or null fails; a text that is not JSON answers the parser's error and
// a field error the decoder's text, both unchanged (validation errors, the
// latter naming the field).
template <class T>
base::Result<T> Decode(const base::Request& request) {
  if (request.ParseError()) return base::Fail(request.ParseError());
  const base::Json& parsed = request.Value();
  T record{};
  if (parsed.is_null()) return record;
  if (!parsed.is_object()) {
    return base::Fail(base::Invalid(), std::string("cannot decode request: expected an object, got ") + parsed.type_name());
  }
  try {
    from_json(parsed, record);
  } catch (const DecodeError& e) {
    return base::Fail(base::Invalid(e.Field()), std::string(e.what()));
  } catch (const std::exception& e) {
    return base::Fail(base::Invalid(), std::string(e.what()));
  }
  return record;
}

}  // namespace tolvia::adapters::dto
