#pragma once
// Our web-view application shell: one window per configured record, the
// embedded page served from brinmorwrite://localhost/, custom schemes, the
// page's invoke mechanism, events to the page and close requests. This header
// is free of GTK, so start-up code compiles without it.
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "automation/bridge.hpp"
#include "config/app_context.hpp"
#include "documents/document_commands.hpp"
#include "json/json_text.hpp"
#include "webview/invoke_rules.hpp"

namespace brinmor::webview {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct SchemeRequest {
  std::string method;
  std::string uri;
  Headers headers;
  std::string body;
};

struct SchemeResponse {
  int status = 200;
  Headers headers;
  std::string body;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;

using InvokeAnswer = std::expected<std::string, std::string>;
using InvokeResponder = std::function<void(InvokeAnswer)>;
// Answers whether it handled the command; a handled command answers once.
// The arguments are the handler's to keep: a command that runs later moves them.
using CommandHandler = std::function<bool(std::string_view name, json::Value arguments, const InvokeResponder& respond)>;

struct ShellSetup {
  config::AppContext context;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  // Runs once on the main thread after window "main" exists.
  std::function<void(const AppHandle& app)> setup;
  CommandHandler commands;
  // Runs on the main thread each time window "main" has finished loading a
  // page (also after a failed load); optional.
  std::function<void()> page_loaded;
};

// Initialises GTK; false (with a reason) when there is no display.
bool init_display(std::string& reason);

// Runs the event loop until the application quits; answers the code the
// loop ended with (0 when the window closes or an exit is requested).
int run_shell(ShellSetup setup);

// Sends an app-wide event with a JSON payload to the page. From any thread,
// also before the window exists (the event then goes to no page).
void emit_app_event(std::string_view event, const std::string& payload_json);

// Un-minimises, shows and focuses window "main" when it exists; from any thread.
void present_main_window();

// Opens `address` with the desktop's default handler; the handler's error
// text when it cannot. Does not wait for the browser to close.
std::expected<void, std::string> open_with_default_handler(const std::string& address);

// Open and Save As dialogs parented to window "main", for task threads.
documents::DocumentDialogs main_window_document_dialogs();

}  // namespace brinmor::webview
