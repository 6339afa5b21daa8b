#pragma once
// The channel port: sending a rendered message to one recipient by channel
// ("email"), with the records it carries.

#include <any>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.hpp"
#include "internal/base/error.hpp"
#include "internal/domain/repository/write_outcome.hpp"

namespace tolvia::application::ports {

// The channel the program sends on: e-mail, through the queue.
inline constexpr std::string_view kEmailChannel = "email";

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

// The detail of a message's outcome when sending it faulted (an exception
// inside the channel) rather than being refused: its text is "error interno:
// <what>".
struct SendFault : base::ErrorDetail {};

// The mark of a message's outcome when the channel handed it over but lost
// the answer (the context ended, the connection broke or the service faulted
// after the request went out): the message may well have been taken, so it is
// no refusal, and nothing confirms it either. It is the one mark of every
// write whose outcome is unknown (domain/repository/write_outcome.hpp), so
// that FateOf reads a send's fate as it reads a store write's: kUnknown here,
// kNotStored for a message refused or never sent. Its caller counts it as
// unconfirmed, neither sent nor failed, and never hands it over again (the
// owner could get it twice).
using DeliveryUnknown = domain::repository::OutcomeUnknownDetail;

class Sender {
 public:
  virtual ~Sender();
  // The channel's name (kEmailChannel for the queue sender).
  virtual std::string Channel() const = 0;
  virtual base::Status Send(const base::Context& ctx, const RecipientData& recipient,
                            const Content& content) = 0;
  // Many messages, each exactly as Send sends it; one outcome per message
  // handed over, in order (a refused message does not stop the others; one
  // whose answer was lost carries DeliveryUnknown). Once
  // the context has ended nothing more is handed over: the answer is then
  // shorter than the list, and the messages beyond it were not sent. One Send
  // after the other unless the channel hands them over together.
  virtual std::vector<base::Status> SendEach(const base::Context& ctx,
                                             const std::vector<SendBatchEntry>& entries);
};

}  // namespace tolvia::application::ports
