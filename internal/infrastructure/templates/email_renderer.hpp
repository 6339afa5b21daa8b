#pragma once
// EmailRenderer turns a communication body written in Markdown, with
// placeholders such as {{name}}, into a complete e-mail: values escaped into
// the text as literal Markdown, CommonMark in safe mode, the allow-list sanitiser, rel on
// every link, and the standard frame. It holds no mutable state after
// construction and serves any number of batch workers at once.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "internal/application/ports/template_renderer.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/infrastructure/templates/sanitizer.hpp"

namespace tolvia::infrastructure::templates {

class EmailRenderer : public application::ports::TemplateRenderer {
 public:
  EmailRenderer();

  // The TemplateRenderer operation: a Content with an empty subject (the
  // caller sets it), the document of RenderCommunication as body, content type
  // "text/html" and no metadata. The context is not used.
  base::Result<application::ports::Content> Render(
      const base::Context& ctx, std::string_view template_text,
      const std::map<std::string, std::string>& values) override;

  // The complete HTML document, or "render communication: markdown
  // conversion: ..." when the converter fails.
  base::Result<std::string> RenderCommunication(
      std::string_view body, const std::map<std::string, std::string>& variables) const;

 private:
  Sanitizer sanitizer_;
};

std::shared_ptr<EmailRenderer> NewEmailRenderer();

}  // namespace tolvia::infrastructure::templates
