#pragma once
// Which calls of the page the shell takes, decided without a window: the
// calling page's origin, the {cmd, args} message and the grants of the
// shell's own operations.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "json/json_text.hpp"

namespace brinmor::webview {

inline constexpr std::string_view kPageOrigin = "brinmorwrite://localhost";

// True for a page of the program's own: the only pages that may call commands.
bool is_own_page(std::string_view page_uri);

// The shell's own operations, each on the calling page's window.
struct ListenToEvent {
  std::string event;
};
struct StopListeningToEvent {
  std::string event;
};
struct DestroyMainWindow {};
// Any other name: a command for the program's dispatcher.
struct ProgramCommand {
  std::string name;
  json::Value arguments;
};

using InvokeRoute = std::variant<ListenToEvent, StopListeningToEvent, DestroyMainWindow, ProgramCommand>;

// Where one message from the page at `page_uri` goes, or the refusal text the
// page receives. `granted` names the shell operations the page may call.
std::expected<InvokeRoute, std::string> route_invoke(std::string_view page_uri, std::string_view message,
                                                     std::span<const std::string> granted);

// A frame below the top page shares the page's message handler, so the shell
// hands a secret key to a script of its own in the top frame alone, and that
// script posts each call as the key, a space and the message. Answers the
// message, or the refusal for anything posted without the key.
std::expected<std::string_view, std::string> top_frame_message(std::string_view key, std::string_view posted);

// The script the shell adds to the top frame: window.__brinmorwriteInvoke(message)
// posts the message with `key`, as top_frame_message reads it.
std::string top_frame_invoke_script(std::string_view handler_name, std::string_view key);

// The refusal for a command that nobody handles.
std::string command_not_found(std::string_view name);

}  // namespace brinmor::webview
