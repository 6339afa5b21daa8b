/*
 * Checks error identity, wrapping, typed details and kinds, and the helpers and macros that carry
 * errors in a Result. The tests build small chains and look at them from the outermost node, since
 * that is what a caller holds. Propagates and Doubled are small functions for the macros to return
 * from, as the macros leave the function they are used in. Fixed errors with equal texts are used
 * to show that identity does not rest on the text.
 */
#include "internal/base/error.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tolvia::base {
namespace {

// A minimal detail type, so that As has something to find by its dynamic type.
struct CodeDetail : ErrorDetail {
  explicit CodeDetail(std::string c) : code(std::move(c)) {}
  std::string code;
};

TEST(Error, FixedErrorsCompareByIdentityNotText) {
  Error a = Error::New("forbidden");
  Error b = Error::New("forbidden");
  EXPECT_TRUE(Is(a, a));
  EXPECT_FALSE(Is(a, b));
  EXPECT_EQ(a.Text(), b.Text());
}

TEST(Error, WrapPrefixesAndKeepsCauseReachable) {
  Error root = Error::New("dynamodb: entity not found");
  // Each Wrap puts its prefix in front, so the last one applied is read first, and the root lies
  // two causes down.
  Error wrapped = Wrap(Wrap(root, "payment create failed"), "register");
  EXPECT_EQ(wrapped.Text(), "register: payment create failed: dynamodb: entity not found");
  EXPECT_TRUE(Is(wrapped, root));
  EXPECT_EQ(wrapped.Cause().Cause(), root);
  // WrapText adds no prefix or separator; the caller's text stands as given, while the root stays
  // reachable.
  Error custom = WrapText(root, "failed to save transaction\ndynamodb: entity not found");
  EXPECT_TRUE(Is(custom, root));
}

TEST(Error, AsFindsTypedDetailThroughWrapping) {
  Error typed = Error::WithDetail("conflict", std::make_shared<CodeDetail>("ConditionalCheckFailedException"));
  Error wrapped = Wrap(typed, "payment create failed");
  const auto* d = As<CodeDetail>(wrapped);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->code, "ConditionalCheckFailedException");
  // With no detail anywhere along the chain, As runs to its end and gives nullptr.
  EXPECT_EQ(As<CodeDetail>(Error::New("plain")), nullptr);
}

TEST(Error, EmptyErrorAndResultHelpers) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  // Two empty errors match, which is the one case where Is answers true without a node.
  EXPECT_TRUE(Is(none, Error{}));
  Result<int> r = Fail("bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "bad");
  EXPECT_EQ(ErrorOf(r).Text(), "bad");
  Status ok = Ok();
  EXPECT_TRUE(ok);
  // A Status that succeeded turns into an empty error, so the result of ErrorOf can be tested
  // directly.
  EXPECT_FALSE(ErrorOf(ok));
}

// Ends in a failure of its own, so the text tells whether TOLVIA_TRY returned early ("inner") or
// let a success pass ("reached end").
Status Propagates(bool fail) {
  // Status(...) gives both arms of the conditional the same type.
  auto inner = [&]() -> Status { return fail ? Status(Fail("inner")) : Ok(); };
  TOLVIA_TRY(inner());
  return Fail("reached end");
}

TEST(Error, TryMacroReturnsFirstFailure) {
  EXPECT_EQ(Propagates(true).error().Text(), "inner");
  EXPECT_EQ(Propagates(false).error().Text(), "reached end");
}

// `reached` counts the calls that get past the first macro, which shows that a failed input stops
// the function there.
Result<std::string> Doubled(Result<std::string> in, int& reached) {
  TOLVIA_TRY_ASSIGN(auto text, std::move(in));
  ++reached;
  std::string out;
  // Here the macro assigns to an existing variable, where above it declares one. __COUNTER__ names
  // each temporary differently, so both uses fit in one scope.
  TOLVIA_TRY_ASSIGN(out, Result<std::string>(text + text));
  return out;
}

TEST(Error, TryAssignHandsBackTheValueOrReturnsTheError) {
  int reached = 0;
  auto ok = Doubled(std::string("ab"), reached);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "abab");
  EXPECT_EQ(reached, 1);

  Error cause = Error::New("load failed");
  auto failed = Doubled(Fail(cause), reached);
  ASSERT_FALSE(failed);
  // Compares nodes, not texts: the macro must pass on the same error and not a new one with its
  // text.
  EXPECT_EQ(failed.error(), cause);
  // Still 1 from the first call, since the failed one returned before the increment.
  EXPECT_EQ(reached, 1);
}

// Two definitions with the same text, so only identity can tell them apart.
TOLVIA_DEFINE_ERROR(ErrFirstFixed, "fixed")
TOLVIA_DEFINE_ERROR(ErrSecondFixed, "fixed")

TEST(Error, DefinedErrorsKeepOneIdentityEach) {
  // The macro keeps the error in a function-local static, so every call gives the same node.
  EXPECT_EQ(ErrFirstFixed(), ErrFirstFixed());
  EXPECT_EQ(ErrFirstFixed().Text(), ErrSecondFixed().Text());
  EXPECT_FALSE(Is(ErrFirstFixed(), ErrSecondFixed()));
  EXPECT_TRUE(Is(Wrap(ErrSecondFixed(), "outer"), ErrSecondFixed()));
}

