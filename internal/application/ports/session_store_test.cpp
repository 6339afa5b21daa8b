#include "internal/application/ports/session_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tolvia::application::ports {
namespace {

TEST(CognitoSessionStoreTest, ValuesAreKeptApartAndClearedTogether) {
  SessionStore store;
  EXPECT_EQ(store.GetToken(), "");
  store.SetToken("id-1");
  store.SetAccessToken("access-1");
  store.SetActiveTenant("tenant-1");
  EXPECT_EQ(store.GetToken(), "id-1");
  EXPECT_EQ(store.GetAccessToken(), "access-1");
  EXPECT_EQ(store.GetActiveTenant(), "tenant-1");
  store.SetActiveTenant("tenant-2");
  EXPECT_EQ(store.GetToken(), "id-1");
  EXPECT_EQ(store.GetActiveTenant(), "tenant-2");
  store.Clear();
  EXPECT_EQ(store.GetToken(), "");
  EXPECT_EQ(store.GetAccessToken(), "");
  EXPECT_EQ(store.GetActiveTenant(), "");
}

TEST(CognitoSessionStoreTest, ProcessStoreIsOneInstance) {
  EXPECT_EQ(ProcessSessionStore().get(), ProcessSessionStore().get());
}

// Readers racing writers only ever see values that were written whole.
TEST(CognitoSessionStoreTest, ConcurrentReadersSeeWholeValues) {
  SessionStore store;
  const std::string a(4096, 'a');
  const std::string b(4096, 'b');
  std::atomic<bool> torn{false};
  {
    std::vector<std::jthread> threads;
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) store.SetToken(i % 2 ? a : b);
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) store.Clear();
    });
    for (int r = 0; r < 3; ++r) {
      threads.emplace_back([&] {
        for (int i = 0; i < 2000; ++i) {
          const std::string t = store.GetToken();
          if (!t.empty() && t != a && t != b) torn = true;
        }
      });
    }
  }
  EXPECT_FALSE(torn.load());
}

}  // namespace
}  // namespace tolvia::application::ports
