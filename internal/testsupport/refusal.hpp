#pragma once
// Tables of refused bound calls: each case is a call's answer and the kind and
// request field its refusal must carry (and, where given, its exact text).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/base/error.hpp"
#include "internal/base/json.hpp"

namespace tolvia::adapters::controller {

struct RefusalCase {
  std::string name;
  base::Result<base::Json> got;
  base::ErrorCode code;
  std::string field;  // empty: the refusal names no field
  std::string text;   // empty: the text is not checked
};

// Each case was refused, with its kind, its field and its text.
inline void ExpectRefusals(const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.got) << c.got->dump();
    if (c.got) continue;
    EXPECT_EQ(c.got.error().Code(), c.code) << c.got.error().Text();
    EXPECT_EQ(c.got.error().Field(), c.field) << c.got.error().Text();
    if (!c.text.empty()) EXPECT_EQ(c.got.error().Text(), c.text);
  }
}

}  // namespace tolvia::adapters::controller
