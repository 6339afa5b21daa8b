#include "internal/application/ports/sender_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvia::application::ports {
namespace {

// A sender that only reports its channel and a name to tell instances apart.
class NamedSender : public Sender {
 public:
  NamedSender(std::string channel, std::string name)
      : channel_(std::move(channel)), name_(std::move(name)) {}
  std::string Channel() const override { return channel_; }
  base::Status Send(const base::Context&, const RecipientData&, const Content&) override {
    return base::Ok();
  }
  const std::string& name() const { return name_; }

 private:
  std::string channel_;
  std::string name_;
};

TEST(SenderRegistryTest, RegisterAndGet) {
  auto registry = NewSenderRegistry();
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->AvailableChannels().empty());

  registry->Register(std::make_shared<NamedSender>("email", "first"));
  registry->Register(std::make_shared<NamedSender>("sms", "texts"));
  registry->Register(std::make_shared<NamedSender>("email", "second"));
  registry->Register(nullptr);

  auto email = registry->Get("email");
  ASSERT_TRUE(email) << email.error().Text();
  EXPECT_EQ((*email)->Channel(), "email");
  EXPECT_EQ(static_cast<NamedSender&>(**email).name(), "second");  // the later one replaces

  auto channels = registry->AvailableChannels();
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<std::string>{"email", "sms"}));
}

TEST(SenderRegistryTest, UnknownChannel) {
  auto registry = NewSenderRegistry();
  registry->Register(std::make_shared<NamedSender>("email", "x"));
  for (const std::string channel : {"whatsapp", "", "Email"}) {
    SCOPED_TRACE(channel);
    auto got = registry->Get(channel);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Text(), "no sender registered for channel: " + channel);
    EXPECT_TRUE(base::Is(got.error(), ErrNoSenderRegistered()));
  }
}

}  // namespace
}  // namespace tolvia::application::ports
