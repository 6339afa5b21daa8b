#pragma once
// Markdown to HTML: plain CommonMark without extensions, in safe mode. Raw HTML
// in the source is written as the comment "<!-- raw HTML omitted -->"; link and
// image addresses with the schemes javascript:, vbscript:, file: or data:
// (except data: images of PNG, GIF, JPEG and WebP) are written empty; invalid
// UTF-8 is replaced by U+FFFD.

#include <string>
#include <string_view>

#include "internal/base/error.hpp"

namespace tolvia::infrastructure::templates {

base::Result<std::string> MarkdownToHTML(std::string_view markdown);

}  // namespace tolvia::infrastructure::templates
