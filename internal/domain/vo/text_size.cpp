/*
 * Refuses a text whose byte length passes a limit given in KB, with a message naming the field by
 * its label.
 */
#include "internal/domain/vo/text_size.hpp"

#include <fmt/format.h>

namespace tolvia::domain::vo {

base::Status CheckTextSize(std::string_view label, std::string_view text, std::size_t limit_kb,
                           const char* field) {
  // Exactly limit_kb * 1024 bytes still passes.
  if (text.size() <= limit_kb * 1024) return base::Ok();
  return base::Fail(base::Invalid(field), fmt::format("El campo «{}» supera el tamaño máximo de {} KB.", label, limit_kb));
}

}  // namespace tolvia::domain::vo
