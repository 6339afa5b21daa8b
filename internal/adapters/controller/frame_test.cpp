/*
 * Checks how a controller call travels from the shell to its handler and back: the frame picks a
 * parent context, sets a deadline, passes the access wrapper, decodes the request and then runs
 * the body. Most handlers here are small lambdas that copy what they saw, such as a context, a
 * flag or an address, into locals of the test, which are compared once the call is back. Later
 * tests follow background work, where the handler takes over the deadline's release, a forwarder
 * drains a queue into shell events, and a registry maps task IDs to owners and cancel functions.
 * The last tests cover how a refusal's field, text and code are put in the request's terms before
 * it crosses the bridge.
 */
#include "internal/adapters/controller/frame.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "internal/adapters/controller/refusal.hpp"
#include "internal/adapters/controller/steps.hpp"
#include "internal/adapters/dto/communication_dto.hpp"
#include "internal/adapters/dto/settlement_dto.hpp"
#include "internal/adapters/dto/tenant_dto.hpp"
#include "internal/application/ports/session_store.hpp"
#include "internal/domain/entity/staff.hpp"
#include "internal/domain/repository/key_limits.hpp"
#include "internal/domain/repository/write_outcome.hpp"
#include "internal/shell/host.hpp"
#include "internal/infrastructure/cognito/context_keys.hpp"
#include "internal/shell/runtime.hpp"
#include "internal/testsupport/fake/member_wrapper.hpp"
#include "internal/testsupport/fake/runtime.hpp"

namespace tolvia::adapters::controller {
namespace {

namespace cognito = infrastructure::cognito;
using base::Json;

// The identity layer's access wrapper: admits with the community "tenant-1"
// alone, or refuses as a wrapper that could not verify the caller's token.
std::shared_ptr<testsupport::fake::MemberWrapper> Wrapper() {
  // Setting `refusal` here does not refuse anything by itself: calls are admitted until a test
  // also sets `refuse` to true, and this is then the error they get.
  auto w = testsupport::fake::AdmitInto("tenant-1");
  w->refusal = cognito::ErrUnauthenticated();
  return w;
}

// Stands in for a controller's request record. The member initialisers matter, because a key that
// is absent or null leaves its member as it was built: 0, false, or an empty string or list.
struct PaymentRequest {
  std::string house_id;
  long long amount = 0;
  bool notify = false;
  std::vector<std::string> months;
};

// The JSON decoder finds this by argument-dependent lookup, so it must stay in the namespace of
// PaymentRequest. A key not read here, such as "token", is ignored, which lets a request carry
// more than its record names.
void from_json(const Json& j, PaymentRequest& r) {
  ReadField(j, "houseId", r.house_id);
  ReadField(j, "amount", r.amount);
  ReadField(j, "notify", r.notify);
  ReadField(j, "months", r.months);
}

// GoogleTest builds a new fixture for each test, so a test may set the wrapper to refuse or empty
// its tenant without changing what the next test sees.
class FrameTest : public ::testing::Test {
 protected:
  std::shared_ptr<testsupport::fake::MemberWrapper> wrapper_ = Wrapper();
  // Starts with no shell context, so calls run on the background context until a test calls
  // SetShellContext.
  ShellContextHolder holder_;
};

// Runs one call per deadline constant and looks at the context twice: its deadline must fit the
// time of the call, and it must be cancelled by the time RunCall is back.
TEST_F(FrameTest, EachMethodGetsItsDeadlineReleasedWhenTheCallReturns) {
  struct Case {
    std::string name;
    std::optional<Duration> deadline;
  };
  const std::vector<Case> cases = {{"30 s", kDefaultDeadline},
                                   {"60 s", kLongDeadline},
                                   {"120 s", kSettlementDeadline},
                                   {"none", kNoDeadline}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Copied out of the handler because the release happens after the handler returns, so its
    // effect can be seen from out here alone.
    base::Context call_ctx;
    // The frame reads the clock somewhere between `before` and `after`, so the deadline is checked
    // against a range. If the call starts at 0 ms and is back at 5 ms, a 30 s deadline must lie
    // between 30.000 s and 30.005 s.
    const auto before = base::Context::Clock::now();
    auto r = RunCall(holder_, c.deadline, wrapper_,
                 [&](const base::Context& ctx, const std::string&) -> base::Result<Json> {
                   call_ctx = ctx;
                   return Success();
                 },
                 "{}");
    const auto after = base::Context::Clock::now();
    ASSERT_TRUE(r);
    if (c.deadline) {
      ASSERT_TRUE(wrapper_->seen_deadline.has_value());  // the wrapper already runs under it
      EXPECT_GE(*call_ctx.Deadline(), before + *c.deadline);
      EXPECT_LE(*call_ctx.Deadline(), after + *c.deadline);
      EXPECT_TRUE(base::Is(call_ctx.Err(), base::ErrCanceled()));  // released on return
    } else {
      // With no deadline asked for, the frame has nothing of its own to release, so the context
      // must still be live after the return.
      EXPECT_FALSE(call_ctx.Deadline().has_value());
      EXPECT_FALSE(call_ctx.Done());  // the parent unchanged
    }
  }
}

TEST_F(FrameTest, ParentIsBackgroundBeforeTheStartHookAndTheShellContextAfter) {
  // Builds a handler that writes the marker it finds in its context to the given string, so the
  // same probe serves the call before the start hook and the one after it.
  auto probe = [](std::string* marker) {
    return [marker](const base::Context& ctx, const std::string&) -> base::Result<Json> {
      *marker = ctx.StringValue("shell-marker");
      return Success();
    };
  };
  // Starts as "unset" rather than empty: reading a marker that is not there gives "", so finding
  // "" afterwards proves both that the handler ran and that its parent carried no marker.
  std::string before_marker = "unset";
  ASSERT_TRUE(RunCall(holder_, kDefaultDeadline, wrapper_, probe(&before_marker), "{}"));
  EXPECT_EQ(before_marker, "");
  EXPECT_FALSE(holder_.ShellContext().has_value());

  // The marker is laid over a cancellable context, so this one shell context serves both the
  // lookup of a value and, through end_shell, the passing on of a cancellation.
  auto [shell_live, end_shell] = base::WithCancel(base::Background());
  holder_.SetShellContext(base::WithValue(shell_live, "shell-marker", std::string("shell")));
  std::string after_marker;
  ASSERT_TRUE(RunCall(holder_, kDefaultDeadline, wrapper_, probe(&after_marker), "{}"));
  EXPECT_EQ(after_marker, "shell");

  // The shell context's end reaches a call that runs on it.
  end_shell();
  base::Error seen;
  // Only what the handler saw matters here, not the call's answer.
  (void)RunCall(holder_, kNoDeadline, wrapper_,
      [&](const base::Context& ctx, const std::string&) -> base::Result<Json> {
        // The error is read while the handler runs, and the call has no deadline. A cancellation
        // seen here therefore comes from the shell context, not from the frame's release at the
        // end of a call.
        seen = ctx.Err();
        return Success();
      },
      "{}");
  EXPECT_TRUE(base::Is(seen, base::ErrCanceled()));
}

TEST_F(FrameTest, CommandsAnswerExactlySuccessTrue) {
  auto r = RunCall(holder_, kDefaultDeadline, wrapper_,
               [](const base::Context&, const std::string&) -> base::Result<Json> { return Success(); }, "{}");
  ASSERT_TRUE(r);
  // Compares the serialised text, so an additional key or another type for the value would fail as
  // well.
  EXPECT_EQ(r->dump(), R"({"success":true})");
}

// One flag is shared by three calls. It must still be false after the refusal and the null
// wrapper, and the unguarded call at the end shows that the same handler does set it when it is
// reached.
TEST_F(FrameTest, WrapperRefusalAndMissingWrapperKeepTheHandlerFromRunning) {
  bool ran = false;
  auto handler = [&](const base::Context&, const std::string&) -> base::Result<Json> {
    ran = true;
    return Success();
  };
  wrapper_->refuse = true;
  auto refused = RunCall(holder_, kDefaultDeadline, wrapper_, handler, "{}");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(base::Is(refused.error(), cognito::ErrUnauthenticated()));
  // A null wrapper must end in an error and not in an open call: a controller that was wired
  // without one refuses its callers.
  auto unwired = RunCall(holder_, kDefaultDeadline, nullptr, handler, "{}");
  ASSERT_FALSE(unwired);
  EXPECT_EQ(unwired.error().Text(), "access wrapper not configured");
  EXPECT_FALSE(ran);
  // RunUnguardedCall takes no wrapper, so the handler is reached although wrapper_ is still set to
  // refuse.
  auto open = RunUnguardedCall(holder_, kNoDeadline, handler, "null");
  EXPECT_TRUE(open);
  EXPECT_TRUE(ran);
}

TEST(DecodeTest, UnknownKeysAreIgnoredAndMissingKeysKeepZeroValues) {
  // "token" and "extra" are not read by from_json and must not disturb the rest, while "notify" is
  // absent and so keeps false.
  auto r = Decode<PaymentRequest>(
      R"({"token":"eyJ...","houseId":"A-1","amount":2500,"months":["2024-01","2024-02"],"extra":{"deep":[1,2]}})");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->house_id, "A-1");
  EXPECT_EQ(r->amount, 2500);
  EXPECT_FALSE(r->notify);
  EXPECT_EQ(r->months, (std::vector<std::string>{"2024-01", "2024-02"}));

