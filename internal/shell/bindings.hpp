#pragma once
// Bound objects: named objects whose named methods the page can call. A method
// takes the JSON array of the call's arguments and answers one JSON value or an
// error, whose text is what the page receives as the call's failure.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/base/error.hpp"

namespace tolvia::shell {

using Method = std::function<base::Result<nlohmann::json>(const nlohmann::json& args)>;

struct BoundObject {
  explicit BoundObject(std::string object_name) : name(std::move(object_name)) {}
  BoundObject& Add(std::string method_name, Method method) {
    methods.emplace_back(std::move(method_name), std::move(method));
    return *this;
  }
  std::string name;
  std::vector<std::pair<std::string, Method>> methods;
};

// The registry of bound objects, in registration order. Built once before the
// shell runs, then only read (so calls on many threads need no lock).
class Bindings {
 public:
  // A second object of the same name replaces nothing: it is an error.
  base::Status Register(BoundObject object);

  // Runs object.method with `args` (a JSON array). Unknown names, and a method
  // that throws, answer an error; nothing escapes.
  base::Result<nlohmann::json> Call(const std::string& object, const std::string& method,
                                    const nlohmann::json& args) const;

  // Object names in registration order.
  std::vector<std::string> ObjectNames() const;
  // Method names of one object, in registration order (empty when unknown).
  std::vector<std::string> MethodNames(const std::string& object) const;

 private:
  std::vector<BoundObject> objects_;
};

// Argument helpers for methods that take plain values. Each checks the count
// first ("App.OpenURL: expected 1 argument, got 0").
base::Status ExpectArgCount(const nlohmann::json& args, std::size_t count, const std::string& where);
// The text argument at `index`, or an error naming the method when it is not a text.
base::Result<std::string> StringArg(const nlohmann::json& args, std::size_t index, const std::string& where);

}  // namespace tolvia::shell
