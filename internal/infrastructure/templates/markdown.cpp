/*
 * Converts Markdown through the cmark library and turns a null result or a standard exception into
 * a failed Result.
 */
#include "internal/infrastructure/templates/markdown.hpp"

#include <cmark.h>

#include <cstdlib>
#include <exception>

namespace tolvia::infrastructure::templates {

base::Result<std::string> MarkdownToHTML(std::string_view markdown) {
  try {
    // CMARK_OPT_DEFAULT is the safe mode; CMARK_OPT_UNSAFE is never set.
    char* html = cmark_markdown_to_html(markdown.data(), markdown.size(),
                                        CMARK_OPT_DEFAULT | CMARK_OPT_VALIDATE_UTF8);
    if (html == nullptr) return base::Fail("cmark returned no output");
    // cmark hands over a malloc-allocated, null-terminated buffer, so it is copied first and then
    // released with free, not delete.
    std::string out(html);
    std::free(html);
    return out;
  } catch (const std::exception& e) {
    return base::Fail(e.what());
  }
}

}  // namespace tolvia::infrastructure::templates