  // An explicit null counts as an absent key, not as a value of the wrong type.
  auto nulls = Decode<PaymentRequest>(R"({"houseId":null,"amount":null})");
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->house_id, "");
  // A request that is null as a whole gives a record of defaults. This matters because a bound
  // method called with no argument receives exactly the text "null".
  auto null_request = Decode<PaymentRequest>("null");
  ASSERT_TRUE(null_request);
  EXPECT_EQ(null_request->amount, 0);
}

// Decodes each bad request twice, directly and inside a framed call, and expects the same text
// from both, so the frame neither wraps nor rewords a decoder error.
TEST(DecodeTest, DecoderErrorsPassThroughTheFrameUnchanged) {
  struct Case {
    std::string request;
    std::string text;  // empty: the JSON parser's own text for this request
  };
  // The numbers show where the line for a whole number runs. 1e2 is refused although its value is
  // 100, because the parser reads it as a floating-point number, shown as 100.0.
  // 18446744073709551615 fits an unsigned 64-bit integer but is above 9223372036854775807, the
  // largest a 64-bit signed `amount` can hold.
  const std::vector<Case> cases = {
      {"{not json", ""},
      {"", ""},
      {R"({"houseId":"A"} trailing)", ""},
      {R"([1,2])", "cannot decode request: expected an object, got array"},
      {R"("text")", "cannot decode request: expected an object, got string"},
      {R"({"amount":"2500"})", "cannot decode field \"amount\": expected whole number, got string"},
      {R"({"amount":25.5})", "cannot decode field \"amount\": expected whole number, got 25.5"},
      {R"({"amount":1e2})", "cannot decode field \"amount\": expected whole number, got 100.0"},
      {R"({"amount":18446744073709551615})",
       "cannot decode field \"amount\": expected whole number in range, got 18446744073709551615"},
      {R"({"houseId":12})", "cannot decode field \"houseId\": expected text, got 12"},
      {R"({"notify":"yes"})", "cannot decode field \"notify\": expected boolean, got string"},
      {R"({"months":["2024-01",7]})", ""},
  };
  ShellContextHolder holder;
  auto wrapper = Wrapper();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto direct = Decode<PaymentRequest>(c.request);
    ASSERT_FALSE(direct);
    if (c.text.empty()) {
      auto parsed = base::ParseJson(c.request);
      // The months case has an empty text too, but it is valid JSON, so there is no parser error
      // to compare with. Its message is checked after the loop instead.
      if (!parsed) {
        EXPECT_EQ(direct.error().Text(), parsed.error().Text());
      }
    } else {
      EXPECT_EQ(direct.error().Text(), c.text);
    }
    auto through = RunCall(holder, kDefaultDeadline, wrapper,
                       [](const base::Context&, const std::string& req) -> base::Result<Json> {
                         // The macro returns the decoder's error from the lambda, which is the way
                         // a real handler would hand it to the frame.
                         TOLVIA_TRY(Decode<PaymentRequest>(req));
                         return Success();
                       },
                       c.request);
    ASSERT_FALSE(through);
    EXPECT_EQ(through.error().Text(), direct.error().Text());
  }
  // A list element of the wrong type names its field.
  auto element = Decode<PaymentRequest>(R"({"months":["2024-01",7]})");
  ASSERT_FALSE(element);
  // rfind with a start position of 0 can match at the very beginning alone, so this is a test for
  // the prefix "months: "; what follows it is left open.
  EXPECT_EQ(element.error().Text().rfind("months: ", 0), 0u) << element.error().Text();
}

