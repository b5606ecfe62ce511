/*
 * Carries a tool call from an agent thread into the page and back. run_in_page waits for
 * automation_ready and registers a promise under a fresh id in bridge.pending. It then queues a
 * script that calls the page's automation runner with that id, and blocks on the future until
 * deliver_reply fulfils it or reply_timeout passes. The reply's ok flag chooses between a failure
 * text and a ToolOutput.
 */
#include <chrono>
#include <future>

#include "automation/bridge.hpp"

namespace brinmor {
namespace {

using Clock = std::chrono::steady_clock;

bool wait_until_ready(Bridge& bridge) {
  const auto start = Clock::now();
  std::unique_lock lock(bridge.ready_mutex);
  // The limit counts from the call's start, however often the thread wakes.
  while (!bridge.ready) {
    const auto elapsed = Clock::now() - start;
    // Once the elapsed time reaches ready_timeout the loop stops, and the result is whatever ready
    // holds at that moment.
    if (elapsed >= bridge.ready_timeout) break;
    bridge.ready_changed.wait_for(lock, bridge.ready_timeout - elapsed);
  }
  return bridge.ready;
}

std::string page_script(std::uint64_t id, const std::string& tool, const json::Value& arguments) {
  // The tool name and the arguments both pass through json::write, so the name reaches the script
  // as a quoted string, as in run(7, "tool", {...}).
  return "window.__brinmorwriteAutomation.run(" + std::to_string(id) + ", " + json::write(json::Value(tool)) + ", " +
         json::write(arguments) + ")";
}

void forget(Bridge& bridge, std::uint64_t id) {
  std::lock_guard lock(bridge.pending_mutex);
  bridge.pending.erase(id);
}

std::string failure_text(const json::Value& reply) {
  // An error "Bad" with messages ["a", 3, "b"] gives "Bad (a; b)"; without an error string the
  // text stays "Command failed".
  std::string text = "Command failed";
  if (reply.is_object()) {
    const auto error = reply.find("error");
    if (error != reply.end() && error->is_string()) text = error->get<std::string>();
    const auto messages = reply.find("messages");
    if (messages != reply.end() && messages->is_array()) {
      std::string joined;
      for (const auto& message : *messages) {
        if (!message.is_string()) continue;
        if (!joined.empty()) joined += "; ";
        joined += message.get<std::string>();
      }
      if (!joined.empty()) text += " (" + joined + ")";
    }
  }
  return text;
}

}  // namespace

std::expected<ToolOutput, std::string> run_in_page(Bridge& bridge, const std::string& tool,
                                                   const json::Value& arguments) {
  if (!wait_until_ready(bridge)) return std::unexpected("Brinmor Write's window did not finish loading");
  const auto handle = app_handle(bridge);
  if (!handle) return std::unexpected("Brinmor Write is still starting");
  if (!handle->main_window_exists || !handle->main_window_exists()) {
    return std::unexpected("Brinmor Write's window is closed");
  }

  // fetch_add gives each call its own id, starting at 1, so concurrent calls never share a pending
  // slot.
  const std::uint64_t id = bridge.next_id.fetch_add(1);
  std::future<json::Value> reply_slot;
  {
    std::promise<json::Value> sender;
    reply_slot = sender.get_future();
    std::lock_guard lock(bridge.pending_mutex);
    // The slot is registered before the script is queued, so a reply that arrives at once still
    // finds it.
    bridge.pending.emplace(id, std::move(sender));
  }

  // A script that throws never reaches the page's queue, so nothing else would answer it.
  ScriptThrew threw = [owner = bridge.weak_from_this(), id](std::string exception) {
    // The weak reference means a throw reported after the bridge is gone does nothing.
    if (const auto bridge_now = owner.lock()) {
      deliver_reply(*bridge_now, id, json::Value{{"ok", false}, {"error", "Could not reach the page: " + exception}});
    }
  };
  const auto queued = handle->evaluate_in_main
                          ? handle->evaluate_in_main(page_script(id, tool, arguments), std::move(threw))
                          : std::expected<void, std::string>(std::unexpected("no script runner"));
  if (!queued) {
    // The entry is removed here, because no reply can come for a script that was never queued.
    forget(bridge, id);
    return std::unexpected("Could not reach the page: " + queued.error());
  }

  // This deadline counts from the queuing, separately from the ready wait.
  const auto deadline = Clock::now() + bridge.reply_timeout;
  const bool answered = reply_slot.wait_until(deadline) == std::future_status::ready;
  // After a timeout the entry is still there; from now on a reply for it is dropped.
  forget(bridge, id);
  if (!answered) return std::unexpected(reply_timeout_message(bridge, tool));

  const json::Value reply = reply_slot.get();
  // Anything but a boolean ok equal to true counts as a failure, including a missing ok or the
  // string "true".
  const bool ok = reply.is_object() && reply.contains("ok") && reply["ok"].is_boolean() && reply["ok"].get<bool>();
  if (!ok) return std::unexpected(failure_text(reply));

  ToolOutput output{json::Value(nullptr), json::Value::object()};
  // A reply without a value leaves the output value null.
  if (const auto value = reply.find("value"); value != reply.end()) output.value = *value;
  if (const auto messages = reply.find("messages");
      messages != reply.end() && messages->is_array() && !messages->empty()) {
    // An empty messages array adds no member to extras.
    output.extras["messages"] = *messages;
  }
  // The page's summary is passed on under the name "state".
  if (const auto summary = reply.find("summary"); summary != reply.end()) output.extras["state"] = *summary;
  return output;
}

}  // namespace brinmor
