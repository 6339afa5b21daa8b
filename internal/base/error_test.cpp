#include "internal/base/error.hpp"

#include <gtest/gtest.h>

namespace tolvia::base {
namespace {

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
  Error wrapped = Wrap(Wrap(root, "payment create failed"), "register");
  EXPECT_EQ(wrapped.Text(), "register: payment create failed: dynamodb: entity not found");
  EXPECT_TRUE(Is(wrapped, root));
  EXPECT_EQ(wrapped.Cause().Cause(), root);
  Error custom = WrapText(root, "failed to save transaction\ndynamodb: entity not found");
  EXPECT_TRUE(Is(custom, root));
}

TEST(Error, AsFindsTypedDetailThroughWrapping) {
  Error typed = Error::WithDetail("conflict", std::make_shared<CodeDetail>("ConditionalCheckFailedException"));
  Error wrapped = Wrap(typed, "payment create failed");
  const auto* d = As<CodeDetail>(wrapped);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->code, "ConditionalCheckFailedException");
  EXPECT_EQ(As<CodeDetail>(Error::New("plain")), nullptr);
}

TEST(Error, EmptyErrorAndResultHelpers) {
  Error none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.Text(), "");
  EXPECT_TRUE(Is(none, Error{}));
  Result<int> r = Fail("bad");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text(), "bad");
  EXPECT_EQ(ErrorOf(r).Text(), "bad");
  Status ok = Ok();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(ErrorOf(ok));
}

Status Propagates(bool fail) {
  auto inner = [&]() -> Status { return fail ? Status(Fail("inner")) : Ok(); };
  TOLVIA_TRY(inner());
  return Fail("reached end");
}

TEST(Error, TryMacroReturnsFirstFailure) {
  EXPECT_EQ(Propagates(true).error().Text(), "inner");
  EXPECT_EQ(Propagates(false).error().Text(), "reached end");
}

}  // namespace
}  // namespace tolvia::base
