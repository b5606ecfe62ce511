#pragma once
// The record that joins agent threads to the live page: a tool thread hands a
// script to the main thread and waits here for the page's automation_reply.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "automation/call_order.hpp"
#include "json/json_text.hpp"

namespace brinmor {

using ScriptThrew = std::function<void(std::string exception)>;

// What the shell offers the bridge once the event loop is ready. Each call
// may come from any thread; the shell moves the work to the main thread.
struct AppHandle {
  // Queues `script` for evaluation in window "main"; an error text when the
  // window is gone or the script cannot be queued. When the script throws,
  // `threw` gets the exception's text on the main thread.
  std::function<std::expected<void, std::string>(const std::string& script, ScriptThrew threw)> evaluate_in_main;
  // True while window "main" exists.
  std::function<bool()> main_window_exists;
  // Asks the event loop to end with status 0.
  std::function<void()> request_exit;
};

struct HttpServer;  // the running transport, opaque here
struct Bridge;

// Starts (true) or stops (false) the loopback HTTP transport of a bridge. The
// program hands the transport's switch in at start-up, so automation never
// names a transport.
using HttpSwitch = std::function<std::expected<void, std::string>(Bridge& bridge, bool enabled)>;

struct HttpControl {
  std::optional<std::string> last_error;
  std::shared_ptr<HttpServer> server;
};

// Shared by reference counting (std::make_shared): transport threads keep
// their own reference so they never outlive it.
struct Bridge : std::enable_shared_from_this<Bridge> {
  Bridge(std::uint16_t port_, bool stdio_, HttpSwitch http_switch_ = {})
      : port(port_), stdio(stdio_), http_switch(std::move(http_switch_)) {}

  // Set once by the setup hook; read by tool threads.
  std::mutex app_mutex;
  std::optional<AppHandle> app_handle;

  std::atomic<std::uint64_t> next_id{1};

  std::mutex pending_mutex;
  std::map<std::uint64_t, std::promise<json::Value>> pending;

  std::mutex ready_mutex;
  std::condition_variable ready_changed;
  bool ready = false;

  std::mutex http_mutex;
  HttpControl http;

  const std::uint16_t port;
  const bool stdio;
  const HttpSwitch http_switch;

  // The order tool calls run in, whichever transport brought them.
  const std::shared_ptr<CallQueue> calls = std::make_shared<CallQueue>();

  // How long a page tool waits for automation_ready (from the call's start)
  // and then for the page's reply. Tests shorten them.
  std::chrono::nanoseconds ready_timeout{std::chrono::seconds(60)};
  std::chrono::nanoseconds reply_timeout{std::chrono::seconds(180)};
};

// A tool's outcome before it becomes an MCP tool result: the value and an
// extras object (or null) whose members are merged into the result object.
struct ToolOutput {
  json::Value value;
  json::Value extras;
};

void set_app_handle(Bridge& bridge, AppHandle handle);
std::optional<AppHandle> app_handle(Bridge& bridge);

// automation_ready: lets waiting tool calls proceed; never cleared.
void mark_ready(Bridge& bridge);

// automation_reply: hands `reply` to the call waiting under `id`; a reply no
// call waits for is dropped without a word.
void deliver_reply(Bridge& bridge, std::uint64_t id, json::Value reply);

struct HttpStatus {
  bool running = false;
  std::optional<std::string> last_error;
};
HttpStatus http_status(Bridge& bridge);

// Starts or stops the loopback HTTP transport on bridge.port through the
// bridge's switch; without one the transport is unavailable.
std::expected<void, std::string> set_http_enabled(Bridge& bridge, bool enabled);

// "Timed out after 180s waiting for TOOL": a tool that had no answer within reply_timeout.
std::string reply_timeout_message(const Bridge& bridge, std::string_view tool);

// Runs `tool` in the page of window "main" and waits for its reply. Blocks:
// never call it on the main thread, which delivers the reply.
std::expected<ToolOutput, std::string> run_in_page(Bridge& bridge, const std::string& tool,
                                                   const json::Value& arguments);

}  // namespace brinmor
