#pragma once
// HTML escaping for values placed into e-mail markup (the one escaper of base).

#include "internal/base/text.hpp"

namespace tolvia::infrastructure::templates {

using base::AppendEscapedHTML;
using base::EscapeHTML;

}  // namespace tolvia::infrastructure::templates