TEST(ContextValuesTest, CommunityIsForbiddenWithoutATenantText) {
  auto none = TenantID(base::Background());
  ASSERT_FALSE(none);
  EXPECT_TRUE(base::Is(none.error(), cognito::ErrForbidden()));
  EXPECT_EQ(none.error().Text(), "forbidden");

  // A value of another type under the tenant key must count as no community, and must not be
  // converted to the text "42".
  auto not_text = TenantID(base::WithValue(base::Background(), cognito::kTenantIDKey, 42));
  ASSERT_FALSE(not_text);
  EXPECT_TRUE(base::Is(not_text.error(), cognito::ErrForbidden()));

  auto ok = TenantID(base::WithValue(base::Background(), cognito::kTenantIDKey, std::string("t-9")));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, "t-9");
}

TEST(ContextValuesTest, CreatorIsTheMembershipsAddressOrEmpty) {
  EXPECT_EQ(CreatorEmail(base::Background()), "");
  auto staff = domain::entity::NewStaff("t-1", "Ana", " Ana@Example.com ", domain::entity::kStaffRoleAdmin);
  ASSERT_TRUE(staff) << staff.error().Text();
  // The lookup goes by the stored type, so the record has to be put in the context as a shared
  // pointer to const Staff, the type the reader asks for.
  auto record = std::make_shared<const domain::entity::Staff>(*staff);
  EXPECT_EQ(CreatorEmail(base::WithValue(base::Background(), cognito::kStaffKey, record)), "ana@example.com");
  // A value of another type under "staff" is no membership.
  EXPECT_EQ(CreatorEmail(base::WithValue(base::Background(), cognito::kStaffKey, std::string("x"))), "");
}

