#pragma once
// Bounds of the free texts the user types and the system stores. Each record is
// one table item, and the table refuses an item above 400 KB with a raw text of
// its own; every typed text is therefore bounded before anything is written, so
// that an item holding all of its texts at their bounds stays below the table's
// limit: a long text (a template body, each of the community's two notice
// templates) up to kLongTextKB, any other typed text (names, subjects,
// concepts, descriptions, categories, reasons) up to kShortTextKB.

#include <cstddef>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::domain::vo {

inline constexpr std::size_t kLongTextKB = 100;
inline constexpr std::size_t kShortTextKB = 10;

// Refuses a text longer than `limit_kb` KB (1 KB = 1024 bytes of its UTF-8
// form, as the table counts) with "El campo «<label>» supera el tamaño máximo
// de <limit_kb> KB.", `label` being the field's name as the user sees it: a
// validation error about `field` (by default "text", whichever typed text it is;
// a record with several bounded texts names each one's own).
base::Status CheckTextSize(std::string_view label, std::string_view text, std::size_t limit_kb,
                           const char* field = "text");

}  // namespace tolvia::domain::vo
