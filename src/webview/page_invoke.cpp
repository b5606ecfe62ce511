#include "webview/page_invoke.hpp"

#include <sys/random.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "webview/invoke_rules.hpp"
#include "webview/main_thread.hpp"
#include "webview/shell_state.hpp"

namespace brinmor::webview {
namespace {

constexpr const char* kMessageHandler = "brinmorwrite";
constexpr std::size_t kOwnContextAnswerBytes = std::size_t{1} << 16;

void destroy_main_window() {
  if (g_shell->window != nullptr) gtk_widget_destroy(g_shell->window);
}

template <typename... Visitor>
struct Overloaded : Visitor... {
  using Visitor::operator()...;
};

void take_route(InvokeRoute route, const InvokeResponder& finish) {
  std::visit(Overloaded{
                 [&](ListenToEvent& call) {
                   g_shell->listened_events.insert(call.event);
                   finish(std::string("null"));
                 },
                 [&](StopListeningToEvent& call) {
                   g_shell->listened_events.erase(call.event);
                   finish(std::string("null"));
                 },
                 [&](DestroyMainWindow&) {
                   // Answer first: the page goes away with its window.
                   finish(std::string("null"));
                   run_on_main(destroy_main_window);
                 },
                 [&](ProgramCommand& call) {
                   if (!g_shell->setup.commands(call.name, std::move(call.arguments), finish)) {
                     finish(std::unexpected(command_not_found(call.name)));
                   }
                 },
             },
             route);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_ref(reply);
  // An answer may carry a whole document: it is moved to the main thread, never copied.
  auto finish = [reply](InvokeAnswer answer) {
    run_on_main([reply, answer = std::move(answer)]() mutable {
      if (answer) {
        // The answer crosses to the page as JSON text; the page parses it.
        // A kept context holds its last string until a collection that may
        // never come, so a large answer gets a context of its own, freed with
        // it; small ones share one, as a context costs about 2 ms to make.
        static JSCContext* shared_context = jsc_context_new();
        const bool large = answer->size() >= kOwnContextAnswerBytes;
        JSCContext* context = large ? jsc_context_new() : shared_context;
        // Read in place by its length, not copied and measured as a C string first.
        GBytes* text = g_bytes_new_static(answer->data(), answer->size());
        JSCValue* value = jsc_value_new_string_from_bytes(context, text);
        g_bytes_unref(text);
        // The script string is a copy; this one need not live through the next.
        std::string().swap(*answer);
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        if (large) g_object_unref(context);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
    });
  };
  // The posted text is read in place: a call may carry a whole document.
  std::unique_ptr<char, decltype(&g_free)> text(jsc_value_to_string(message), g_free);
  const std::string_view posted = text != nullptr ? std::string_view(text.get()) : std::string_view();
  const auto call = top_frame_message(g_shell->top_frame_key, posted);
  if (!call) {
    finish(std::unexpected(call.error()));
    return TRUE;
  }
  auto route = route_invoke(current_page_uri(), *call, g_shell->setup.context.granted_operations);
  text.reset();
  if (!route) {
    finish(std::unexpected(route.error()));
    return TRUE;
  }
  take_route(std::move(*route), finish);
  return TRUE;
}

}  // namespace

std::string new_top_frame_key() {
  unsigned char bytes[16] = {};
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (got > 0) have += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0xf];
  }
  return key;
}

void install_invoke(WebKitUserContentManager* content) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  const std::string invoke = top_frame_invoke_script(kMessageHandler, g_shell->top_frame_key);
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* invoke_script =
      webkit_user_script_new(invoke.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, invoke_script);
  webkit_user_script_unref(invoke_script);
  g_signal_connect(content, ("script-message-with-reply-received::" + std::string(kMessageHandler)).c_str(),
                   G_CALLBACK(on_invoke), nullptr);
}

}  // namespace brinmor::webview
