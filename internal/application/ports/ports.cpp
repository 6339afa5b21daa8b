/*
 * Supplies the one-by-one fallbacks for sending in batches, which a sender may override. Each loop
 * appends outcomes in input order, so position i of the result belongs to entry i.
 */
#include <exception>
#include <memory>

#include "internal/application/ports/email_sender.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/application/ports/template_renderer.hpp"

namespace tolvia::application::ports {

// Out-of-line destructors anchor each port's virtual table here.
Sender::~Sender() = default;
TemplateRenderer::~TemplateRenderer() = default;
EmailSender::~EmailSender() = default;

std::vector<base::Status> Sender::SendEach(const base::Context& ctx, const std::vector<SendBatchEntry>& entries) {
  std::vector<base::Status> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    // The first entry is tried even on an ended context; later ones are not. If the context ends
    // during the second of five sends, two outcomes come back, so compare sizes before indexing.
    if (!out.empty() && ctx.Done()) break;
    // A fault with one message is that message's outcome; the others go on.
    std::string fault;
    try {
      out.push_back(Send(ctx, e.recipient, e.content));
      continue;
    } catch (const std::exception& ex) {
      fault = ex.what();
    } catch (...) {
      fault = "unknown fault";
    }
    // Only a thrown fault gets the SendFault detail here; a failure that Send returns is kept
    // unchanged.
    out.push_back(base::Fail(base::Error::WithDetail("error interno: " + fault, std::make_shared<SendFault>())));
  }
  return out;
}

// Unlike SendEach, the loop does not test the context, so later receipts still reach SendReceipt
// after a deadline.
std::vector<base::Status> EmailSender::SendReceipts(const base::Context& ctx,
                                                    const std::vector<ReceiptMessage>& receipts) {
  std::vector<base::Status> out;
  out.reserve(receipts.size());
  for (const auto& r : receipts) out.push_back(SendReceipt(ctx, r.to, r.data));
  return out;
}

std::vector<base::Status> EmailSender::SendConsolidatedReceipts(
    const base::Context& ctx, const std::vector<ConsolidatedReceiptMessage>& receipts) {
  std::vector<base::Status> out;
  out.reserve(receipts.size());
  for (const auto& r : receipts) out.push_back(SendConsolidatedReceipt(ctx, r.to, r.data));
  return out;
}

}  // namespace tolvia::application::ports
