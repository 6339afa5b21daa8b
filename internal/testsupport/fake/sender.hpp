#pragma once
// The channel port in memory ("email"): records each message it takes. It can
// be told to refuse the messages to one address, to lose the answer of the
// messages to some addresses, to throw, or to hold each message until the
// caller's context ends. Made with `takes_groups`, it takes messages only in
// groups (SendEach), records each group's size and can run a hook after a group
// was taken; it then refuses single sends.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/application/ports/sender.hpp"
#include "internal/base/error.hpp"

namespace tolvia::testsupport::fake {

class Sender final : public application::ports::Sender {
 public:
  struct Mail {
    std::string to, subject, body;
  };

  explicit Sender(bool takes_groups = false) : takes_groups_(takes_groups) {}

  std::string Channel() const override { return "email"; }
  base::Status Send(const base::Context& ctx, const application::ports::RecipientData& to,
                    const application::ports::Content& c) override {
    if (takes_groups_) return base::Fail("sent one by one");
    if (throw_for == to.email) throw std::runtime_error("boom");
    if (slow) {
      started.fetch_add(1);
      if (auto err = ctx.Wait(std::chrono::seconds(10))) return base::Fail(base::Wrap(err, "sqs: send message"));
    }
    return Take(to, c);
  }
  std::vector<base::Status> SendEach(const base::Context& ctx,
                                     const std::vector<application::ports::SendBatchEntry>& entries) override {
    if (!takes_groups_) return application::ports::Sender::SendEach(ctx, entries);
    std::vector<base::Status> out;
    for (const auto& e : entries) out.push_back(Take(e.recipient, e.content));
    {
      std::lock_guard lock(mu);
      groups.push_back(entries.size());
    }
    if (after_group) after_group();
    return out;
  }

  std::mutex mu;  // guards mails and groups while sends run
  std::vector<Mail> mails;
  std::vector<std::size_t> groups;  // the size of each group taken
  std::string refuse;               // messages to this address are refused
  std::set<std::string> lose;       // messages to these addresses are handed over, their answer lost
  std::string throw_for;            // a single send to this address throws
  bool slow = false;                // each single send waits for the context's end (up to 10 s)
  std::atomic<int> started{0};      // single sends that began waiting
  std::function<void()> after_group;

 private:
  base::Status Take(const application::ports::RecipientData& to, const application::ports::Content& c) {
    if (!refuse.empty() && to.email == refuse) return base::Fail("queue refused the entry");
    if (lose.contains(to.email)) {
      return base::Fail(base::Error::WithDetail("sqs: send message batch: connection reset",
                                                std::make_shared<application::ports::DeliveryUnknown>()));
    }
    std::lock_guard lock(mu);
    mails.push_back({to.email, c.subject, c.body});
    return base::Ok();
  }

  bool takes_groups_;
};

}  // namespace tolvia::testsupport::fake
