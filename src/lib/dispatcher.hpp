#pragma once
// Routes the page's named commands to their handlers.
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "file_open/file_open_requests.hpp"
#include "json/json_text.hpp"

namespace brinmor {

// One answer per call: compact JSON text, or the error text the page sees.
using CommandAnswer = std::expected<std::string, std::string>;
using Responder = std::function<void(CommandAnswer)>;

// A task command: runs on a task thread with its whole argument object and
// answers through the responder when it ends.
using TaskCommand = std::function<CommandAnswer(const json::Value& arguments)>;

struct DispatchContext {
  FileOpenRequests& requests;
  Bridge& bridge;
  // Starts `work` on the task runtime.
  std::function<void(std::function<void()> work)> spawn_task;
  // Opens an address with the desktop's default handler, waiting for the launcher.
  std::function<std::expected<void, std::string>(const std::string& address)> open_address;
  // The running executable's path (lossy UTF-8), empty when unknown.
  std::function<std::string()> executable_path;
  // The application's resource folder, resolved; nullopt when it cannot be.
  std::function<std::optional<std::string>()> resource_folder;
  // The four document commands, by name.
  std::function<std::optional<TaskCommand>(std::string_view name)> document_command;
};

// True when `name` is one of the program's commands; it then answers exactly
// once. False leaves the call to the shell, which refuses it.
bool dispatch_command(std::string_view name, const json::Value& arguments, DispatchContext& context,
                      const Responder& respond);

// The AutomationInfo record as compact JSON.
std::string automation_info_json(DispatchContext& context);

}  // namespace brinmor
