#pragma once
// Stands in for the shell and the page: evaluate_in_main decodes the bridge's
// script and answers through deliver_reply from another thread, as the page
// does through the main thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "automation/bridge.hpp"
#include "json/json_text.hpp"

namespace brinmor::testing {

struct PageCall {
  std::uint64_t id = 0;
  std::string tool;
  json::Value arguments;
};

// Answers a call with a reply, or nullopt to stay silent.
using PageResponder = std::function<std::optional<json::Value>(const PageCall&)>;

struct FakePage {
  PageResponder respond = [](const PageCall&) { return json::Value{{"ok", true}, {"value", nullptr}}; };
  std::atomic<bool> window_open{true};
  std::optional<std::string> refusal;    // evaluate_in_main fails with this text
  std::optional<std::string> exception;  // the script is queued, then throws this
  std::atomic<int> exit_requests{0};

  std::mutex mutex;
  std::vector<std::string> scripts;
  std::vector<PageCall> calls;

  std::vector<std::string> seen_scripts() {
    std::lock_guard lock(mutex);
    return scripts;
  }
  std::vector<PageCall> seen_calls() {
    std::lock_guard lock(mutex);
    return calls;
  }
};

// Answers each call with its argument "n" after a moment in the page, and
// keeps the most calls that were ever in the page at once.
struct OverlapCounter {
  std::atomic<int> in_page{0};
  std::atomic<int> most_in_page{0};

  PageResponder responder() {
    return [this](const PageCall& call) -> std::optional<json::Value> {
      const int now = ++in_page;
      if (now > most_in_page) most_in_page = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      --in_page;
      return json::Value{{"ok", true}, {"value", call.arguments["n"]}};
    };
  }
};

// "window.__brinmorwriteAutomation.run(ID, TOOL, ARGS)" read back as JSON.
inline std::optional<PageCall> decode_script(const std::string& script) {
  static const std::string prefix = "window.__brinmorwriteAutomation.run(";
  if (script.rfind(prefix, 0) != 0 || script.empty() || script.back() != ')') return std::nullopt;
  auto parts = json::parse("[" + script.substr(prefix.size(), script.size() - prefix.size() - 1) + "]");
  if (!parts || parts->size() != 3 || !(*parts)[0].is_number_unsigned() || !(*parts)[1].is_string()) {
    return std::nullopt;
  }
  return PageCall{(*parts)[0].get<std::uint64_t>(), (*parts)[1].get<std::string>(), (*parts)[2]};
}

inline AppHandle fake_app_handle(const std::shared_ptr<Bridge>& bridge, const std::shared_ptr<FakePage>& page) {
  std::weak_ptr<Bridge> weak = bridge;
  AppHandle handle;
  handle.evaluate_in_main = [weak, page](const std::string& script,
                                         ScriptThrew threw) -> std::expected<void, std::string> {
    if (page->refusal) return std::unexpected(*page->refusal);
    if (page->exception) {
      std::thread([threw = std::move(threw), exception = *page->exception] { threw(exception); }).detach();
      return {};
    }
    auto call = decode_script(script);
    {
      std::lock_guard lock(page->mutex);
      page->scripts.push_back(script);
      if (call) page->calls.push_back(*call);
    }
    if (!call) return {};
    std::thread([weak, page, call = *call] {
      const auto reply = page->respond(call);
      if (!reply) return;
      if (auto bridge_now = weak.lock()) deliver_reply(*bridge_now, call.id, *reply);
    }).detach();
    return {};
  };
  handle.main_window_exists = [page] { return page->window_open.load(); };
  handle.request_exit = [page] { ++page->exit_requests; };
  return handle;
}

// A Bridge whose page is loaded and answered by `page`.
inline std::shared_ptr<Bridge> bridge_with_page(const std::shared_ptr<FakePage>& page, std::uint16_t port = 47817,
                                                HttpSwitch http_switch = {}) {
  auto bridge = std::make_shared<Bridge>(port, false, std::move(http_switch));
  set_app_handle(*bridge, fake_app_handle(bridge, page));
  mark_ready(*bridge);
  return bridge;
}

}  // namespace brinmor::testing
