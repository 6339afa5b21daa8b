#include "internal/domain/vo/text_size.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvia::domain::vo {
namespace {

TEST(TextSizeTest, BoundsCountTheBytesTheTableStores) {
  struct Case {
    std::string text;
    std::size_t limit_kb;
    bool accepted;
  };
  const std::string ene = "\xc3\xb1";  // ñ: two bytes
  std::string accented;
  for (int i = 0; i < 512; ++i) accented += ene;  // 512 letters, 1024 bytes
  const std::vector<Case> cases = {
      {"", kShortTextKB, true},
      {std::string(kShortTextKB * 1024, 'a'), kShortTextKB, true},
      {std::string(kShortTextKB * 1024 + 1, 'a'), kShortTextKB, false},
      {accented, 1, true},
      {accented + "a", 1, false},  // 513 letters, but 1025 bytes
      {std::string(kLongTextKB * 1024, 'b'), kLongTextKB, true},
      {std::string(kLongTextKB * 1024 + 1, 'b'), kLongTextKB, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.size());
    auto got = CheckTextSize("Concepto", c.text, c.limit_kb);
    ASSERT_EQ(got.has_value(), c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(got.error().Text(),
                "El campo «Concepto» supera el tamaño máximo de " + std::to_string(c.limit_kb) + " KB.");
      EXPECT_EQ(got.error().Code(), base::ErrorCode::kValidation);
      EXPECT_EQ(got.error().Field(), "text");
    }
  }
  // Every item keeps its texts below the table's 400 KB even at their bounds:
  // the community holds two long texts and a short one, a template one long and two short.
  static_assert(2 * kLongTextKB + kShortTextKB < 400);
  static_assert(kLongTextKB + 2 * kShortTextKB < 400);
}

}  // namespace
}  // namespace tolvia::domain::vo
