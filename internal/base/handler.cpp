/*
 * Builds the shared state behind a request: each constructor fills one State and keeps it behind a
 * pointer to const, so copies of a request share it. Text is parsed at once and keeps its
 * spelling; a value is serialised only when its text is first asked for.
 */
#include "internal/base/handler.hpp"

#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "internal/base/json.hpp"

namespace tolvia::base {

struct Request::State {
  nlohmann::json value;
  Error parse_error;
  mutable std::once_flag text_once;
  mutable std::string text;
  // Set only in Parse, before the state is shared, so Text may read it without synchronisation; a
  // lazy dump leaves it false and relies on the once_flag.
  bool has_text = false;
};

std::shared_ptr<const Request::State> Request::Parse(const std::string& text) {
  auto state = std::make_shared<Request::State>();
  auto parsed = ParseJson(text);
  if (parsed) {
    state->value = std::move(*parsed);
  } else {
    state->parse_error = parsed.error();
  }
  state->text = text;
  state->has_text = true;
  return state;
}

Request::Request() : Request(nlohmann::json()) {}

Request::Request(const nlohmann::json& value) : Request(nlohmann::json(value)) {}

Request::Request(nlohmann::json&& value) {
  auto state = std::make_shared<State>();
  state->value = std::move(value);
  state_ = std::move(state);
}

Request::Request(const std::string& text) : state_(Parse(text)) {}

Request::Request(const char* text) : state_(Parse(text ? std::string(text) : std::string("null"))) {}

const nlohmann::json& Request::Value() const { return state_->value; }

const Error& Request::ParseError() const { return state_->parse_error; }

const std::string& Request::Text() const {
  const State& s = *state_;
  if (!s.has_text) std::call_once(s.text_once, [&s] { s.text = s.value.dump(); });
  return s.text;
}

}  // namespace tolvia::base
