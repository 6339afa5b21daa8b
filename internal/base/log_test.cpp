#include "internal/base/log.hpp"

#include <gtest/gtest.h>

namespace tolvia::base::log {
namespace {

TEST(Log, DefaultLoggerDiscardsBelowAndAtError) {
  LoggerPtr def = Default();
  EXPECT_TRUE(def->Enabled(Level::kError));
  EXPECT_FALSE(def->Enabled(Level::kWarn));
  EXPECT_NE(dynamic_cast<DiscardSink*>(def->sink().get()), nullptr);
}

TEST(Log, CaptureRecordsMessageLevelAndFields) {
  ScopedCapture capture;
  Default()->Error("failed to send bulk receipt via SQS",
                   {{"error", Error::New("boom")}, {"houseId", "A1"}, {"count", 3}});
  Default()->Warn("other");
  auto found = capture.sink().Find("failed to send bulk receipt via SQS");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].level, Level::kError);
  EXPECT_EQ(found[0].Get("error"), "boom");
  EXPECT_EQ(found[0].Get("houseId"), "A1");
  EXPECT_EQ(found[0].Get("count"), "3");
  EXPECT_FALSE(found[0].Has("tenantID"));
  EXPECT_EQ(capture.sink().Records().size(), 2u);
}

TEST(Log, ScopedCaptureRestoresThePreviousDefault) {
  LoggerPtr before = Default();
  {
    ScopedCapture capture(Level::kWarn);
    EXPECT_NE(Default(), before);
    Default()->Info("dropped below min level");
    EXPECT_TRUE(capture.sink().Records().empty());
  }
  EXPECT_EQ(Default(), before);
}

}  // namespace
}  // namespace tolvia::base::log
