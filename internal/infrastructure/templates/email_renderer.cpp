/*
 * Runs a communication body through a chain in which each step takes the output of the one before.
 * Failures come back as a failed Result starting with "render communication", whether the
 * converter reported them or a standard exception was thrown.
 */
#include "internal/infrastructure/templates/email_renderer.hpp"

#include <exception>

#include "internal/infrastructure/templates/frame.hpp"
#include "internal/infrastructure/templates/link_rel.hpp"
#include "internal/infrastructure/templates/markdown.hpp"
#include "internal/infrastructure/templates/placeholders.hpp"

namespace tolvia::infrastructure::templates {

EmailRenderer::EmailRenderer() : sanitizer_(Sanitizer::UGCPolicy()) {
  sanitizer_.AllowAttrs("style", {"p", "span", "div", "td", "th", "table", "tr", "a", "img"});
  sanitizer_.AllowAttrs("href", {"a"});
  sanitizer_.AllowAttrs("src", {"img"});
  sanitizer_.AllowAttrs("alt", {"img"});
}

base::Result<std::string> EmailRenderer::RenderCommunication(
    std::string_view body, const std::map<std::string, std::string>& variables) const {
  try {
    // Values are escaped before they enter the text, so "*x*" becomes "\*x\*" and prints its
    // asterisks instead of turning into emphasis.
    std::string filled = Substitute(body, MarkdownPlaceholders(variables));
    auto html = MarkdownToHTML(filled);
    if (!html) return base::Fail(base::Wrap(html.error(), "render communication: markdown conversion"));
    std::string clean = sanitizer_.Sanitize(*html);
    // The frame goes on after sanitising, so its own document tags and styles never pass through
    // the allow-list.
    return WrapEmailHTML(EnforceLinkRel(clean));
  } catch (const std::exception& e) {
    return base::Fail(std::string("render communication: ") + e.what());
  }
}

base::Result<application::ports::Content> EmailRenderer::Render(
    const base::Context& /*ctx*/, std::string_view template_text,
    const std::map<std::string, std::string>& values) {
  TOLVIA_TRY_ASSIGN(auto html, RenderCommunication(template_text, values));
  application::ports::Content content;
  content.body = std::move(html);
  content.content_type = "text/html";
  return content;
}

std::shared_ptr<EmailRenderer> NewEmailRenderer() { return std::make_shared<EmailRenderer>(); }

}  // namespace tolvia::infrastructure::templates
