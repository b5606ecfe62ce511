#pragma once
// The page's four document commands, bound to the writable-file set and the
// main window's file dialogs.
#include <memory>
#include <optional>
#include <string_view>

#include "documents/document_files.hpp"
#include "lib/dispatcher.hpp"

namespace brinmor {

/** The task for a document command, or nothing when `name` is not one. */
std::optional<TaskCommand> document_command(const std::shared_ptr<documents::DocumentFiles>& files,
                                            std::string_view name);

}  // namespace brinmor