// Pins the order of the first steps by giving requests that could fail at several of them and
// checking which refusal wins. With no community in the context, a houseId of 12 must still answer
// with the decoder's error, and "self" with the check's.
TEST(FirstStepsTest, DecodeThenTheRequestsChecksThenWhoCallsThenTheBody) {
  // The house "self" stands for a request its own check refuses.
  auto check = [](const PaymentRequest& in) -> base::Status {
    if (in.house_id == "self") return base::Fail(base::Invalid("houseId"), "not on your own house");
    return base::Ok();
  };
  // Shared by both bodies. Each writes the record's house and what it learned of the caller, so
  // the text tells which body ran and with what.
  std::string ran;
  base::Handler in_community = InCommunity<PaymentRequest>(
      check, [&](const base::Context&, const PaymentRequest& in, const std::string& tenant) -> base::Result<Json> {
        ran = in.house_id + "@" + tenant;
        return Success();
      });
  // This form hands the body the staff record itself instead of the tenant's text, and here it has
  // no check between decoding and the membership.
  base::Handler as_caller = AsCaller<PaymentRequest>(
      [&](const base::Context&, const PaymentRequest& in, const domain::entity::Staff& caller) -> base::Result<Json> {
        ran = in.house_id + "@" + caller.Email();
        return Success();
      });
  auto staff = domain::entity::NewStaff("t-1", "Ana", "ana@example.com", domain::entity::kStaffRoleAdmin);
  ASSERT_TRUE(staff) << staff.error().Text();
  const base::Context nobody = base::Background();
  // Carries both values the steps look up, the tenant's text and the staff record, so one context
  // serves the community handler and the caller handler.
  const base::Context member =
      base::WithValue(base::WithValue(nobody, cognito::kTenantIDKey, std::string("t-1")), cognito::kStaffKey,
                      std::make_shared<const domain::entity::Staff>(*staff));
  struct Case {
    std::string name;
    const base::Handler* handler;
    const base::Context* ctx;
    std::string request;
    std::string error;  // empty: the body ran and answered
    std::string ran;
  };
  const std::vector<Case> cases = {
      {"the decoder's refusal comes first", &in_community, &nobody, R"({"houseId":12})",
       "cannot decode field \"houseId\": expected text, got 12", ""},
      {"then the request's own check", &in_community, &nobody, R"({"houseId":"self"})", "not on your own house", ""},
      {"then the community", &in_community, &nobody, R"({"houseId":"A"})", "forbidden", ""},
      {"then the body, with the record and the community", &in_community, &member, R"({"houseId":"A"})", "",
       "A@t-1"},
      {"a caller's record is decoded first", &as_caller, &nobody, R"({"houseId":12})",
       "cannot decode field \"houseId\": expected text, got 12", ""},
      {"then the membership", &as_caller, &nobody, R"({"houseId":"A"})", "forbidden", ""},
      {"then the body, with the caller", &as_caller, &member, R"({"houseId":"B"})", "", "B@ana@example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so an expected empty text means that the body was not reached, not
    // that an earlier case left nothing behind.
    ran.clear();
    auto got = (*c.handler)(*c.ctx, base::Request(c.request));
    EXPECT_EQ(ran, c.ran);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error().Text();
      EXPECT_EQ(*got, Success());
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Text(), c.error);
      // The text alone could come from any error, so the forbidden cases are also matched by
      // identity.
      if (c.error == "forbidden") EXPECT_TRUE(base::Is(got.error(), cognito::ErrForbidden()));
    }
  }

  // Without a record the request is not read; a body that takes the call's
  // deadline release makes a task handler that hands it over.
  base::Handler community_only = InCommunity([](const base::Context&, const std::string& tenant) -> base::Result<Json> {
    return Json{{"tenant", tenant}};
  });
  // The request is malformed JSON and the call still succeeds, which proves that this form does
  // not try to decode it.
  auto listed = community_only(member, base::Request("{not json"));
  ASSERT_TRUE(listed) << listed.error().Text();
  EXPECT_EQ((*listed)["tenant"], "t-1");
  EXPECT_EQ(community_only(nobody, base::Request("{}")).error().Text(), "forbidden");

  // The fourth parameter of the body is what selects this form: the result takes the release as an
  // argument of its own and cannot be stored as a plain Handler.
  TaskHandler task = InCommunity<PaymentRequest>(
      [](const base::Context&, const PaymentRequest&, const std::string&, DeadlineRelease& release)
          -> base::Result<Json> {
        // Take() hands over the release function and the second pair of parentheses calls it at
        // once, so `released` and Taken() can both be checked after the call.
        release.Take()();
        return Success();
      });
  bool released = false;
  DeadlineRelease release([&] { released = true; });
  ASSERT_TRUE(task(member, base::Request(R"({"houseId":"A"})"), release));
  EXPECT_TRUE(release.Taken());
  EXPECT_TRUE(released);
}

TEST_F(FrameTest, HandlerOnlyRunsWithTheWrappersContext) {
  // The whole road: wrapper adds the community, the handler reads it.
  std::string community;
  auto r = RunCall(holder_, kDefaultDeadline, wrapper_,
               [&](const base::Context& ctx, const std::string&) -> base::Result<Json> {
                 TOLVIA_TRY_ASSIGN(auto t, TenantID(ctx));
                 community = t;
                 return Success();
               },
               R"({"token":"x"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(community, "tenant-1");
  // An empty tenant makes the fake admit the caller without a usable community. The refusal then
  // comes from TenantID inside the handler, not from the wrapper.
  wrapper_->tenant = "";
  auto no_tenant = RunCall(holder_, kDefaultDeadline, wrapper_,
                       [&](const base::Context& ctx, const std::string&) -> base::Result<Json> {
                         TOLVIA_TRY(TenantID(ctx));
                         return Success();
                       },
                       "{}");
  ASSERT_FALSE(no_tenant);
  EXPECT_EQ(no_tenant.error().Text(), "forbidden");
}

// Ownership of the deadline is the point here. A handler that calls Take() must release it later
// itself; if it does not take it, the frame releases it on return, as it does for a plain call.
TEST_F(FrameTest, TaskCallsHandTheDeadlineToTheTask) {
  base::Context kept_ctx;
  base::CancelFunc kept_release;
  auto started = RunTaskCall(holder_, kSettlementDeadline, wrapper_,
                         [&](const base::Context& ctx, const std::string&, DeadlineRelease& release)
                             -> base::Result<Json> {
                           kept_ctx = ctx;
                           // From here on the test owns the release. The context would otherwise
                           // be cancelled as RunTaskCall returns, and the background work would
                           // stop right after it started.
                           kept_release = release.Take();
                           return Json{{"taskId", "STL-1"}};
                         },
                         "{}");
  ASSERT_TRUE(started);
  EXPECT_FALSE(kept_ctx.Done());  // still bounding the background work
  ASSERT_TRUE(kept_ctx.Deadline().has_value());
  // Calling the function that was taken ends the very context the handler saw, so the pair stays
  // connected after the call is over.
  kept_release();
  EXPECT_TRUE(base::Is(kept_ctx.Err(), base::ErrCanceled()));

  // The second handler fails without taking the release, as when a task could not be started.
  // Nobody else would end the context then, so the frame has to.
  base::Context refused_ctx;
  auto refused = RunTaskCall(holder_, kSettlementDeadline, wrapper_,
                         [&](const base::Context& ctx, const std::string&, DeadlineRelease&) -> base::Result<Json> {
                           refused_ctx = ctx;
                           return base::Fail("use case refused the task");
                         },
                         "{}");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused_ctx.Done());  // not taken: released when the call returned
}

