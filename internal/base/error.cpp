/*
 * Builds and searches chains of immutable nodes. An Error is a shared handle to the outermost
 * node, and wrapping adds a node in front that shares the old chain instead of copying it. Text
 * and Detail read the outermost node, while Code, Field and Reason go through KindNode to the
 * nearest node with a kind. The node's address is the error's identity, which Is compares.
 */
#include "internal/base/error.hpp"

#include <optional>

namespace tolvia::base {

// Nodes are held as const and not changed once made, so several errors can share one as their
// cause. An empty `kind` means "ask the cause", which differs from a kind of kInternal: that one
// stops the search.
struct Error::Node {
  std::string text;
  std::shared_ptr<const Node> cause;
  std::shared_ptr<const ErrorDetail> detail;
  std::optional<ErrorKind> kind;
};

std::string_view CodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::kValidation: return "validation";
    case ErrorCode::kNotFound: return "not_found";
    case ErrorCode::kConflict: return "conflict";
    case ErrorCode::kForbidden: return "forbidden";
    case ErrorCode::kUnauthenticated: return "unauthenticated";
    case ErrorCode::kUnavailable: return "unavailable";
    case ErrorCode::kOutcomeUnknown: return "outcome_unknown";
    // Shares the return below, which also answers for a value outside the enum.
    case ErrorCode::kInternal: break;
  }
  return "internal";
}

namespace {
// The accessors return references, so the empty string they fall back on must outlive the call.
const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error Error::New(std::string text) {
  // Each call makes a new node and so a new identity, even for the same text.
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr, std::nullopt}));
}

Error Error::New(ErrorKind kind, std::string text) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, nullptr, std::move(kind)}));
}

Error Error::WithDetail(std::string text, std::shared_ptr<const ErrorDetail> detail) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::move(detail), std::nullopt}));
}

Error Error::WithDetail(ErrorKind kind, std::string text, std::shared_ptr<const ErrorDetail> detail) {
  return Error(std::make_shared<const Node>(Node{std::move(text), nullptr, std::move(detail), std::move(kind)}));
}

const Error::Node* Error::KindNode() const {
  // Raw pointers are enough for the walk because `node_` keeps the whole chain alive.
  for (const Node* n = node_.get(); n; n = n->cause.get()) {
    // Code, field and reason come from this one node together: an outer kind without a field hides
    // the field of an inner one.
    if (n->kind) return n;
  }
  return nullptr;
}

ErrorCode Error::Code() const {
  const Node* n = KindNode();
  return n ? n->kind->code : ErrorCode::kInternal;
}

const std::string& Error::Field() const {
  const Node* n = KindNode();
  return n ? n->kind->field : EmptyText();
}

const std::string& Error::Reason() const {
  const Node* n = KindNode();
  return n ? n->kind->reason : EmptyText();
}

const std::string& Error::Text() const { return node_ ? node_->text : EmptyText(); }

Error Error::Cause() const { return node_ ? Error(node_->cause) : Error(); }

const ErrorDetail* Error::Detail() const { return node_ ? node_->detail.get() : nullptr; }

Error Wrap(const Error& cause, std::string_view prefix) {
  std::string text(prefix);
  text += ": ";
  text += cause.Text();
  // The result is an error even when `cause` is empty: its text is then the prefix and ": ".
  return WrapText(cause, std::move(text));
}

Error WrapText(const Error& cause, std::string text) {
  return Error(std::make_shared<const Error::Node>(Error::Node{std::move(text), cause.node_, nullptr, std::nullopt}));
}

Error WrapDetail(const Error& cause, std::string text, std::shared_ptr<const ErrorDetail> detail) {
  return Error(
      std::make_shared<const Error::Node>(Error::Node{std::move(text), cause.node_, std::move(detail), std::nullopt}));
}

Error WrapAs(const Error& cause, ErrorKind kind, std::string_view prefix) {
  std::string text(prefix);
  text += ": ";
  text += cause.Text();
  return Error(std::make_shared<const Error::Node>(Error::Node{std::move(text), cause.node_, nullptr, std::move(kind)}));
}

Error WithKind(const Error& cause, ErrorKind kind) {
  // The text is copied because Text reads only the outermost node. The new node has no detail of
  // its own; As reaches the old one through the cause.
  return Error(std::make_shared<const Error::Node>(Error::Node{cause.Text(), cause.node_, nullptr, std::move(kind)}));
}

bool Is(const Error& err, const Error& target) {
  // An empty target matches only an empty error, not the end of a chain.
  if (!target) return !err;
  for (Error e = err; e; e = e.Cause()) {
    if (e == target) return true;
  }
  return false;
}

}  // namespace tolvia::base
