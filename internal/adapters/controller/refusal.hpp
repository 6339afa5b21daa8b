#pragma once
// A bound method's refusals in the request's own terms.
//
// The layers below name the field a refusal is about as they call it ("amount"
// for any sum of money, "email" for any address); the interface decides on the
// key it sent ("amountCents", "monthlyFee", "contactEmail"). Each bound method
// states its request keys and, where the layers below call a field otherwise,
// the renames; a refusal about a field the request does not carry keeps its kind
// and text and names no field. Kinds themselves are given where the refusal is
// made (the fixed errors of the use cases, the decoder, the mappers).

#include <string>
#include <utility>
#include <vector>

#include "internal/adapters/controller/frame.hpp"
#include "internal/base/error.hpp"
#include "internal/base/handler.hpp"

namespace tolvia::adapters::controller {

struct RequestKeys {
  // The keys of the request record (those of its nested records included).
  std::vector<std::string> keys;
  // {field as the layers below name it, the request's key}.
  std::vector<std::pair<std::string, std::string>> renames;
};

// The error with its field in the request's terms: unchanged when it names no
// field or one of the keys; renamed by `renames`; else without a field.
base::Error InRequestTerms(const base::Error& err, const RequestKeys& request);

// The handler with its failures put in the request's terms.
base::Handler WithRequestTerms(RequestKeys request, base::Handler handler);
TaskHandler WithRequestTerms(RequestKeys request, TaskHandler handler);

}  // namespace tolvia::adapters::controller
