/*
 * Binds the page's document commands and the window's services into a shared dispatch context. A
 * command name maps to one of the documents functions, wrapped as a task that holds the file set,
 * and the context's document lookup goes through that mapping.
 */
#include "lib/window_document_commands.hpp"

#include "documents/document_commands.hpp"
#include "lib/program_paths.hpp"
#include "shell/shell.hpp"

namespace brinmor {

std::optional<TaskCommand> document_command(const std::shared_ptr<documents::DocumentFiles>& files,
                                            std::string_view name) {
  using Command = documents::CommandAnswer (*)(documents::DocumentFiles&, const json::Value&,
                                               const documents::DocumentDialogs&);
  Command command = nullptr;
  if (name == "pick_document_file") command = documents::pick_document_file;
  if (name == "read_document_file") command = documents::read_document_file;
  if (name == "write_document_file") command = documents::write_document_file;
  if (name == "choose_document_file") command = documents::choose_document_file;
  // Any other name leaves command null, so nullopt tells the caller the name is not a document
  // command.
  if (command == nullptr) return std::nullopt;
  return TaskCommand([files, command](const json::Value& arguments) -> CommandAnswer {
    return command(*files, arguments, shell::main_window_document_dialogs());
  });
}

std::shared_ptr<DispatchContext> window_dispatch_context(FileOpenRequests& requests, Bridge& bridge, TaskPool& tasks,
                                                         std::shared_ptr<documents::DocumentFiles> files) {
  // The spawn lambda holds tasks by reference, so the pool must outlive the returned context.
  return std::make_shared<DispatchContext>(DispatchContext{
      requests,
      bridge,
      [&tasks](std::function<void()> work) { tasks.spawn(std::move(work)); },
      shell::open_with_default_handler,
      executable_path,
      resource_folder,
      [files = std::move(files)](std::string_view name) { return document_command(files, name); },
  });
}

}  // namespace brinmor
