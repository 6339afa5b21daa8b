#pragma once
// The channel port in memory (channel "email" unless told another): records
// each message it takes and the token each single send's context carried. It
// can be told to refuse the messages to one address, to lose the answer of the
// messages to some addresses, to throw, to hold each message until the caller's
// context ends, or to hand each message it takes on to another sender (the
// queue's). Made with `takes_groups`, it takes messages only in
// groups (SendEach), records each group's size and can run a hook after a group
// was taken; it then refuses single sends.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/application/ports/request_context.hpp"
#include "internal/application/ports/sender.hpp"
#include "internal/base/error.hpp"

namespace tolvia::testsupport::fake {

class Sender final : public application::ports::Sender {
 public:
  struct Mail {
    std::string to, subject, body;
  };

  explicit Sender(bool takes_groups = false) : takes_groups_(takes_groups) {}

  std::string Channel() const override { return channel; }
  base::Status Send(const base::Context& ctx, const application::ports::RecipientData& to,
                    const application::ports::Content& c) override {
    if (takes_groups_) return base::Fail("sent one by one");
    {
      const std::string* token = application::ports::TokenFrom(ctx);
      std::lock_guard lock(mu);
      tokens.push_back(token ? *token : "");
    }
    if (throw_for == to.email) throw std::runtime_error("boom");
    if (slow.load()) {
      {
        std::lock_guard lock(mu);
        held_ = ctx;
      }
      started.fetch_add(1);
      if (auto err = ctx.Wait(hold_for)) return base::Fail(base::Wrap(err, "sqs: send message"));
    }
    return Take(ctx, to, c);
  }
  std::vector<base::Status> SendEach(const base::Context& ctx,
                                     const std::vector<application::ports::SendBatchEntry>& entries) override {
    if (!takes_groups_) return application::ports::Sender::SendEach(ctx, entries);
    std::vector<base::Status> out;
    for (const auto& e : entries) out.push_back(Take(ctx, e.recipient, e.content));
    {
      std::lock_guard lock(mu);
      groups.push_back(entries.size());
    }
    if (after_group) after_group();
    return out;
  }

  // True once the context of the last held send has ended.
  bool HeldContextEnded() {
    std::lock_guard lock(mu);
    return held_ && held_->Done();
  }

  std::string channel = "email";  // the channel it is registered under
  std::mutex mu;  // guards mails, groups and tokens while sends run
  std::vector<Mail> mails;
  std::vector<std::size_t> groups;  // the size of each group taken
  std::vector<std::string> tokens;  // the token of each single send's context ("" without one)
  std::string refuse;               // messages to this address are refused
  std::set<std::string> lose;       // messages to these addresses are handed over, their answer lost
  std::string throw_for;            // a single send to this address throws
  std::atomic<bool> slow{false};    // each single send waits for the context's end (up to `hold_for`)
  std::chrono::seconds hold_for{10};
  std::atomic<int> started{0};      // single sends that began waiting
  // When set, a message taken goes on to this sender, whose answer is the
  // send's; it is recorded once that sender took it.
  std::shared_ptr<application::ports::Sender> forward_to;
  std::function<void()> after_group;

 private:
  base::Status Take(const base::Context& ctx, const application::ports::RecipientData& to,
                    const application::ports::Content& c) {
    if (!refuse.empty() && to.email == refuse) return base::Fail("queue refused the entry");
    if (lose.contains(to.email)) {
      return base::Fail(base::Error::WithDetail("sqs: send message batch: connection reset",
                                                std::make_shared<application::ports::DeliveryUnknown>()));
    }
    if (forward_to) {
      if (auto taken = forward_to->Send(ctx, to, c); !taken) return taken;
    }
    std::lock_guard lock(mu);
    mails.push_back({to.email, c.subject, c.body});
    return base::Ok();
  }

  bool takes_groups_;
  std::optional<base::Context> held_;
};

}  // namespace tolvia::testsupport::fake
