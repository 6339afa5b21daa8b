#pragma once
// Tables of refused bound calls: each case is a call's answer and the kind and
// request field its refusal must carry.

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
};

// Each case was refused, with its kind and its field.
inline void ExpectRefusals(const std::vector<RefusalCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.got);
    EXPECT_EQ(c.got.error().Code(), c.code) << c.got.error().Text();
    EXPECT_EQ(c.got.error().Field(), c.field) << c.got.error().Text();
  }
}

}  // namespace tolvia::adapters::controller
