#include "internal/base/error.hpp"

namespace tolvia::base {

struct Error::Node {
  std::string text;
  std::shared_ptr<const Node> cause;
  std::shared_ptr<const ErrorDetail> detail;
};

namespace {
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error Error::New(std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr}));
}

Error Error::WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::move(detail)}));
}

const std::string& Error::Text() const { return node_ ? node_->text : EmptyText(); }

Error Error::Cause() const { return node_ ? Error(node_->cause) : Error(); }

const ErrorDetail* Error::Detail() const { return node_ ? node_->detail.get() : nullptr; }

Error Wrap(const Error& cause, std::string_view prefix) {
  std::string text(prefix);
  text += ": ";
  text += cause.Text();
  return WrapText(cause, std::move(text));
}

Error WrapText(const Error& cause, std::string text) {
  return Error(std::make_shared<const Error::Node>(Error::Node{std::move(text), cause.node_, nullptr}));
}

bool Is(const Error& err, const Error& target) {
  if (!target) return !err;
  for (Error e = err; e; e = e.Cause()) {
    if (e == target) return true;
  }
  return false;
}

}  // namespace tolvia::base
