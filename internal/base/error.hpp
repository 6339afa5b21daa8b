#pragma once
// Errors are values: an immutable chain of nodes, each with a text, an optional
// wrapped cause, an optional typed detail and an optional kind. Fixed errors made
// with Error::New are compared by identity (Is walks the chain looking for the
// same node).
//
// The kind is what callers decide on (the interface included, which receives it
// beside the text): code decides by kind or by identity, never by text. An error
// made without a kind takes the kind of the error it wraps; one with none along
// its chain is internal. Wrapping never changes the kind, so
// Wrap(ErrForbidden(), "payment create failed") is still forbidden.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tolvia::base {

// What went wrong, as a caller acts on it.
enum class ErrorCode {
  kInternal,         // a fault of the program or of a peer it did not expect
  kValidation,       // the request itself is wrong (see ErrorKind::field)
  kNotFound,         // what the request names does not exist
  kConflict,         // the request clashes with what is stored
  kForbidden,        // the caller may not do this
  kUnauthenticated,  // no valid sign-in
  kUnavailable,      // a part or peer that the work needs is missing, busy or late
  kOutcomeUnknown,   // a write went out and whether it was carried out cannot be told
};

// The stable name of a code, as it crosses the bridge: "internal", "validation",
// "not_found", "conflict", "forbidden", "unauthenticated", "unavailable",
// "outcome_unknown".
std::string_view CodeName(ErrorCode code);

// A kind: the code; for a validation error or a conflict, the request field it
// is about (the field's JSON key, "amountCents", "monthPaid"; empty when it is
// about none); and, where the code alone does not say why, the reason, a stable
// name of its own ("expired", "throttled"; empty for none). The reasons are named
// where they are given (application/ports: session_store.hpp, sign_in.hpp), never
// carried in the field.
struct ErrorKind {
  ErrorCode code = ErrorCode::kInternal;
  std::string field;
  std::string reason;
};

// The kinds by name, for the optional first argument of Error::New, Fail and
// TOLVIA_DEFINE_ERROR: TOLVIA_DEFINE_ERROR(ErrNoAmount, base::Invalid("amount"), "...").
inline ErrorKind Invalid(std::string field = {}) { return {ErrorCode::kValidation, std::move(field), {}}; }
inline ErrorKind NotFound() { return {ErrorCode::kNotFound, {}, {}}; }
inline ErrorKind Conflict(std::string field = {}) { return {ErrorCode::kConflict, std::move(field), {}}; }
inline ErrorKind Forbidden() { return {ErrorCode::kForbidden, {}, {}}; }
inline ErrorKind Unauthenticated() { return {ErrorCode::kUnauthenticated, {}, {}}; }
inline ErrorKind Unavailable() { return {ErrorCode::kUnavailable, {}, {}}; }
inline ErrorKind OutcomeUnknown() { return {ErrorCode::kOutcomeUnknown, {}, {}}; }
inline ErrorKind Internal() { return {ErrorCode::kInternal, {}, {}}; }
// `kind` giving `reason` as the reason: Because(Unavailable(), "throttled").
inline ErrorKind Because(ErrorKind kind, std::string reason) {
  kind.reason = std::move(reason);
  return kind;
}

// Typed payload of an error (a conflict, a service error with its code, ...).
// Found through wrapping with As<T>().
struct ErrorDetail {
  virtual ~ErrorDetail() = default;
};

class Error {
 public:
  // An empty error: "no error". Result/Status never carry one.
  Error() = default;

