#pragma once
// Adds rel="noopener noreferrer" right after the href of every opening anchor
// tag that has a double-quoted, non-empty href: <a ...href="X"...> becomes
// <a ...href="X" rel="noopener noreferrer"...>. Other anchors stay as they are.

#include <string>
#include <string_view>

namespace tolvia::infrastructure::templates {

std::string EnforceLinkRel(std::string_view html);

}  // namespace tolvia::infrastructure::templates