TEST(TaskRegistryTest, CancelFunctionsRunOutsideTheLock) {
  auto registry = std::make_shared<TaskRegistry>();
  std::vector<std::string> cancelled;
  // Each cancel function reads the registry: under the lock this would deadlock.
  auto cancel_of = [&](std::string id) {
    return [&, id] {
      cancelled.push_back(id + "@" + std::to_string(registry->Size()));
    };
  };
  registry->Add("REP-1", JobOwner{}, cancel_of("REP-1"));
  registry->Add("REP-2", JobOwner{}, cancel_of("REP-2"));
  registry->Add("REP-3", JobOwner{}, cancel_of("REP-3"));
  // An entry leaves the registry before its cancel function runs, and so a second Cancel of the
  // same ID finds nothing and answers false.
  EXPECT_TRUE(registry->Cancel("REP-2", JobOwner{}));
  EXPECT_FALSE(registry->Cancel("REP-2", JobOwner{}));
  EXPECT_EQ(registry->Size(), 2u);
  registry->CancelAll();
  EXPECT_EQ(registry->Size(), 0u);
  // The number after each @ is the registry's size as that cancel function saw it. REP-2 was one
  // of three and already removed, so it saw 2; CancelAll empties the registry before it calls the
  // others, so REP-1 and REP-3 both saw 0.
  EXPECT_EQ(cancelled, (std::vector<std::string>{"REP-2@2", "REP-1@0", "REP-3@0"}));
  EXPECT_FALSE(registry->Remove("REP-1"));
}

TEST(ForwardTest, EmitsEveryItemThenCleansUp) {
  auto runtime = std::make_shared<testsupport::fake::Runtime>();
  ShellContextHolder holder;
  EmitOnShell(holder, "report:progress", 1);  // before the start hook: dropped
  holder.SetShellContext(shell::WithRuntime(base::Background(), runtime));

  auto registry = std::make_shared<TaskRegistry>();
  // Room for four, so the three sends below do not depend on how fast the forwarder drains the
  // queue.
  auto queue = std::make_shared<base::Channel<int>>(4);
  std::atomic<int> task_cancels{0}, releases{0};
  // The registry's entry and the forwarder's option count into the same variable. A final 1
  // therefore means that one of the two was called, and not both.
  registry->Add("REP-7", JobOwner{}, [&] { task_cancels++; });
  TaskGroup group;
  ForwardOptions<int> o;
  o.task_id = "REP-7";
  o.queue = queue;
  o.emit = [&holder](const int& pct) { EmitOnShell(holder, "report:progress", Json{{"pct", pct}}); };
  o.task_cancel = [&] { task_cancels++; };
  o.release = [&] { releases++; };
  o.registry = registry;
  Forward(group, std::move(o));
  for (int pct : {10, 50, 100}) ASSERT_TRUE(queue->Send(base::Background(), pct));
  // Closing the queue is what ends the forwarder: it emits what is still queued and then cleans
  // up. Without it, Wait() would have nothing to wait for but more items.
  queue->Close();
  // The counters, the events and the registry are settled once the group is done, so nothing is
  // read before this.
  group.Wait();

  const auto events = runtime->All();
  // Three and not four: the event sent before the shell context was set is lost, not kept for
  // later.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (std::pair<std::string, Json>{"report:progress", Json{{"pct", 10}}}));
  EXPECT_EQ(events[2].second, (Json{{"pct", 100}}));
  EXPECT_EQ(task_cancels.load(), 1);  // the forwarder's own call; the entry is removed, not called
  EXPECT_EQ(releases.load(), 1);
  EXPECT_EQ(registry->Size(), 0u);
}

// A throwing emit must not take the cleanup with it. Items after the fault are drained without
// being emitted, so the producer can finish, and the task is cancelled, released and unregistered
// as after a normal end.
TEST(ForwardTest, AFaultIsLoggedAndTheTaskIsStillCleanedUp) {
  base::log::ScopedCapture capture;
  auto registry = std::make_shared<TaskRegistry>();
  auto queue = std::make_shared<base::Channel<int>>(1);
  auto [task_ctx, task_cancel] = base::WithCancel(base::Background());
  registry->Add("STL-3", JobOwner{}, task_cancel);
  std::atomic<int> releases{0}, emitted{0};
  TaskGroup group;
  ForwardOptions<int> o;
  o.task_id = "STL-3";
  o.queue = queue;
  // Counts before it throws, so the faulty item is included: item 1 makes 1, item 2 makes 2 and
  // throws, and items 3 to 6 must leave the count at 2.
  o.emit = [&](const int& n) {
    emitted++;
    if (n == 2) throw std::runtime_error("bad item");
  };
  o.task_cancel = task_cancel;
  o.release = [&] { releases++; };
  o.registry = registry;
  // The message and the key under which the task's ID is logged are chosen by the caller, so each
  // kind of job can be found in the log by its own words.
  o.fault_message = "settlement forwarder panic";
  o.id_key = "taskID";
  Forward(group, std::move(o));
  // The producer keeps sending into a queue of one: it must never block for good.
  auto producer = std::async(std::launch::async, [queue] {
    for (int n = 1; n <= 6; ++n) {
      // Leaves the loop if the queue no longer accepts items, so the producer comes to its end
      // whether the sends are taken or refused.
      if (!queue->Send(base::Background(), n)) break;
    }
    queue->Close();
  });
  ASSERT_EQ(producer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  group.Wait();

  EXPECT_EQ(emitted.load(), 2);  // no events after the fault
  EXPECT_TRUE(task_ctx.Done());
  EXPECT_EQ(releases.load(), 1);
  EXPECT_EQ(registry->Size(), 0u);
  auto logged = capture.sink().Find("settlement forwarder panic");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, base::log::Level::kError);
  // The text of the exception, what(), is logged under "panic", apart from the message, which
  // stays the same for every fault of this forwarder.
  EXPECT_EQ(logged[0].Get("panic"), "bad item");
  EXPECT_EQ(logged[0].Get("taskID"), "STL-3");
}

