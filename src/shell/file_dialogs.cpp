/*
 * Shows GTK native open and save file choosers for the document layer and turns their answers into
 * DialogAnswer values. A task calling DocumentDialogs.open or save blocks in ask_on_main while the
 * dialog is built and shown on the main thread. The dialog's response handler releases the dialog
 * and passes the chosen path, or nullopt, to a callback that fulfils the task's promise. The
 * parent window is held by one weak reference shared by both closures, so a request made after the
 * window is gone is answered with an error instead of a dialog.
 */
#include "shell/file_dialogs.hpp"

#include <future>
#include <memory>
#include <utility>

#include "shell/main_thread.hpp"

namespace brinmor::shell {
namespace {

// GTK 3 matches filter patterns case-sensitively, so "REPORT.DOCX" would be
// hidden by "*.docx"; spell each letter both ways.
std::string case_blind_pattern(const std::string& extension) {
  // For "docx" this builds "*.[dD][oO][cC][xX]"; dots, digits and other bytes are copied
  // unchanged, so "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
  std::string pattern = "*.";
  for (const char c : extension) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
      pattern += '[';
      pattern += c;
      pattern += other;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_filters(GtkFileChooser* chooser, const std::vector<documents::DocumentFilter>& filters) {
  // The first filter added becomes the selected one; with an empty list no filter is set.
  GtkFileFilter* first = nullptr;
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, case_blind_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
    if (first == nullptr) first = gtk_filter;
  }
  if (first != nullptr) gtk_file_chooser_set_filter(chooser, first);
}

struct Pending {
  FileDialogDone done;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the holder allocated in show, so it is freed on every path out of this
  // handler.
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Cancel, closing the dialog, or an accept that yields no local filename all give nullopt.
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = filename;
      g_free(filename);
    }
  }
  // Handlers are disconnected before the dialog is released, so no later response can reach the
  // freed holder; the unref drops the reference from gtk_file_chooser_native_new, and the callback
  // runs only after that.
  g_signal_handlers_disconnect_by_data(dialog, data);
  g_object_unref(dialog);
  pending->done(std::move(path));
}

void show(GtkFileChooserNative* dialog, FileDialogDone done) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The callback is moved into a heap holder because the signal carries only a raw pointer;
  // on_response deletes it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), new Pending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The parent window, held weakly: tasks may outlive it.
struct WeakWindow {
  GWeakRef ref;
  explicit WeakWindow(GtkWindow* window) { g_weak_ref_init(&ref, window); }
  ~WeakWindow() { g_weak_ref_clear(&ref); }
  WeakWindow(const WeakWindow&) = delete;
  WeakWindow& operator=(const WeakWindow&) = delete;
};

using Show = std::function<void(GtkWindow* parent, FileDialogDone done)>;

// Blocks the calling task until the main thread has the answer.
documents::DialogAnswer ask_on_main(const std::shared_ptr<WeakWindow>& parent, Show show) {
  // The dialog is shown by the main thread while the caller waits on the future, so a request made
  // on the main thread itself is refused with an error rather than waited for.
  if (on_main_thread()) {
    return std::unexpected(std::string("File dialogs must be requested from a task, not the main thread."));
  }
  // Both sides own the answer, so the main thread may still be inside
  // set_value when the task wakes and returns.
  auto answer = std::make_shared<std::promise<documents::DialogAnswer>>();
  auto future = answer->get_future();
  run_on_main([parent, show = std::move(show), answer] {
    // Yields a strong reference, or null once the window has been finalized; the reference keeps
    // the window alive while the dialog is set up and is dropped afterwards.
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&parent->ref));
    if (window == nullptr) {
      answer->set_value(std::unexpected(std::string("The window that asked for the dialog is gone.")));
      return;
    }
    // show only sets the dialog up and returns; the promise is fulfilled later from on_response.
    show(window, [answer](std::optional<std::string> path) { answer->set_value(std::move(path)); });
    g_object_unref(window);
  });
  return future.get();
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const documents::OpenDialogRequest& request, FileDialogDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
  show(dialog, std::move(done));
}

void show_save_dialog(GtkWindow* parent, const documents::SaveDialogRequest& request, FileDialogDone done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
  add_filters(GTK_FILE_CHOOSER(dialog), request.filters);
  if (!request.default_name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request.default_name.c_str());
  show(dialog, std::move(done));
}

documents::DocumentDialogs make_document_dialogs(GtkWindow* parent) {
  // One weak reference is shared by both closures and lives as long as either of them.
  auto weak = std::make_shared<WeakWindow>(parent);
  documents::DocumentDialogs dialogs;
  dialogs.open = [weak](const documents::OpenDialogRequest& request) {
    // The request is copied into the closure, which runs later on the main thread.
    return ask_on_main(weak, [request](GtkWindow* window, FileDialogDone done) {
      show_open_dialog(window, request, std::move(done));
    });
  };
  dialogs.save = [weak](const documents::SaveDialogRequest& request) {
    return ask_on_main(weak, [request](GtkWindow* window, FileDialogDone done) {
      show_save_dialog(window, request, std::move(done));
    });
  };
  return dialogs;
}

}  // namespace brinmor::shell
