/*
 * Builds the main window's DispatchContext. Task spawning goes to the task pool, addresses go to
 * the desktop's default handler, and the two program-path functions are passed along. Document
 * commands run against the shared DocumentFiles with the main window's dialogs.
 */
#include "launch/window_document_commands.hpp"

#include "launch/program_paths.hpp"
#include "webview/shell.hpp"

namespace brinmor {

std::shared_ptr<DispatchContext> window_dispatch_context(FileOpenRequests& requests, Bridge& bridge, TaskPool& tasks,
                                                         std::shared_ptr<documents::DocumentFiles> files) {
  return std::make_shared<DispatchContext>(DispatchContext{
      requests,
      bridge,
      [&tasks](std::function<void()> work) { tasks.spawn(std::move(work)); },
      webview::open_with_default_handler,
      executable_path,
      resource_folder,
      [files = std::move(files)](DocumentCommand command, const json::Value& arguments) {
        return command(*files, arguments, webview::main_window_document_dialogs());
      },
  });
}

}  // namespace brinmor