// A task answers to the staff member and community that started it; the sign-in
// does not matter (the same person may sign in again).
TEST(TaskRegistryTest, OnlyTheStarterCancels) {
  auto store = std::make_shared<application::ports::SessionStore>();
  // An owner is made of the community, the staff address and the sign-in, here the session store
  // with its current number. The cases below leave the sign-in empty, which shows that Cancel
  // compares the first two.
  const JobOwner starter{"t1", "ana@example.com", {store, store->Number()}};
  struct Case {
    const char* name;
    JobOwner caller;
    bool cancels;
  };
  // The refused cases change one part at a time, first the address and then the community, so
  // matching either alone is not enough. The last case shows that empty values do not match a task
  // that has an owner.
  const Case cases[] = {
      {"the starter", starter, true},
      {"the starter after signing in again", {"t1", "ana@example.com", {}}, true},
      {"another staff member of the community", {"t1", "beto@example.com", {}}, false},
      {"the starter's address in another community", {"t2", "ana@example.com", {}}, false},
      {"a caller with no community", {"", "", {}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new registry for each case, since a successful cancel removes the entry that the next case
    // needs.
    TaskRegistry registry;
    int cancelled = 0;
    registry.Add("STL-1", starter, [&] { ++cancelled; });
    EXPECT_EQ(registry.Cancel("STL-1", c.caller), c.cancels);
    EXPECT_EQ(cancelled, c.cancels ? 1 : 0);
    // A refused cancel must leave the entry in place as well as the task running, so that its
    // starter can still cancel it.
    EXPECT_EQ(registry.Size(), c.cancels ? 0u : 1u) << "another's task keeps running";
  }
}

// A job's events reach the page while the sign-in that started it holds the
// window; once it ends (a sign-out, or a new sign-in) nothing of the job reaches
// the page, and its outcome goes to the log instead.
TEST(EmitJobEventTest, StopsWithTheSignInThatStartedTheJob) {
  base::log::ScopedCapture capture;
  auto runtime = std::make_shared<testsupport::fake::Runtime>();
  ShellContextHolder holder;
  holder.SetShellContext(shell::WithRuntime(base::Background(), runtime));
  auto store = std::make_shared<application::ports::SessionStore>();
  store->SetToken("ID-A");
  store->SetActiveTenant("t1");
  // The number is read after SetToken, so the owner is tied to the sign-in that is current now.
  // Taken any earlier, it would belong to the state before this sign-in.
  const JobOwner owner{"t1", "ana@example.com", {store, store->Number()}};

  EXPECT_TRUE(EmitJobEvent(holder, owner, "settle:progress", Json{{"completed", 1}}));
  store->SetActiveTenant("t2");  // a switch of community keeps the sign-in
  EXPECT_TRUE(EmitJobEvent(holder, owner, "settle:progress", Json{{"completed", 2}}));
  store->SignOut();
  EXPECT_FALSE(EmitJobEvent(holder, owner, "settle:progress", Json{{"completed", 3}}));
  // A new sign-in must not revive the job's events, even though the window has a session again and
  // its community is the one that was active before the sign-out.
  store->SetToken("ID-B");  // whoever signs in next
  store->SetActiveTenant("t2");
  EXPECT_FALSE(EmitJobEvent(holder, owner, "settle:progress", Json{{"completed", 4}}));
  EmitJobOutcome(holder, owner, "batchID", "STL-9", "settle:completed", Json{{"succeeded", 40}});

  const auto events = runtime->All();
  // Progress 1 and 2 were sent under the first sign-in. Progress 3 and 4 and the outcome came
  // after its end, so the page holds two events.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].second, (Json{{"completed", 2}}));
  auto logged = capture.sink().Find("background job finished after its session ended");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, base::log::Level::kWarn);
  EXPECT_EQ(logged[0].Get("batchID"), "STL-9");
  EXPECT_EQ(logged[0].Get("tenantID"), "t1");
  EXPECT_EQ(logged[0].Get("staff"), "ana@example.com");
  // The outcome is logged as JSON text, so it is parsed before the comparison and its spacing does
  // not matter.
  EXPECT_EQ(Json::parse(logged[0].Get("outcome")), (Json{{"succeeded", 40}}));

  // The same person signing in again is another sign-in.
  store->SetToken("ID-A");
  // The token's text is the same as at the first sign-in, and the event is still refused: what
  // counts is which sign-in it is, not which token it brought.
  EXPECT_FALSE(EmitJobEvent(holder, owner, "settle:progress", Json{{"completed", 5}}));
  EXPECT_EQ(runtime->All().size(), 2u);
}

TEST(BindRequestTest, TheMethodReceivesTheRequestText) {
  struct Controller {
    base::Result<Json> Echo(const std::string& request) { return Json(request); }
  };
  auto c = std::make_shared<Controller>();
  shell::BoundObject object("TestController");
  BindRequest(object, c, "Echo", &Controller::Echo);
  ASSERT_EQ(object.methods.size(), 1u);
  // A bound method is called with a JSON array of arguments, and the first one reaches Echo as
  // text. Parsing the echo back compares the values without depending on how the text was laid
  // out.
  auto with = object.methods[0].second(Json::array({Json{{"token", "t"}, {"x", 1}}}));
  ASSERT_TRUE(with);
  EXPECT_EQ(Json::parse(with->get<std::string>()), (Json{{"token", "t"}, {"x", 1}}));
  // With no argument the method still runs and receives "null", which the decoder accepts as a
  // record of defaults.
  auto without = object.methods[0].second(Json::array());
  ASSERT_TRUE(without);
  EXPECT_EQ(*without, "null");
}

TEST(DecodeTest, DecoderErrorsAreValidationErrorsNamingTheirField) {
  struct Case {
    std::string request;
    std::string field;
  };
  // A request that is no object has no field to blame, so its field stays empty. A bad list
  // element is reported under the list's key, "months", and not under its position.
  const std::vector<Case> cases = {
      {"[1,2]", ""},
      {R"({"amount":"2500"})", "amount"},
      {R"({"houseId":12})", "houseId"},
      {R"({"months":["2024-01",7]})", "months"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto decoded = Decode<PaymentRequest>(c.request);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().Code(), base::ErrorCode::kValidation);
    EXPECT_EQ(decoded.error().Field(), c.field);
  }
}

TEST(ContextValuesTest, TheMissingCommunityIsForbiddenByKind) {
  auto none = TenantID(base::Background());
  ASSERT_FALSE(none);
  // Checks the code as well as the identity tested elsewhere, because the code is what the shell's
  // answer carries to the page.
  EXPECT_EQ(none.error().Code(), base::ErrorCode::kForbidden);
}

// The shell's parsed value reaches the access wrapper and the handler as the
// same value: nothing on the way parses or serialises it again.
TEST(BindRequestTest, WrapperAndHandlerReadTheOneParsedRequest) {
  struct Controller {
    base::Result<Json> Call(const base::Request& request) {
      return RunCall(holder, kDefaultDeadline, wrapper, [this](const base::Context&, const base::Request& req) -> base::Result<Json> {
        // Keeps the address of the parsed value and not a copy, because the test is about being
        // the same object and an equal copy would hide a second parse.
        handled = &req.Value();
        TOLVIA_TRY_ASSIGN(auto in, Decode<PaymentRequest>(req));
        return Json(in.house_id);
      }, request);
    }
    ShellContextHolder holder;
    // No community is needed here: the handler does not ask for one, so admitting with an empty
    // tenant is enough.
    std::shared_ptr<testsupport::fake::MemberWrapper> wrapper = testsupport::fake::AdmitInto("");
    const Json* handled = nullptr;
  };
  auto c = std::make_shared<Controller>();
  shell::BoundObject object("TestController");
  BindRequest(object, c, "Call", &Controller::Call);
  auto answer = object.methods[0].second(Json::array({Json{{"token", "t"}, {"houseId", "A1"}}}));
  ASSERT_TRUE(answer) << answer.error().Text();
  EXPECT_EQ(*answer, "A1");
  // Checked first, because two null pointers would also be equal and the comparison below would
  // pass without the handler having run.
  ASSERT_NE(c->handled, nullptr);
  // Compares addresses alone and does not read through them, since the request they point into
  // belongs to the call that has ended.
  EXPECT_EQ(c->handled, c->wrapper->seen_request);
}

}  // namespace
}  // namespace tolvia::adapters::controller

