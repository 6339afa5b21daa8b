#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/ports/template_renderer.hpp"

namespace tolvia::application::ports {

// Out-of-line destructors anchor each port's virtual table here.
Sender::~Sender() = default;
TemplateRenderer::~TemplateRenderer() = default;
EmailSender::~EmailSender() = default;

}  // namespace tolvia::application::ports
