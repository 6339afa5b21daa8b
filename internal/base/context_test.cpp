/*
 * Exercises contexts and the channel that waits on them, partly with real threads and short
 * sleeps. The context tests cover how an end spreads down the chain, how deadlines are inherited
 * and how values are found. The channel tests cover capacity, closing, draining and concurrent
 * senders. Errors are mostly compared with Is, because an equal text alone does not make two
 * errors the same.
 */
#include "internal/base/context.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "internal/base/channel.hpp"

namespace tolvia::base {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  Context bg = Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Deadline().has_value());
  EXPECT_FALSE(bg.Wait(1ms));
}

TEST(Context, CancelPropagatesToDescendantsNotParents) {
  auto [parent, cancel_parent] = WithCancel(Background());
  // The value context in between shares the parent's state, so the child registers directly with
  // the parent. Cancelling the child then reaches the grandchild but not the parent.
  auto [child, cancel_child] = WithCancel(WithValue(parent, "k", std::string("v")));
  auto [grandchild, cancel_grand] = WithTimeout(child, 1h);
  cancel_child();
  EXPECT_TRUE(Is(child.Err(), ErrCanceled()));
  EXPECT_TRUE(Is(grandchild.Err(), ErrCanceled()));
  EXPECT_FALSE(parent.Done());
  EXPECT_EQ(child.Err().Text(), "context canceled");
  cancel_parent();
  cancel_grand();
}

TEST(Context, ChildOfCancelledParentStartsCancelled) {
  auto [parent, cancel] = WithCancel(Background());
  cancel();
  auto [child, cancel_child] = WithCancel(parent);
  EXPECT_TRUE(Is(child.Err(), ErrCanceled()));
  cancel_child();
}

TEST(Context, DeadlineExpiresAndIsInheritedAsTheEarliest) {
  auto [short_ctx, c1] = WithTimeout(Background(), 30ms);
  auto [long_child, c2] = WithTimeout(short_ctx, 1h);
  ASSERT_TRUE(long_child.Deadline().has_value());
  // The two are exactly equal because the child copies the parent's time point instead of
  // computing its own.
  EXPECT_EQ(*long_child.Deadline(), *short_ctx.Deadline());
  // Not done while the deadline is ahead: read before the clock, so that a busy
  // machine that passes the deadline meanwhile cannot fake a fault.
  const bool done_early = long_child.Done();
  if (Context::Clock::now() < *long_child.Deadline()) EXPECT_FALSE(done_early);
  auto [hour, c3] = WithTimeout(Background(), 1h);
  EXPECT_FALSE(hour.Done());
  c3();
  // The wait is cut to the inherited 30 ms deadline, so it returns long before the hour asked for.
  Error e = long_child.Wait(1h);
  EXPECT_TRUE(Is(e, ErrDeadlineExceeded()));
  EXPECT_EQ(short_ctx.Err().Text(), "context deadline exceeded");
  c1();
  c2();
}

TEST(Context, ContextEndedLooksThroughWrapping) {
  EXPECT_TRUE(ContextEnded(ErrCanceled()));
  EXPECT_TRUE(ContextEnded(Wrap(Wrap(ErrDeadlineExceeded(), "put failed"), "payment create failed")));
  EXPECT_FALSE(ContextEnded(Wrap(Error::New(Unavailable(), "context canceled"), "put failed")))
      << "decided by identity, never by text";
  EXPECT_FALSE(ContextEnded(Error()));
}

TEST(Context, WaitWakesOnCancelFromAnotherThread) {
  auto [ctx, cancel] = WithCancel(Background());
  std::thread t([c = cancel] {
    std::this_thread::sleep_for(20ms);
    c();
  });
  // A wait that ends at all has been woken by the cancel.
  Error e = ctx.Wait(24h);
  t.join();
  EXPECT_TRUE(Is(e, ErrCanceled()));
}

TEST(Context, ValuesAreFoundAlongTheChainNearestFirst) {
  Context c = WithValue(Background(), "tenant_id", std::string("t1"));
  c = WithValue(c, "role", 7);
  // This adds a second entry instead of replacing "t1"; the lookup starts at the newest node and
  // stops at "t2".
  c = WithValue(c, "tenant_id", std::string("t2"));
  auto [cancellable, cancel] = WithCancel(c);
  EXPECT_EQ(cancellable.StringValue("tenant_id"), "t2");
  ASSERT_NE(cancellable.Value<int>("role"), nullptr);
  EXPECT_EQ(*cancellable.Value<int>("role"), 7);
  EXPECT_EQ(cancellable.Value<std::string>("role"), nullptr);  // wrong type
  EXPECT_EQ(cancellable.StringValue("missing"), "");
  cancel();
}

TEST(Channel, BoundedTrySendCloseAndDrain) {
  Channel<int> ch(2);
  EXPECT_TRUE(ch.TrySend(1));
  EXPECT_TRUE(ch.TrySend(2));
  EXPECT_FALSE(ch.TrySend(3));  // full: dropped
  ch.Close();
  EXPECT_FALSE(ch.TrySend(4));
  // Values queued before Close still come out in order; nullopt appears only when the queue is
  // empty as well.
  EXPECT_EQ(ch.Receive(), 1);
  EXPECT_EQ(ch.Receive(), 2);
  EXPECT_EQ(ch.Receive(), std::nullopt);
  EXPECT_TRUE(Is(ch.Send(Background(), 5).error(), ErrChannelClosed()));
}

TEST(Channel, SendWaitsForRoomAndHonoursTheContext) {
  Channel<int> ch(1);
  ASSERT_TRUE(ch.TrySend(1));
  auto [ctx, cancel] = WithTimeout(Background(), 30ms);
  // The channel is full and nobody receives, so Send rechecks about every 20 ms until the deadline
  // has passed. The value 2 is never queued, which is why 1 and then 3 come out below.
  auto st = ch.Send(ctx, 2);
  ASSERT_FALSE(st);
  EXPECT_TRUE(Is(st.error(), ErrDeadlineExceeded()));
  cancel();

  std::thread consumer([&] {
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ch.Receive(), 1);
  });
  EXPECT_TRUE(ch.Send(Background(), 3));
  consumer.join();
  EXPECT_EQ(ch.TryReceive(), 3);
}

TEST(Channel, ManyProducersOneConsumerLoseNothing) {
  // With room for 8 and 1000 values to send, producers have to wait for the consumer whenever the
  // queue is full.
  Channel<int> ch(8);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      // Producer p sends p * 1000 to p * 1000 + 249, so the ranges do not overlap: producer 3 ends
      // at 3249. The expected sum is 1,500,000 + 124,500 = 1,624,500.
      for (int i = 0; i < 250; ++i) ASSERT_TRUE(ch.Send(Background(), p * 1000 + i));
    });
  }
  long long sum = 0;
  int count = 0;
  // Close must follow the last Send, or a producer would get ErrChannelClosed. Joining happens on
  // its own thread because this one has to drain the queue; otherwise the producers would block on
  // a full channel and never finish.
  std::thread closer([&] {
    for (auto& t : producers) t.join();
    ch.Close();
  });
  // The loop tests whether a value is present, not the value itself, so the 0 sent by producer 0
  // does not end it.
  while (auto v = ch.Receive()) {
    sum += *v;
    ++count;
  }
  closer.join();
  EXPECT_EQ(count, 1000);
  long long expected = 0;
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < 250; ++i) expected += p * 1000 + i;
  EXPECT_EQ(sum, expected);
}

}  // namespace
}  // namespace tolvia::base
