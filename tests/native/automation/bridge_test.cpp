/*
 * Tests how run_in_page in the automation bridge turns a page reply into a ToolOutput or an error
 * text, and how it numbers calls, waits for readiness and times out. Each test builds a Bridge
 * wired to a FakePage whose answers arrive from another thread through deliver_reply. After a call
 * finishes, the tests check under pending_mutex that no entry is left in pending.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "automation/bridge.hpp"
#include "fake_page.hpp"

namespace brinmor {
namespace {

using namespace std::chrono_literals;
using testing::FakePage;
using testing::PageCall;

// Test inputs are written as JSON text; the parse result is dereferenced without a check, so each
// text must be valid JSON.
json::Value j(std::string_view text) { return *json::parse(text); }

// A row of the reply table: the page's reply, then either the expected value and extras or, when
// value is null, the expected error.
struct ReplyCase {
  const char* name;
  const char* reply;
  const char* value;   // expected ToolOutput.value, or nullptr for a failure
  const char* extras;  // expected extras
  const char* error;   // expected failure text
};

class ReplyTable : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTable, PageReplyBecomesOutputOrFailure) {
  const auto& row = GetParam();
  auto page = std::make_shared<FakePage>();
  // Every call gets the row's reply, whatever its id or tool.
  page->respond = [&](const PageCall&) { return j(row.reply); };
  auto bridge = testing::bridge_with_page(page);
  const auto output = run_in_page(*bridge, "get_state", json::Value::object());
  if (row.value != nullptr) {
    ASSERT_TRUE(output.has_value()) << output.error();
    EXPECT_EQ(output->value, j(row.value));
    EXPECT_EQ(output->extras, j(row.extras));
  } else {
    ASSERT_FALSE(output.has_value());
    EXPECT_EQ(output.error(), row.error);
  }
}

// The rows pin the reply rules. A summary, even a null one, becomes extras.state, and messages are
// kept only when non-empty. On failure the string messages follow the error in parentheses, joined
// with "; " and with non-strings dropped, so ["a",1,"b"] gives "E (a; b)". A missing or non-string
// error reads "Command failed", and so does any ok that is not the boolean true.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyTable,
    ::testing::Values(
        ReplyCase{"value_and_summary", R"({"ok":true,"value":42,"summary":{"name":"x"}})", "42",
                  R"({"state":{"name":"x"}})", nullptr},
        ReplyCase{"null_summary_still_gives_state", R"({"ok":true,"value":42,"summary":null})", "42",
                  R"({"state":null})", nullptr},
        ReplyCase{"absent_value_is_null", R"({"ok":true})", "null", "{}", nullptr},
        ReplyCase{"messages_kept_whole", R"({"ok":true,"value":1,"messages":["a",2]})", "1", R"({"messages":["a",2]})",
                  nullptr},
        ReplyCase{"empty_messages_dropped", R"({"ok":true,"value":1,"messages":[]})", "1", "{}", nullptr},
        ReplyCase{"error_with_messages", R"({"ok":false,"error":"E","messages":["a",1,"b"]})", nullptr, nullptr,
                  "E (a; b)"},
        ReplyCase{"no_error_text", R"({"ok":false,"messages":["a",1,"b"]})", nullptr, nullptr, "Command failed (a; b)"},
        ReplyCase{"empty_messages_on_failure", R"({"ok":false,"error":"E","messages":[]})", nullptr, nullptr, "E"},
        ReplyCase{"ok_must_be_boolean_true", R"({"ok":"true","value":1})", nullptr, nullptr, "Command failed"},
        ReplyCase{"non_string_error", R"({"ok":false,"error":5})", nullptr, nullptr, "Command failed"},
        ReplyCase{"reply_not_an_object", R"(7)", nullptr, nullptr, "Command failed"}),
    [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(RunInPage, ScriptCarriesIdToolAndSortedCompactArguments) {
  auto page = std::make_shared<FakePage>();
  auto bridge = testing::bridge_with_page(page);
  // With next_id at 5 the two calls carry ids 5 and 6. The arguments print compact with their keys
  // sorted, so {"b":2,"a":1} becomes {"a":1,"b":2}, and the tool name is JSON-escaped.
  bridge->next_id = 5;
  ASSERT_TRUE(run_in_page(*bridge, "get_state", j(R"({"b":2,"a":1})")));
  ASSERT_TRUE(run_in_page(*bridge, "a\"b", j(R"({"s":"x y"})")));
  const auto scripts = page->seen_scripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0], R"(window.__brinmorwriteAutomation.run(5, "get_state", {"a":1,"b":2}))");
  EXPECT_EQ(scripts[1], R"(window.__brinmorwriteAutomation.run(6, "a\"b", {"s":"x y"}))");
}

TEST(RunInPage, ConcurrentCallsGetDistinctIdsAndTheirOwnReplies) {
  auto page = std::make_shared<FakePage>();
  // Echoing each caller's n back lets every thread check that it got its own reply rather than
  // another call's.
  page->respond = [](const PageCall& call) { return json::Value{{"ok", true}, {"value", call.arguments["n"]}}; };
  auto bridge = testing::bridge_with_page(page);
  constexpr int kCallers = 64;
  std::vector<std::thread> callers;
  std::vector<json::Value> values(kCallers);
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      auto output = run_in_page(*bridge, "get_state", json::Value{{"n", i}});
      values[i] = output ? output->value : json::Value("failed");
    });
  }
  for (auto& caller : callers) caller.join();
  for (int i = 0; i < kCallers; ++i) EXPECT_EQ(values[i], i);
  // Distinct ids across all 64 calls show that concurrent callers never share a number.
  std::set<std::uint64_t> ids;
  for (const auto& call : page->seen_calls()) ids.insert(call.id);
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCallers));
  std::lock_guard lock(bridge->pending_mutex);
  EXPECT_TRUE(bridge->pending.empty());
}

TEST(RunInPage, StartFailures) {
  // Not ready and never becoming so.
  {
    // A 50 ms limit keeps the never-ready case short.
    auto bridge = std::make_shared<Bridge>(1, false);
    bridge->ready_timeout = 50ms;
    EXPECT_EQ(run_in_page(*bridge, "get_state", {}).error(), "Brinmor Write's window did not finish loading");
  }
  // Ready, but the setup hook has not stored the handle yet.
  {
    auto bridge = std::make_shared<Bridge>(1, false);
    mark_ready(*bridge);
    EXPECT_EQ(run_in_page(*bridge, "get_state", {}).error(), "Brinmor Write is still starting");
  }
  auto page = std::make_shared<FakePage>();
  auto bridge = testing::bridge_with_page(page);
  // A window reported closed fails with its own text. A refusal from evaluate_in_main comes back
  // behind "Could not reach the page: ".
  page->window_open = false;
  EXPECT_EQ(run_in_page(*bridge, "get_state", {}).error(), "Brinmor Write's window is closed");
  page->window_open = true;
  page->refusal = "the view is gone";
  EXPECT_EQ(run_in_page(*bridge, "get_state", {}).error(), "Could not reach the page: the view is gone");
  // None of the start failures leaves an entry waiting in pending.
  std::lock_guard lock(bridge->pending_mutex);
  EXPECT_TRUE(bridge->pending.empty());
}

TEST(RunInPage, WaitsForReadyThenRuns) {
  auto page = std::make_shared<FakePage>();
  auto bridge = std::make_shared<Bridge>(1, false);
  // The handle is set but readiness has not yet been announced, so the call can only be blocked by
  // readiness.
  set_app_handle(*bridge, testing::fake_app_handle(bridge, page));
  std::atomic<bool> finished{false};
  std::expected<ToolOutput, std::string> output = std::unexpected("not run");
  std::thread caller([&] {
    output = run_in_page(*bridge, "get_state", {});
    finished = true;
  });
  // After 100 ms the caller is still waiting and no script has reached the page.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(finished);
  EXPECT_TRUE(page->seen_scripts().empty());
  mark_ready(*bridge);
  mark_ready(*bridge);  // a second announcement is harmless
  caller.join();
  EXPECT_TRUE(output.has_value());
}

TEST(RunInPage, ReadyLimitCountsFromTheCallsStartAcrossWakeUps) {
  auto bridge = std::make_shared<Bridge>(1, false);
  bridge->ready_timeout = 300ms;
  std::atomic<bool> waking{true};
  std::atomic<bool> gave_up_while_waking{false};
  // Wake-ups without readiness every 20 ms for far longer than the limit: a
  // wait that restarted on each wake-up would outlast the waker.
  std::thread waker([&] {
    for (int i = 0; i < 60; ++i) {
      std::this_thread::sleep_for(20ms);
      bridge->ready_changed.notify_all();
    }
    waking = false;
  });
  const auto output = run_in_page(*bridge, "get_state", {});
  // Sampling waking right after the call returns shows the call gave up at about 300 ms, while the
  // waker was still notifying for about 1.2 s (60 times 20 ms).
  gave_up_while_waking = waking.load();
  waker.join();
  EXPECT_EQ(output.error(), "Brinmor Write's window did not finish loading");
  EXPECT_TRUE(gave_up_while_waking);
}

TEST(RunInPage, TimeoutThenLateReplyIsDropped) {
  auto page = std::make_shared<FakePage>();
  // A responder that returns nullopt keeps the page silent, so only the one-second reply limit
  // ends the call.
  page->respond = [](const PageCall&) { return std::nullopt; };
  auto bridge = testing::bridge_with_page(page);
  bridge->reply_timeout = 1s;
  const auto output = run_in_page(*bridge, "insert_content", {});
  // The timeout text names both the limit and the tool.
  EXPECT_EQ(output.error(), "Timed out after 1s waiting for insert_content");
  const auto calls = page->seen_calls();
  ASSERT_EQ(calls.size(), 1u);
  {
    // A timed-out call removes its own pending entry.
    std::lock_guard lock(bridge->pending_mutex);
    EXPECT_TRUE(bridge->pending.empty());
  }
  // The page finishes later, and an id never issued turns up: both vanish.
  deliver_reply(*bridge, calls[0].id, json::Value{{"ok", true}});
  deliver_reply(*bridge, 999999, json::Value{{"ok", true}});
  std::lock_guard lock(bridge->pending_mutex);
  EXPECT_TRUE(bridge->pending.empty());
}

// Once a script that threw (the page's automation entry missing, say) left
// the call waiting out its whole limit, and the agent heard only "Timed out".
TEST(RunInPage, AScriptThatThrowsIsAnsweredWithItsException) {
  auto page = std::make_shared<FakePage>();
  // The fake page accepts the script and then reports this exception from another thread through
  // the ScriptThrew callback.
  page->exception = "TypeError: undefined is not an object";
  auto bridge = testing::bridge_with_page(page);
  // With a 30-second reply limit, a prompt failure shows that the exception ended the call and the
  // timeout did not.
  bridge->reply_timeout = 30s;
  EXPECT_EQ(run_in_page(*bridge, "select", {}).error(),
            "Could not reach the page: TypeError: undefined is not an object");
  std::lock_guard lock(bridge->pending_mutex);
  EXPECT_TRUE(bridge->pending.empty());
}

TEST(RunInPage, DefaultLimitsAreOneAndThreeMinutes) {
  // A Bridge whose limits are left unchanged waits 60 seconds for readiness and 180 seconds for a
  // reply.
  Bridge bridge(1, false);
  EXPECT_EQ(bridge.ready_timeout, std::chrono::seconds(60));
  EXPECT_EQ(bridge.reply_timeout, std::chrono::seconds(180));
}

}  // namespace
}  // namespace brinmor
