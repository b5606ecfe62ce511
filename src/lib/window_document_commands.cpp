#include "lib/window_document_commands.hpp"

#include "documents/document_commands.hpp"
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
  if (command == nullptr) return std::nullopt;
  return TaskCommand([files, command](const json::Value& arguments) -> CommandAnswer {
    return command(*files, arguments, shell::main_window_document_dialogs());
  });
}

}  // namespace brinmor
