/*
 * Decides, without any window, where each message posted by a page goes, or which refusal text the
 * page gets back. top_frame_message comes first: it checks and strips the key prefix. route_invoke
 * then checks the page's origin and parses the {cmd, args} JSON. Names outside the shell's
 * families become a ProgramCommand. Shell names must appear in kShellOperations and also be
 * granted, and that entry's reader then builds the route.
 */
#include "webview/invoke_rules.hpp"

#include <algorithm>
#include <array>

namespace brinmor::webview {
namespace {

using RouteAnswer = std::expected<InvokeRoute, std::string>;

RouteAnswer refuse(std::string text) { return std::unexpected(std::move(text)); }

// Subscribing and unsubscribing both name one event.
template <typename Route>
RouteAnswer event_route(const json::Value& arguments) {
  // Refuses when `args` is not an object or carries no string `event`, so subscribing with no
  // arguments fails here.
  if (!arguments.is_object() || !arguments.contains("event") || !arguments["event"].is_string()) {
    return refuse("event name missing");
  }
  return Route{arguments["event"].get<std::string>()};
}

RouteAnswer destroy_route(const json::Value&) { return DestroyMainWindow{}; }

struct ShellOperation {
  std::string_view name;
  RouteAnswer (*read)(const json::Value& arguments);
};

// A granted shell name that is missing from this table is still refused, so this table sets the
// upper limit on what a grant can open.
constexpr std::array<ShellOperation, 3> kShellOperations{{
    {"event:listen", event_route<ListenToEvent>},
    {"event:unlisten", event_route<StopListeningToEvent>},
    {"window:destroy", destroy_route},
}};

// Names in these families belong to the shell, granted or not: they never
// reach the program's dispatcher.
bool is_shell_name(std::string_view name) { return name.starts_with("event:") || name.starts_with("window:"); }

}  // namespace

bool is_own_page(std::string_view page_uri) {
  return page_uri == kPageOrigin || page_uri.starts_with(std::string(kPageOrigin) + "/");
}

std::expected<std::string_view, std::string> top_frame_message(std::string_view key, std::string_view posted) {
  // With key "abc", "abc {}" yields "{}". "abc" alone is too short, and "abcd {}" has no space at
  // index 3, so both are refused. An empty key refuses every message.
  if (key.empty() || posted.size() <= key.size() || !posted.starts_with(key) || posted[key.size()] != ' ') {
    return std::unexpected(std::string("Commands are only available to the top page of Brinmor Write's window"));
  }
  return posted.substr(key.size() + 1);
}

std::string top_frame_invoke_script(std::string_view handler_name, std::string_view key) {
  // Taken before any page script runs; the key stays in this closure.
  return "(() => {\n"
         "  const handler = window.webkit.messageHandlers['" + std::string(handler_name) + "'];\n"
         "  const post = handler.postMessage.bind(handler);\n"
         "  Object.defineProperty(window, '__brinmorwriteInvoke', {\n"
         "    value: (message) => post('" + std::string(key) + " ' + String(message)),\n"
         "  });\n"
         "})();\n";
}

std::string command_not_found(std::string_view name) { return "command " + std::string(name) + " not found"; }

RouteAnswer route_invoke(std::string_view page_uri, std::string_view message, std::span<const std::string> granted) {
  if (!is_own_page(page_uri)) return refuse("Commands are only available to Brinmor Write's own pages");
  auto call = json::parse(message);
  if (!call || !call->is_object() || !call->contains("cmd") || !(*call)["cmd"].is_string()) {
    return refuse("Malformed command call");
  }
  std::string name = (*call)["cmd"].get<std::string>();
  // When `args` is missing, the route gets an empty object. When present, it is moved out of the
  // parsed call rather than copied.
  json::Value arguments = call->contains("args") ? std::move((*call)["args"]) : json::Value::object();
  // Program commands skip the grant check entirely; the dispatcher alone decides whether they
  // exist.
  if (!is_shell_name(name)) return ProgramCommand{std::move(name), std::move(arguments)};
  const auto operation = std::ranges::find(kShellOperations, name, &ShellOperation::name);
  if (operation == kShellOperations.end() || std::ranges::find(granted, name) == granted.end()) {
    return refuse("operation " + name + " not allowed");
  }
  // The reader can still refuse, for example event:listen with no event name.
  return operation->read(arguments);
}

}  // namespace brinmor::webview
