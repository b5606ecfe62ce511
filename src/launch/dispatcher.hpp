#pragma once
// Routes the page's named commands to their handlers.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "documents/document_commands.hpp"
#include "file_open/file_open_requests.hpp"
#include "json/json_text.hpp"

namespace brinmor {

// One answer per call: compact JSON text, or the error text the page sees.
using CommandAnswer = std::expected<std::string, std::string>;
using Responder = std::function<void(CommandAnswer)>;

// A document command: blocks its task thread for dialogs and file work.
using DocumentCommand = documents::CommandAnswer (*)(documents::DocumentFiles& files, const json::Value& arguments,
                                                     const documents::DocumentDialogs& dialogs);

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
  // Runs a document command with the writable-file set and the window's
  // dialogs; called on a task thread.
  std::function<CommandAnswer(DocumentCommand command, const json::Value& arguments)> run_document_command;
};

enum class RunsOn { main_thread, task_pool };

struct NativeCommand {
  std::string_view name;
  RunsOn runs_on;
  // The arguments are the handler's: it may move what it keeps out of them.
  CommandAnswer (*handler)(DispatchContext& context, std::string_view name, json::Value& arguments);
};

// The program's commands: what dispatch matches, byte for byte.
std::span<const NativeCommand> native_commands();

// True when `name` is one of the program's commands; it then answers exactly
// once. False leaves the call to the shell, which refuses it. Task commands
// keep `context` past the return, so it must outlive them; they take the
// arguments along without copying them.
bool dispatch_command(std::string_view name, json::Value arguments, DispatchContext& context,
                      const Responder& respond);

}  // namespace brinmor
