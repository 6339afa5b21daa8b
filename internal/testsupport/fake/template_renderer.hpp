#pragma once
// The renderer port in memory: fills the body with a given function (the one
// that fills subjects, say); a body with "FAIL" in it fails to render.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "internal/application/ports/template_renderer.hpp"

namespace tolvia::testsupport::fake {

class TemplateRenderer final : public application::ports::TemplateRenderer {
 public:
  using Fill = std::function<std::string(const std::string& text, const std::map<std::string, std::string>& values)>;

  explicit TemplateRenderer(Fill fill) : fill_(std::move(fill)) {}

  base::Result<application::ports::Content> Render(const base::Context&, std::string_view text,
                                                   const std::map<std::string, std::string>& values) override {
    if (text.find("FAIL") != std::string_view::npos) return base::Fail("render communication: broken");
    application::ports::Content c;
    c.body = fill_(std::string(text), values);
    c.content_type = "text/html";
    return c;
  }

 private:
  Fill fill_;
};

}  // namespace tolvia::testsupport::fake