  // A fixed error with its own identity (kind: internal).
  static Error New(std::string text);
  // The same with its kind.
  static Error New(ErrorKind kind, std::string text);
  // A fixed error carrying a typed detail (and, optionally, its kind).
  static Error WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail);
  static Error WithDetail(ErrorKind kind, std::string text, std::shared_ptr<const ErrorDetail> detail);

  // The full message ("payment create failed: dynamodb: conflict").
  const std::string& Text() const;
  const char* what() const { return Text().c_str(); }

  // The wrapped cause, or an empty error.
  Error Cause() const;

  // The kind of the first node along the chain that has one; internal when none
  // has (and for the empty error).
  ErrorCode Code() const;
  // The request field of that kind ("" when it names none).
  const std::string& Field() const;
  // The reason of that kind ("" when it gives none).
  const std::string& Reason() const;

  explicit operator bool() const { return node_ != nullptr; }
  bool operator==(const Error& other) const { return node_ == other.node_; }

  // The detail of this node only (As walks the chain).
  const ErrorDetail* Detail() const;

 private:
  struct Node;
  friend Error Wrap(const Error& cause, std::string_view prefix);
  friend Error WrapText(const Error& cause, std::string text);
  friend Error WrapDetail(const Error& cause, std::string text, std::shared_ptr<const ErrorDetail> detail);
  friend Error WrapAs(const Error& cause, ErrorKind kind, std::string_view prefix);
  friend Error WithKind(const Error& cause, ErrorKind kind);
  const Node* KindNode() const;
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// "prefix: cause text", keeping the cause reachable for Is/As.
Error Wrap(const Error& cause, std::string_view prefix);
// A node with exactly `text` (which the caller composed) wrapping `cause`.
Error WrapText(const Error& cause, std::string text);
// A node with exactly `text` and a typed detail of its own wrapping `cause`:
// a layer adds what it knows of the failure (As finds both details).
Error WrapDetail(const Error& cause, std::string text, std::shared_ptr<const ErrorDetail> detail);
// Wrap that also gives the new node its own kind (a cause that is internal to one
// layer and means "not found" to the next, say).
Error WrapAs(const Error& cause, ErrorKind kind, std::string_view prefix);
// The same text in a node of its own kind wrapping `cause` (Is/As still find the
// cause): a layer that knows better what a refusal is about (the request field's
// own name, a fixed error that means "not found" here) says so without changing
// what the user reads.
Error WithKind(const Error& cause, ErrorKind kind);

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

// A value or the error that kept it from being made. A dropped Result is almost
// always a lost failure, so the compiler warns about it; where dropping one is
// really intended, cast it to void and say why.
template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using std::expected<T, Error>::expected;
  Result() = default;
  Result(const std::expected<T, Error>& other) : std::expected<T, Error>(other) {}
  Result(std::expected<T, Error>&& other) : std::expected<T, Error>(std::move(other)) {}
};
using Status = Result<void>;

inline std::unexpected<Error> Fail(Error err) { return std::unexpected<Error>(std::move(err)); }
// A new error with this text (no identity worth keeping) as a failed result.
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error::New(std::move(text)));
}
// The same with its kind: Fail(Invalid("houseId"), "house id cannot be empty").
inline std::unexpected<Error> Fail(ErrorKind kind, std::string text) {
  return std::unexpected<Error>(Error::New(std::move(kind), std::move(text)));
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

// Assign-or-return: evaluates a Result expression and returns its error from
// the enclosing function, or moves its value into `lhs`, which is a new
// declaration or an existing variable:
//   TOLVIA_TRY_ASSIGN(auto payment, repo.Get(ctx, id));
//   TOLVIA_TRY_ASSIGN(out.items, LoadItems(ctx));
#define TOLVIA_TRY_ASSIGN(lhs, ...) \
  TOLVIA_TRY_ASSIGN_IMPL_(TOLVIA_TRY_CONCAT_(_tolvia_try_, __COUNTER__), lhs, __VA_ARGS__)
#define TOLVIA_TRY_ASSIGN_IMPL_(tmp, lhs, ...)                        \
  auto tmp = (__VA_ARGS__);                                          \
  if (!tmp) return ::tolvia::base::Fail(std::move(tmp).error());     \
  lhs = std::move(*tmp)
#define TOLVIA_TRY_CONCAT_(a, b) TOLVIA_TRY_CONCAT_INNER_(a, b)
#define TOLVIA_TRY_CONCAT_INNER_(a, b) a##b

// Defines `const base::Error& name()`: a fixed error, made once and compared
// by identity. Declare it in a header as `const base::Error& name();` when
// other code tests for it. The arguments are those of Error::New: the text, or
// the kind and the text (TOLVIA_DEFINE_ERROR(ErrForbidden, base::Forbidden(), "forbidden")).
#define TOLVIA_DEFINE_ERROR(name, ...)                                      \
  const ::tolvia::base::Error& name() {                                     \
    static const ::tolvia::base::Error _tolvia_fixed = ::tolvia::base::Error::New(__VA_ARGS__); \
    return _tolvia_fixed;                                                   \
  }
