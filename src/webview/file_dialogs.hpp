#pragma once
// Native Open and Save As dialogs for the document commands. The dialogs are
// modal, transient for the calling window, and shown on the main thread; the
// document task that asked waits for the answer on its own thread.
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "documents/document_commands.hpp"

namespace brinmor::webview {

// The chosen path as the system names it, or nothing when cancelled.
using FileDialogDone = std::function<void(std::optional<std::string> path)>;

// Main thread only. Show the dialog and return at once; `done` runs later on
// the main thread, exactly once. `parent` may be null.
void show_open_dialog(GtkWindow* parent, const documents::OpenDialogRequest& request, FileDialogDone done);
void show_save_dialog(GtkWindow* parent, const documents::SaveDialogRequest& request, FileDialogDone done);

// True when the person chose to replace the file.
using ReplaceDone = std::function<void(bool replace)>;

// Main thread only, like the dialogs: the toolkit's question whether the
// existing file at `path` may be replaced.
void show_replace_question(GtkWindow* parent, const std::string& path, ReplaceDone done);

// Dialogs for the document commands, to be called from task threads only:
// each call moves to the main thread, shows the dialog there with `parent` as
// its parent, and blocks the task until the person answers. The window is
// held weakly; once it is gone the dialogs answer an error.
documents::DocumentDialogs make_document_dialogs(GtkWindow* parent);

}  // namespace brinmor::webview