namespace tolvia::adapters::controller {
namespace {

// The keys a refusal may name are those the request record's decoder reads,
// its nested records' included, so a key added to a record keeps its field.
TEST(RequestTermsTest, TheKeysAreThoseTheRecordsDecoderReads) {
  using Keys = std::vector<std::string>;
  // The lists are compared in order, so this pins the sequence of reading too. "houseId" belongs
  // to the entries of "recipients", and the keys of nested records appear in the same flat list
  // without a path.
  EXPECT_EQ(TermsOf<dto::SendCommRequest>().keys, (Keys{"channel", "subject", "bodyMd", "templateId", "freeFormVars",
                                                        "recipients", "houseId", "email", "ownerName"}));
  EXPECT_EQ(TermsOf<dto::BulkSettleRequest>().keys, (Keys{"residences", "houseId", "months", "description"}));
  EXPECT_EQ(TermsOf<dto::TemplateIDRequest>().keys, Keys{"id"});
  EXPECT_EQ(TermsOf<dto::UpdateTenantRequest>().keys,
            (Keys{"name", "dueDay", "delinquencyMonths", "reminderTemplate", "delinquencyTemplate"}))
      << "keys that may be left out are keys all the same";
  // Listing the keys leaves decoding as it was.
  auto decoded = Decode<dto::SendCommRequest>(Json{{"channel", "email"}, {"recipients", {{{"houseId", "A1"}}}}});
  // Collecting the keys uses the same decoder as a real request, so a real one is decoded
  // afterwards to show that its members, nested ones included, are still filled.
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->channel, "email");
  ASSERT_EQ(decoded->recipients.size(), 1u);
  EXPECT_EQ(decoded->recipients[0].house_id, "A1");
}

// Follows errors from the layers below through WithRequestTerms. A field is kept if the request
// has such a key, renamed if a rename is given, and otherwise dropped while the code and the text
// stay.
TEST(RequestTermsTest, RefusalsNameTheRequestsKey) {
  struct Case {
    std::string name;
    base::Error refusal;
    base::ErrorCode code;
    std::string field;
    std::string text;
  };
  // With the terms used in the loop, "body" becomes "bodyMd" through the rename, while "amount" is
  // not a key of this request and so ends as an empty field with its text "z" unchanged. The
  // long-key case is recognised through its wrapping, and there the text is replaced too.
  const std::vector<Case> cases = {
      {"a key of a nested record", base::Error::New(base::Invalid("ownerName"), "x"), base::ErrorCode::kValidation,
       "ownerName", "x"},
      {"a field the layers below call otherwise", base::Error::New(base::Invalid("body"), "y"),
       base::ErrorCode::kValidation, "bodyMd", "y"},
      {"a field the request does not carry", base::Error::New(base::Invalid("amount"), "z"),
       base::ErrorCode::kValidation, "", "z"},
      {"a store key over the limits, made from the template ID",
       base::Wrap(domain::repository::ErrKeyTooLong(), "get template"), base::ErrorCode::kValidation, "templateId",
       kTemplateIDTooLong},
      {"not found", base::Error::New(base::NotFound(), "template not found"), base::ErrorCode::kNotFound, "",
       "template not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Handler refuse = [&c](const base::Context&, const base::Request&) -> base::Result<Json> {
      return base::Fail(c.refusal);
    };
    // The first argument maps a field's name below to the request's key. The second names the key
    // to blame when a store key is too long, with the text to show for it.
    auto got = WithRequestTerms(TermsOf<dto::SendCommRequest>({{"body", "bodyMd"}}, {"templateId", kTemplateIDTooLong}),
                                refuse)(base::Background(), base::Request(Json::object()));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Code(), c.code);
    EXPECT_EQ(got.error().Field(), c.field);
    EXPECT_EQ(got.error().Text(), c.text);
    // Rewording must keep the earlier error in the chain, so that callers can still match on it.
    EXPECT_TRUE(base::Is(got.error(), c.refusal)) << "the cause stays reachable";
  }
  // Without a long key of its own, a key over the limits is the house ID's.
  base::Handler too_long = [](const base::Context&, const base::Request&) -> base::Result<Json> {
    return base::Fail(domain::repository::ErrKeyTooLong());
  };
  // No rename and no long key are given here, so the default applies and the refusal falls on
  // "houseId", which is one of this request's keys.
  auto got = WithRequestTerms(TermsOf<dto::BulkSettleRequest>(), too_long)(base::Background(),
                                                                          base::Request(Json::object()));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Field(), "houseId");
}

