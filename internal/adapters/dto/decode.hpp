#pragma once
// Decoding of request records. A record decodes with a
// from_json(const base::Json&, Record&) found by argument-dependent lookup,
// written with ReadField. Keys the record does not read are ignored (every
// request carries "token"); a missing or null key keeps the field's zero value;
// a present key of the wrong type fails. RequestKeysOf<Record>() answers the
// keys its from_json reads, so that what a refusal may name follows the record.

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// While RequestKeysOf runs on this thread: where ReadField lists the keys it is
// asked for, instead of reading them.
inline thread_local std::vector<std::string>* key_list = nullptr;

template <class T>
struct ListElement {
  using type = void;
};
template <class U, class A>
struct ListElement<std::vector<U, A>> {
  using type = U;
};

// A record of its own, decoded by a from_json of the records.
template <class R>
concept NestedRecord = std::is_class_v<R> && !std::is_same_v<R, std::string> && std::is_default_constructible_v<R> &&
                       requires(const base::Json& j, R& r) { from_json(j, r); };

template <class R>
void ListKeysOf() {
  R record{};
  from_json(base::Json::object(), record);
}

// Lists `key`, then the keys of the record (or of each element's record) it holds.
template <class T>
void ListKey(std::string_view key) {
  key_list->emplace_back(key);
  using Element = typename ListElement<T>::type;
  if constexpr (NestedRecord<T>) {
    ListKeysOf<T>();
  } else if constexpr (NestedRecord<Element>) {
    ListKeysOf<Element>();
  }
}
}  // namespace detail

template <class T>
void ReadField(const base::Json& obj, std::string_view key, T& out) {
  if (detail::key_list) return detail::ListKey<T>(key);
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

// The keys a request record's from_json reads, those of the records it holds
// included, in the order it reads them (each once).
template <class T>
std::vector<std::string> RequestKeysOf() {
  std::vector<std::string> keys;
  std::vector<std::string>* const outer = detail::key_list;
  detail::key_list = &keys;
  try {
    detail::ListKeysOf<T>();
  } catch (...) {
    detail::key_list = outer;
    throw;
  }
  detail::key_list = outer;
  std::vector<std::string> once;
  for (auto& key : keys) {
    if (std::find(once.begin(), once.end(), key) == once.end()) once.push_back(std::move(key));
  }
  return once;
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