TOLVIA_DEFINE_ERROR(ErrKindedFixed, Invalid("amount"), "amount must be positive")

TEST(Error, KindIsTheNearestAlongTheChainAndInternalWithoutOne) {
  const Error conflict = Error::WithDetail(Conflict(), "dynamodb: conflict", std::make_shared<CodeDetail>("C"));
  struct Case {
    const char* name;
    Error err;
    ErrorCode code;
    std::string field;
    std::string reason;
  };
  // Each row gives an error and the code, field and reason expected from the nearest kind. In the
  // last row the outer Forbidden() has no reason, so "role" from the inner error must not show
  // through: kinds are not merged.
  const std::vector<Case> cases = {
      {"empty", Error{}, ErrorCode::kInternal, "", ""},
      {"plain text", Error::New("boom"), ErrorCode::kInternal, "", ""},
      {"failed text", Fail("boom").error(), ErrorCode::kInternal, "", ""},
      {"fixed with kind", ErrKindedFixed(), ErrorCode::kValidation, "amount", ""},
      {"wrapped twice", Wrap(Wrap(ErrKindedFixed(), "a"), "b"), ErrorCode::kValidation, "amount", ""},
      {"wrapped text", WrapText(Error::New(Forbidden(), "forbidden"), "x"), ErrorCode::kForbidden, "", ""},
      {"detail with kind", Wrap(conflict, "payment create failed"), ErrorCode::kConflict, "", ""},
      {"failed with kind", Fail(NotFound(), "payment not found").error(), ErrorCode::kNotFound, "", ""},
      {"outer kind wins", WrapAs(conflict, Invalid("monthPaid"), "month"), ErrorCode::kValidation, "monthPaid", ""},
      {"reason", Wrap(Error::New(Because(Unavailable(), "throttled"), "too many"), "login"), ErrorCode::kUnavailable,
       "", "throttled"},
      {"reason beside a field", Error::New(Because(Invalid("code"), "code_refused"), "mismatch"),
       ErrorCode::kValidation, "code", "code_refused"},
      {"outer kind's reason wins", WrapAs(Error::New(Because(Forbidden(), "role"), "forbidden"), Forbidden(), "x"),
       ErrorCode::kForbidden, "", ""},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure message, as the checks are the same for all rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.err.Code(), c.code);
    EXPECT_EQ(c.err.Field(), c.field);
    EXPECT_EQ(c.err.Reason(), c.reason);
  }
  // The kind does not touch the text nor the identity.
  EXPECT_EQ(ErrKindedFixed().Text(), "amount must be positive");
  EXPECT_EQ(Wrap(ErrKindedFixed(), "register").Text(), "register: amount must be positive");
  EXPECT_TRUE(Is(WrapAs(conflict, Unavailable(), "x"), conflict));
  // WrapAs gives its node no detail, so this one is found on the cause.
  EXPECT_NE(As<CodeDetail>(WrapAs(conflict, Unavailable(), "x")), nullptr);
}

TEST(Error, WithKindKeepsTextAndIdentityAndTakesItsOwnKind) {
  const Error conflict = Error::WithDetail(Conflict("monthPaid"), "dynamodb: conflict", std::make_shared<CodeDetail>("C"));
  // Three nodes: the new kind on "amountCents", the "register" wrapper without a kind, and the
  // fixed error whose kind names "amount". The search stops at the first, while Is still reaches
  // the last.
  const Error renamed = WithKind(Wrap(ErrKindedFixed(), "register"), Invalid("amountCents"));
  EXPECT_EQ(renamed.Text(), "register: amount must be positive");
  EXPECT_EQ(renamed.Code(), ErrorCode::kValidation);
  EXPECT_EQ(renamed.Field(), "amountCents");
  EXPECT_TRUE(Is(renamed, ErrKindedFixed()));
  const Error found = WithKind(conflict, NotFound());
  EXPECT_EQ(found.Text(), "dynamodb: conflict");
  EXPECT_EQ(found.Code(), ErrorCode::kNotFound);
  // NotFound() names no field, and "monthPaid" on the wrapped conflict stays hidden behind it.
  EXPECT_EQ(found.Field(), "");
  EXPECT_TRUE(Is(found, conflict));
  EXPECT_NE(As<CodeDetail>(found), nullptr);
}

TEST(Error, CodeNamesAreStable) {
  // Pins the exact strings, because the names leave the program's C++ side and a changed one would
  // break whoever compares them.
  const std::vector<std::pair<ErrorCode, std::string_view>> names = {
      {ErrorCode::kInternal, "internal"},         {ErrorCode::kValidation, "validation"},
      {ErrorCode::kNotFound, "not_found"},        {ErrorCode::kConflict, "conflict"},
      {ErrorCode::kForbidden, "forbidden"},       {ErrorCode::kUnauthenticated, "unauthenticated"},
      {ErrorCode::kUnavailable, "unavailable"},   {ErrorCode::kOutcomeUnknown, "outcome_unknown"},
  };
  for (const auto& [code, name] : names) EXPECT_EQ(CodeName(code), name);
}

}  // namespace
}  // namespace tolvia::base