// WithUnknownOutcome replaces the text of errors marked as unknown and leaves the others alone, so
// a user is told that a write may have happened just when that cannot be ruled out.
TEST(UnknownOutcomeTest, AWriteWhoseOutcomeCannotBeToldIsSaidAsSuchInTheRoadsWords) {
  const base::Error lost = base::Error::New(base::Unavailable(), "dynamodb: put item: context deadline exceeded");
  // Built on top of `lost`, so the marked and the plain error share one cause. The cases can then
  // show that the mark decides: the marked one answers kOutcomeUnknown, and `lost` by itself stays
  // kUnavailable.
  const base::Error unknown = domain::repository::MarkOutcomeUnknown(
      base::Wrap(lost, "charge create failed"), "charge create failed: outcome unknown");
  struct Case {
    std::string name;
    base::Error failure;
    base::ErrorCode code;
    std::string text;
  };
  // The second case wraps the marked error once more, as a use case does, since the mark has to be
  // found at any depth and not just on the outermost error.
  const std::vector<Case> cases = {
      {"marked unknown below", unknown, base::ErrorCode::kOutcomeUnknown, kChargeOutcomeUnknown},
      {"marked, then wrapped by the use case", base::Wrap(unknown, "register charge"), base::ErrorCode::kOutcomeUnknown,
       kChargeOutcomeUnknown},
      {"a failure that is known stays as it is", lost, base::ErrorCode::kUnavailable, lost.Text()},
      {"a refusal stays as it is", base::Error::New(base::Conflict(), "charge already exists"),
       base::ErrorCode::kConflict, "charge already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::Handler fail = [&c](const base::Context&, const base::Request&) -> base::Result<Json> {
      return base::Fail(c.failure);
    };
    auto got = WithUnknownOutcome(kChargeOutcomeUnknown, fail)(base::Background(), base::Request(Json::object()));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Code(), c.code);
    EXPECT_EQ(got.error().Text(), c.text);
    // The page gets the road's words, but the store's error stays in the chain, so matching on it
    // holds even where the text was replaced.
    EXPECT_TRUE(base::Is(got.error(), c.failure)) << "the store's account stays reachable for the log";
    // Across the bridge: its own code, the road's words, no field.
    const Json answer = shell::RefusalAnswer(got.error());
    EXPECT_EQ(answer["code"], base::CodeName(c.code));
    EXPECT_EQ(answer["error"], c.text);
    // An error without a field must leave the key out of the answer altogether, rather than send
    // it empty.
    EXPECT_FALSE(answer.contains("field"));
  }
  // A success passes untouched.
  base::Handler ok = [](const base::Context&, const base::Request&) -> base::Result<Json> { return Json{{"id", 1}}; };
  // The wrapper acts on errors alone, so the body's answer has to come back with the same value.
  auto passed = WithUnknownOutcome(kChargeOutcomeUnknown, ok)(base::Background(), base::Request(Json::object()));
  ASSERT_TRUE(passed);
  EXPECT_EQ(*passed, (Json{{"id", 1}}));
}

}  // namespace
}  // namespace tolvia::adapters::controller
