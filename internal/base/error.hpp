#pragma once
// Errors are values: an immutable chain of nodes, each with a text, an optional
// wrapped cause and an optional typed detail. Fixed errors made with Error::New
// are compared by identity (Is walks the chain looking for the same node).

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tolvia::base {

// Typed payload of an error (a conflict, a service error with its code, ...).
// Found through wrapping with As<T>().
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  // An empty error: "no error". Result/Status never carry one.
  Error() = default;

  // A fixed error with its own identity.
  static Error New(std::string text);
  // A fixed error carrying a typed detail.
  static Error WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail);

  // The full message ("payment create failed: dynamodb: conflict").
  const std::string& Text() const;
  const char* what() const { return Text().c_str(); }

  // The wrapped cause, or an empty error.
  Error Cause() const;

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Error& other) const { return node_ == other.node_; }

  // The detail of this node only (As walks the chain).
  const ErrorDetail* Detail() const;

 private:
  struct Node;
  friend Error Wrap(const Error& cause, std::string_view prefix);
  friend Error WrapText(const Error& cause, std::string text);
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "prefix: cause text", keeping the cause reachable for Is/As.
Error Wrap(const Error& cause, std::string_view prefix);
// A node with exactly `text` (which the caller composed) wrapping `cause`.
Error WrapText(const Error& cause, std::string text);

// True when `target` is `err` or any error it wraps.
bool Is(const Error& err, const Error& target);

// The first detail of type T along the chain, or nullptr.
template <class T>
const T* As(const Error& err) {
  for (Error e = err; e; e = e.Cause()) {
    if (const auto* d = dynamic_cast<const T*>(e.Detail())) return d;
  }
  return nullptr;
}

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
// A new error with this text (no identity worth keeping) as a failed result.
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error::New(std::move(text)));
}
inline Status Ok() { return {}; }

// The error of a Status, or an empty error when it succeeded.
template <class T>
Error ErrorOf(const std::expected<T, Error>& r) {
  return r.has_value() ? Error{} : r.error();
}

}  // namespace tolvia::base

// Propagates the error of a Result/Status expression, else yields nothing.
#define TOLVIA_TRY(expr)                                       \
  do {                                                         \
    auto&& _tolvia_r = (expr);                                 \
    if (!_tolvia_r) return ::tolvia::base::Fail(_tolvia_r.error()); \
  } while (0)
