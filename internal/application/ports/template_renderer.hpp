#pragma once
// The rendering port: a template text with placeholders into a Content.

#include <map>
#include <string>
#include <string_view>

#include "internal/application/ports/sender.hpp"
#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::ports {

class TemplateRenderer {
 public:
  virtual ~TemplateRenderer();
  // (template text, placeholder -> value) -> the rendered Content, or the error.
  virtual base::Result<Content> Render(const base::Context& ctx, std::string_view template_text,
                                       const std::map<std::string, std::string>& values) = 0;
};

}  // namespace tolvia::application::ports
