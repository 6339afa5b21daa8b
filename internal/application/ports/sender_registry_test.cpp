/*
 * Checks the registry through fake senders that differ only in their channel name. One test covers
 * registration, replacement and listing, the other a lookup that misses.
 */
#include "internal/application/ports/sender_registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/testsupport/fake/sender.hpp"

namespace tolvia::application::ports {
namespace {

std::shared_ptr<testsupport::fake::Sender> OnChannel(const std::string& channel) {
  auto sender = std::make_shared<testsupport::fake::Sender>();
  sender->channel = channel;
  return sender;
}

TEST(SenderRegistryTest, RegisterAndGet) {
  auto registry = NewSenderRegistry();
  ASSERT_NE(registry, nullptr);
  EXPECT_TRUE(registry->AvailableChannels().empty());

  // Both carry the same name but are separate objects, so only the pointer comparison below can
  // tell which one the registry kept.
  const auto first = OnChannel("email");
  const auto second = OnChannel("email");
  registry->Register(first);
  registry->Register(OnChannel("sms"));
  registry->Register(second);
  registry->Register(nullptr);

  auto email = registry->Get("email");
  ASSERT_TRUE(email) << email.error().Text();
  EXPECT_EQ((*email)->Channel(), "email");
  EXPECT_EQ(email->get(), second.get());  // the later one replaces

  auto channels = registry->AvailableChannels();
  // The registry promises no order, so the names are sorted before comparing; two names from four
  // calls show that neither the replacement nor the null added an entry.
  std::sort(channels.begin(), channels.end());
  EXPECT_EQ(channels, (std::vector<std::string>{"email", "sms"}));
}

TEST(SenderRegistryTest, UnknownChannel) {
  auto registry = NewSenderRegistry();
  registry->Register(OnChannel("email"));
  // Names match exactly: "Email" misses although "email" is registered.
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
