/*
 * Drives the registry with two small objects whose methods echo, fail, throw or answer a constant.
 * Each test gets its own registry, so registrations do not carry over. Errors are compared by full
 * text, because that text is what the page receives.
 */
#include "internal/shell/bindings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "internal/base/log.hpp"

namespace tolvia::shell {
namespace {

using nlohmann::json;

// Builds the registry the call tests share: "Echo" first, then "Other", the order ObjectNames is
// expected to keep.
Bindings Sample() {
  Bindings b;
  BoundObject echo("Echo");
  // Add returns the object itself, which lets the three methods be chained in the order
  // MethodNames must report.
  echo.Add("Args", [](const json& args) -> base::Result<json> { return args; })
      .Add("Fail", [](const json&) -> base::Result<json> { return base::Fail("it failed"); })
      .Add("Throw", [](const json&) -> base::Result<json> { throw std::runtime_error("boom"); });
  EXPECT_TRUE(b.Register(std::move(echo)));
  BoundObject other("Other");
  other.Add("Name", [](const json&) -> base::Result<json> { return "other"; });
  EXPECT_TRUE(b.Register(std::move(other)));
  return b;
}

TEST(BindingsTest, RoutesCallsByObjectAndMethod) {
  const Bindings b = Sample();
  // The method receives the whole argument array as one value, so the echo is the array itself.
  auto r = b.Call("Echo", "Args", json::array({1, "two"}));
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, json::array({1, "two"}));
  auto other = b.Call("Other", "Name", json::array());
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "other");
  EXPECT_EQ(b.ObjectNames(), (std::vector<std::string>{"Echo", "Other"}));
  EXPECT_EQ(b.MethodNames("Echo"), (std::vector<std::string>{"Args", "Fail", "Throw"}));
}

TEST(BindingsTest, FailuresAnswerTheirText) {
  const Bindings b = Sample();
  struct Case {
    std::string object, method;
    json args;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"Echo", "Fail", json::array(), "it failed"},
      {"Nope", "Args", json::array(), "unknown bound object \"Nope\""},
      {"Echo", "Nope", json::array(), "unknown method \"Echo.Nope\""},
      {"Echo", "Args", json::object(), "Echo.Args: arguments must be a list"},
  };
  // The cases cover a method's own error, passed on unchanged, and the three refusals of the
  // registry: unknown object, unknown method, and arguments that are an object instead of a list.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object + "." + c.method);
    auto r = b.Call(c.object, c.method, c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), c.text);
  }
}

TEST(BindingsTest, AThrowingMethodBecomesAnErrorAndIsLogged) {
  // The capture has to exist before the call, or the log entry would not reach it.
  base::log::ScopedCapture capture;
  const Bindings b = Sample();
  auto r = b.Call("Echo", "Throw", json::array());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "internal error: boom");
  // Exactly one entry is expected, and it must name the method, since the error the caller gets
  // does not.
  auto logged = capture.sink().Find("bound call failed unexpectedly");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].Get("panic"), "boom");
  EXPECT_EQ(logged[0].Get("method"), "Throw");
}

TEST(BindingsTest, AnObjectNameIsRegisteredOnce) {
  Bindings b;
  ASSERT_TRUE(b.Register(BoundObject("App")));
  auto again = b.Register(BoundObject("App"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Text(), "bound object \"App\" registered twice");
}

TEST(BindingsTest, ArgumentHelpers) {
  EXPECT_TRUE(ExpectArgCount(json::array({"a"}), 1, "App.OpenURL"));
  auto none = ExpectArgCount(json::array(), 1, "App.OpenURL");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "App.OpenURL: expected 1 argument, got 0");
  // The plural follows the expected count, not the number received: "0 arguments", but "1
  // argument".
  auto many = ExpectArgCount(json::array({1, 2, 3}), 0, "App.GetVersion");
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().Text(), "App.GetVersion: expected 0 arguments, got 3");

  auto text = StringArg(json::array({"https://x.example"}), 0, "App.OpenURL");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "https://x.example");
  auto number = StringArg(json::array({5}), 0, "App.OpenURL");
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().Text(), "App.OpenURL: argument 1 must be a text");
  // An index past the end is an error like a wrong type, not an access outside the array.
  EXPECT_FALSE(StringArg(json::array(), 0, "App.OpenURL"));
}

}  // namespace
}  // namespace tolvia::shell
