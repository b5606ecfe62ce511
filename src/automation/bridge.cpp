/*
 * Implements the bridge operations, each under the mutex that guards the field it touches, so tool
 * threads, transport threads and the main thread can call them at once.
 */
#include "automation/bridge.hpp"

namespace brinmor {

void set_app_handle(Bridge& bridge, AppHandle handle) {
  std::lock_guard lock(bridge.app_mutex);
  // Only the first handle is kept; later calls change nothing.
  if (!bridge.app_handle) bridge.app_handle = std::move(handle);
}

std::optional<AppHandle> app_handle(Bridge& bridge) {
  std::lock_guard lock(bridge.app_mutex);
  return bridge.app_handle;
}

void mark_ready(Bridge& bridge) {
  {
    std::lock_guard lock(bridge.ready_mutex);
    // ready is set under ready_mutex before the notify, so a waiter that checks ready under that
    // mutex cannot miss the wakeup.
    bridge.ready = true;
  }
  bridge.ready_changed.notify_all();
}

void deliver_reply(Bridge& bridge, std::uint64_t id, json::Value reply) {
  std::lock_guard lock(bridge.pending_mutex);
  const auto slot = bridge.pending.find(id);
  if (slot == bridge.pending.end()) return;
  // set_value never blocks; a waiter that has gone simply never reads it.
  slot->second.set_value(std::move(reply));
  // Erasing the slot means a second reply for the same id finds nothing and is dropped.
  bridge.pending.erase(slot);
}

std::string reply_timeout_message(const Bridge& bridge, std::string_view tool) {
  // Whole seconds, truncated: a timeout of 1500 ms reads as 1s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(bridge.reply_timeout).count();
  return "Timed out after " + std::to_string(seconds) + "s waiting for " + std::string(tool);
}

HttpStatus http_status(Bridge& bridge) {
  std::lock_guard lock(bridge.http_mutex);
  return HttpStatus{bridge.http.server != nullptr, bridge.http.last_error};
}

std::expected<void, std::string> set_http_enabled(Bridge& bridge, bool enabled) {
  if (!bridge.http_switch) return std::unexpected(std::string("The HTTP transport is not available"));
  return bridge.http_switch(bridge, enabled);
}

}  // namespace brinmor
