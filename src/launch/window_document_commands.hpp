#pragma once
// The page's command dispatch in a real window: the document commands bound
// to the writable-file set and the main window's file dialogs, tasks on the
// task pool, addresses to the desktop's default handler.
#include <memory>

#include "documents/document_files.hpp"
#include "launch/dispatcher.hpp"
#include "launch/task_pool.hpp"

namespace brinmor {

/** The dispatch context of the main window's page. */
std::shared_ptr<DispatchContext> window_dispatch_context(FileOpenRequests& requests, Bridge& bridge, TaskPool& tasks,
                                                         std::shared_ptr<documents::DocumentFiles> files);

}  // namespace brinmor
