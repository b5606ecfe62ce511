/*
 * Checks the rules that decide what a call posted from the web page may do. route_invoke takes the
 * page's URI, the posted JSON text and the granted operations, and yields either one of four
 * routes or a refusal text. describe flattens either outcome into one string, so each table row
 * states its expectation as plain text. top_frame_message accepts a posted string only when it
 * starts with the key and one space, and hands back the rest. The last test ties the rules to the
 * real configuration: every operation that build_app_context grants must route to a shell action,
 * never to a program command.
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "config/app_context.hpp"
#include "webview/invoke_rules.hpp"

namespace brinmor::webview {
namespace {

constexpr std::string_view kOwnPage = "brinmorwrite://localhost/index.html";

// Combines lambdas into one visitor, so std::visit calls the one matching the route's alternative.
template <typename... Visitor>
struct Overloaded : Visitor... {
  using Visitor::operator()...;
};

// One line per outcome, so a table can name what it expects.
std::string describe(const std::expected<InvokeRoute, std::string>& route) {
  if (!route) return "refused: " + route.error();
  return std::visit(
      Overloaded{
          [](const ListenToEvent& call) { return "listen " + call.event; },
          [](const StopListeningToEvent& call) { return "unlisten " + call.event; },
          [](const DestroyMainWindow&) { return std::string("destroy"); },
          [](const ProgramCommand& call) { return "command " + call.name + " " + json::write(call.arguments); },
      },
      *route);
}

// Reading the rows: a foreign page is refused whatever it sends. A message must be a JSON object
// whose cmd is a string, while args may be absent. Among names prefixed event: or window:, only
// listen, unlisten and destroy are run, and only when granted; event:emit is refused even though
// it is granted, and listen also needs a string event. Any other name, including one cased
// differently, passes through as a program command without any grant, with args or {} when args is
// absent.
TEST(InvokeRules, RoutesEachCallOrRefusesItWithTheTextThePageSees) {
  const std::vector<std::string> granted{"event:listen", "event:unlisten", "window:destroy", "event:emit"};
  const std::vector<std::string> none;
  struct Case {
    std::string_view page;
    std::string_view message;
    // A reference, so the rows share the two grant lists.
    const std::vector<std::string>& grants;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"https://example.com/", R"({"cmd":"take_open_files"})", granted,
       "refused: Commands are only available to Brinmor Write's own pages"},
      {"about:blank", R"({"cmd":"event:listen","args":{"event":"a"}})", granted,
       "refused: Commands are only available to Brinmor Write's own pages"},
      {kOwnPage, "not json", granted, "refused: Malformed command call"},
      {kOwnPage, "", granted, "refused: Malformed command call"},
      {kOwnPage, R"(["take_open_files"])", granted, "refused: Malformed command call"},
      {kOwnPage, R"({"args":{}})", granted, "refused: Malformed command call"},
      {kOwnPage, R"({"cmd":3})", granted, "refused: Malformed command call"},
      {kOwnPage, R"({"cmd":"take_open_files"})", granted, "command take_open_files {}"},
      {kOwnPage, R"({"cmd":"open_donation_url","args":{"url":"https://x/"}})", none,
       R"(command open_donation_url {"url":"https://x/"})"},
      {kOwnPage, R"({"cmd":"Event:listen","args":{}})", granted, "command Event:listen {}"},
      {kOwnPage, R"({"cmd":"event:listen","args":{"event":"brinmorwrite:close-requested"}})", granted,
       "listen brinmorwrite:close-requested"},
      {kOwnPage, R"({"cmd":"event:unlisten","args":{"event":"a"}})", granted, "unlisten a"},
      {kOwnPage, R"({"cmd":"window:destroy","args":{}})", granted, "destroy"},
      {kOwnPage, R"({"cmd":"window:destroy"})", granted, "destroy"},
      {kOwnPage, R"({"cmd":"event:listen","args":{}})", granted, "refused: event name missing"},
      {kOwnPage, R"({"cmd":"event:listen","args":{"event":3}})", granted, "refused: event name missing"},
      {kOwnPage, R"({"cmd":"event:listen"})", granted, "refused: event name missing"},
      {kOwnPage, R"({"cmd":"event:listen","args":{"event":"a"}})", none, "refused: operation event:listen not allowed"},
      {kOwnPage, R"({"cmd":"window:destroy","args":{}})", none, "refused: operation window:destroy not allowed"},
      {kOwnPage, R"({"cmd":"event:emit","args":{"event":"a"}})", granted, "refused: operation event:emit not allowed"},
      {kOwnPage, R"({"cmd":"window:minimize","args":{}})", granted, "refused: operation window:minimize not allowed"},
      {kOwnPage, R"({"cmd":"event:","args":{}})", granted, "refused: operation event: not allowed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(route_invoke(c.page, c.message, c.grants)), c.expected) << c.page << " " << c.message;
  }
}

// A granted operation the shell then refuses tells the page it may do
// something it cannot.
TEST(InvokeRules, OnlyACallPostedWithTheTopFramesKeyIsTaken) {
  constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
  const std::string refused = "Commands are only available to the top page of Brinmor Write's window";
  struct Case {
    std::string_view key;
    std::string posted;
    std::string expected;  // the message, or the refusal
  };
  // The key must be followed by exactly one space. A missing space, a bare key, a key one
  // character short and a different key all get the same refusal.
  const std::vector<Case> cases{
      {kKey, std::string(kKey) + R"( {"cmd":"take_open_files"})", R"({"cmd":"take_open_files"})"},
      {kKey, R"({"cmd":"take_open_files"})", refused},
      {kKey, "fedcba9876543210fedcba9876543210 {}", refused},
      {kKey, std::string(kKey) + "{}", refused},
      {kKey, std::string(kKey), refused},
      {kKey, std::string(kKey.substr(0, 31)) + " {}", refused},
      {"", " {}", refused},
  };
  for (const auto& c : cases) {
    const auto message = top_frame_message(c.key, c.posted);
    // Either outcome is compared as text: the message after the key, or the refusal.
    EXPECT_EQ(message ? std::string(*message) : message.error(), c.expected) << c.posted;
  }
}

TEST(InvokeRules, EveryGrantedOperationIsOneTheShellRuns) {
  const config::AppContext context = config::build_app_context();
  ASSERT_FALSE(context.granted_operations.empty());
  for (const auto& operation : context.granted_operations) {
    // Every operation gets an args object with an event, so event operations find the name they
    // require. Any refusal or ProgramCommand route fails the check.
    const std::string message = json::write({{"cmd", operation}, {"args", {{"event", "a"}}}});
    const auto route = route_invoke(kOwnPage, message, context.granted_operations);
    EXPECT_TRUE(route && !std::holds_alternative<ProgramCommand>(*route)) << operation << ": " << describe(route);
  }
}

}  // namespace
}  // namespace brinmor::webview
