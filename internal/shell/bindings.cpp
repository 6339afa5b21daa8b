/*
 * Keeps the registered objects in a list and routes each call by object name, then method name, to
 * the stored function. Failures of every kind come back as error results, and the two helpers at
 * the end let methods check their arguments in the same style.
 */
#include "internal/shell/bindings.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <exception>

#include "internal/base/log.hpp"
#include "internal/base/text.hpp"

namespace tolvia::shell {

base::Status Bindings::Register(BoundObject object) {
  for (const auto& o : objects_) {
    if (o.name == object.name) return base::Fail(fmt::format("bound object {} registered twice", base::Quote(o.name)));
  }
  objects_.push_back(std::move(object));
  return base::Ok();
}

base::Result<nlohmann::json> Bindings::Call(const std::string& object, const std::string& method,
                                            const nlohmann::json& args) const {
  for (const auto& o : objects_) {
    if (o.name != object) continue;
    for (const auto& [name, fn] : o.methods) {
      if (name != method) continue;
      // Checked only once the method is found, so an unknown name is reported ahead of bad
      // arguments.
      if (!args.is_array()) return base::Fail(fmt::format("{}.{}: arguments must be a list", object, method));
      try {
        return fn(args);
      } catch (const std::exception& e) {
        // Exceptions stop here: the log gets the object and method names, the caller only the
        // text.
        base::log::Default()->Error("bound call failed unexpectedly",
                                    {{"object", object}, {"method", method}, {"panic", e.what()}});
        return base::Fail(fmt::format("internal error: {}", e.what()));
      } catch (...) {
        base::log::Default()->Error("bound call failed unexpectedly",
                                    {{"object", object}, {"method", method}, {"panic", "unknown"}});
        return base::Fail("internal error");
      }
    }
    return base::Fail(fmt::format("unknown method {}", base::Quote(object + "." + method)));
  }
  return base::Fail(fmt::format("unknown bound object {}", base::Quote(object)));
}

std::vector<std::string> Bindings::ObjectNames() const {
  std::vector<std::string> out;
  for (const auto& o : objects_) out.push_back(o.name);
  return out;
}

std::vector<std::string> Bindings::MethodNames(const std::string& object) const {
  std::vector<std::string> out;
  for (const auto& o : objects_) {
    if (o.name != object) continue;
    for (const auto& m : o.methods) out.push_back(m.first);
  }
  return out;
}

base::Status ExpectArgCount(const nlohmann::json& args, std::size_t count, const std::string& where) {
  // Anything but an array counts as 0 arguments, so it passes when count is 0.
  const std::size_t got = args.is_array() ? args.size() : 0;
  if (got != count) {
    return base::Fail(fmt::format("{}: expected {} argument{}, got {}", where, count, count == 1 ? "" : "s", got));
  }
  return base::Ok();
}

base::Result<std::string> StringArg(const nlohmann::json& args, std::size_t index, const std::string& where) {
  // The order of the tests matters: indexing is valid only on an array and below its size. The
  // message counts from 1, so index 0 is "argument 1".
  if (!args.is_array() || index >= args.size() || !args[index].is_string()) {
    return base::Fail(fmt::format("{}: argument {} must be a text", where, index + 1));
  }
  return args[index].get<std::string>();
}

}  // namespace tolvia::shell
