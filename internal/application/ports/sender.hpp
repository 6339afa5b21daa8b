#pragma once
// The channel port: sending a rendered message to one recipient by channel
// ("email"), with the records it carries.

#include <any>
#include <map>
#include <string>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"

namespace tolvia::application::ports {

struct RecipientData {
  std::string email;  // the address to write to
  std::string phone;  // may be empty
};

// A rendered message.
struct Content {
  std::string subject;
  std::string body;
  std::string content_type;                 // "text/html" from the renderer
  std::map<std::string, std::any> metadata;  // may be empty
};

// One message of a batch.
struct SendBatchEntry {
  RecipientData recipient;
  Content content;
};

class Sender {
 public:
  virtual ~Sender();
  // The channel's name ("email" for the queue sender).
  virtual std::string Channel() const = 0;
  virtual base::Status Send(const base::Context& ctx, const RecipientData& recipient,
                            const Content& content) = 0;
};

}  // namespace tolvia::application::ports
