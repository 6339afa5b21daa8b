#include "internal/application/ports/session_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "internal/application/ports/job_owner.hpp"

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

// A token whose session ended is remembered with how it ended: replaced when a new
// sign-in cleared the store, signed out by a sign-out; a token never held is not.
TEST(CognitoSessionStoreTest, EndedTokensKeepHowTheyEnded) {
  SessionStore store;
  store.SetToken("first");
  store.Clear();
  store.SetToken("second");
  store.SignOut();
  store.SetToken("third");
  EXPECT_EQ(store.EndOf("first"), TokenEnd::kReplaced);
  EXPECT_EQ(store.EndOf("second"), TokenEnd::kSignedOut);
  EXPECT_EQ(store.EndOf("third"), TokenEnd::kNone);
  EXPECT_EQ(store.EndOf("never-held"), TokenEnd::kNone);
  EXPECT_TRUE(store.IsSignedOut("first"));
  EXPECT_TRUE(store.IsSignedOut("second"));
  EXPECT_FALSE(store.IsSignedOut("third"));
  EXPECT_EQ(store.GetToken(), "third");
  // Clearing an empty store remembers nothing.
  store.SignOut();
  store.Clear();
  EXPECT_EQ(store.EndOf(""), TokenEnd::kNone);
}

// A sign-in that succeeds replaces the whole session at once: the earlier
// token is remembered as replaced and the number moves on; signing the same
// token in again ends nothing.
TEST(CognitoSessionStoreTest, ASignInReplacesTheWholeSessionAtOnce) {
  SessionStore store;
  store.SignIn("tab-a", "access-a", "tenant-a");
  const auto first = store.Number();
  store.SignIn("tab-b", "access-b", "tenant-b");
  EXPECT_EQ(store.GetToken(), "tab-b");
  EXPECT_EQ(store.GetAccessToken(), "access-b");
  EXPECT_EQ(store.GetActiveTenant(), "tenant-b");
  EXPECT_EQ(store.EndOf("tab-a"), TokenEnd::kReplaced);
  EXPECT_NE(store.Number(), first);
  const auto second = store.Number();
  store.SignIn("tab-b", "access-b2", "tenant-b");
  EXPECT_EQ(store.Number(), second);
  EXPECT_EQ(store.EndOf("tab-b"), TokenEnd::kNone);
  EXPECT_EQ(store.GetAccessToken(), "access-b2");
}

TEST(CognitoSessionStoreTest, SessionEndedKeepsTextCodeAndIdentity) {
  const base::Error fixed = base::Error::New(base::Unauthenticated(), "unauthenticated");
  const base::Error ended = SessionEnded(fixed, session_end::kExpired);
  EXPECT_EQ(ended.Text(), "unauthenticated");
  EXPECT_EQ(ended.Code(), base::ErrorCode::kUnauthenticated);
  EXPECT_EQ(ended.Reason(), "expired");
  EXPECT_EQ(ended.Field(), "") << "the reason is no request field";
  EXPECT_TRUE(base::Is(ended, fixed));
}

TEST(CognitoSessionStoreTest, ProcessStoreIsOneInstance) {
  EXPECT_EQ(ProcessSessionStore().get(), ProcessSessionStore().get());
}

// Every new sign-in has a number of its own, and the number outlives nothing:
// a sign-out, a cleared store and a new token each change it; a switch of
// community and the same token set again do not. A mark taken of one sign-in is
// current only while that sign-in is held.
TEST(CognitoSessionStoreTest, EachSignInHasANumberOfItsOwn) {
  auto store = std::make_shared<SessionStore>();
  store->SetToken("ID-A");
  const SessionMark a(store, store->Number());
  EXPECT_EQ(store->GetHeld().id_token, "ID-A");
  EXPECT_EQ(store->GetHeld().number, store->Number());
  store->SetActiveTenant("t2");
  store->SetToken("ID-A");
  EXPECT_TRUE(a.Current()) << "a switch of community keeps the sign-in";

  std::set<std::uint64_t> seen{store->Number()};
  struct Step {
    const char* name;
    std::function<void()> apply;
  };
  const Step steps[] = {
      {"sign-out", [&] { store->SignOut(); }},
      {"the next sign-in", [&] { store->SetToken("ID-B"); }},
      {"a cleared store", [&] { store->Clear(); }},
      {"the first person again", [&] { store->SetToken("ID-A"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.apply();
    EXPECT_TRUE(seen.insert(store->Number()).second) << "a number never comes back";
    EXPECT_FALSE(a.Current());
  }
  EXPECT_TRUE(SessionMark().Current()) << "no store: nothing to end";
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
