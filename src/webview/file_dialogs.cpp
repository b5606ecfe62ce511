/*
 * Shows the window's open and save file choosers and a replace-file question, and lets tasks ask
 * for them as blocking calls. ask_on_main, generic over the answer type, posts work to the main
 * thread that builds a dialog and hands it a callback fulfilling a shared promise, then blocks the
 * calling task on the matching future. The choosers answer with a path or nullopt, the question
 * with a bool. Each response handler takes ownership of its heap-held callback, disconnects,
 * releases the dialog, and only then reports. The parent is reached through a weak reference, so a
 * window already gone yields an error answer.
 */
#include "webview/file_dialogs.hpp"

#include <future>
#include <memory>
#include <utility>

#include "webview/main_thread.hpp"

namespace brinmor::webview {
namespace {

// GTK 3 matches filter patterns case-sensitively, so "REPORT.DOCX" would be
// hidden by "*.docx"; spell each letter both ways.
std::string case_blind_pattern(const std::string& extension) {
  // Each letter keeps its own case first: "XLSX" gives "*.[Xx][Ll][Ss][Xx]"; non-letters are
  // copied unchanged.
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
    if (gchar* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      path = filename;
      g_free(filename);
    }
  }
  // Disconnecting before the unref keeps any later response from reaching the freed holder; done
  // runs only after the dialog is released.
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

template <typename Answer>
using Show = std::function<void(GtkWindow* parent, std::function<void(Answer)> done)>;

// Blocks the calling task until the main thread has the answer.
template <typename Answer>
std::expected<Answer, std::string> ask_on_main(const std::shared_ptr<WeakWindow>& parent, Show<Answer> show) {
  using Result = std::expected<Answer, std::string>;
  // The main thread must stay free to show the dialog while the caller waits, so a request made on
  // it is refused with an error.
  if (on_main_thread()) {
    return std::unexpected(std::string("File dialogs must be requested from a task, not the main thread."));
  }
  // Both sides own the answer, so the main thread may still be inside
  // set_value when the task wakes and returns.
  auto answer = std::make_shared<std::promise<Result>>();
  auto future = answer->get_future();
  run_on_main([parent, show = std::move(show), answer] {
    // Yields a strong reference, or null once the window has been finalized; it is dropped once
    // the dialog is set up.
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(&parent->ref));
    if (window == nullptr) {
      answer->set_value(std::unexpected(std::string("The window that asked for the dialog is gone.")));
      return;
    }
    // The answer is moved into the promise, so the caller receives an optional path from the
    // choosers and a bool from the replace question.
    show(window, [answer](Answer chosen) { answer->set_value(std::move(chosen)); });
    g_object_unref(window);
  });
  return future.get();
}

void on_replace_response(GtkDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the callback allocated in show_replace_question, freeing it on return.
  std::unique_ptr<ReplaceDone> done(static_cast<ReplaceDone*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);
  // Only the Replace button counts as yes; Cancel, closing the window or any other response gives
  // false.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  (*done)(response == GTK_RESPONSE_ACCEPT);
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
  // The starting folder and the suggested name are set only when the request gives them.
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request.folder.c_str());
  if (!request.default_name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), request.default_name.c_str());
  show(dialog, std::move(done));
}

void show_replace_question(GtkWindow* parent, const std::string& path, ReplaceDone done) {
  // The toolkit's own question, in its own words, as the Save dialog asks it.
  gchar* name = g_filename_display_basename(path.c_str());
  gchar* folder_path = g_path_get_dirname(path.c_str());
  // Both the file and its folder are shown by last component: "/srv/docs/report.txt" gives
  // "report.txt" in "docs".
  gchar* folder = g_filename_display_basename(folder_path);
  // The texts are looked up in GTK 3's own translation domain, so the question reads as the
  // toolkit's save dialog words in the user's language, falling back to the English given here.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
      g_dgettext("gtk30", "A file named “%s” already exists.  Do you want to replace it?"), name);
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      g_dgettext("gtk30", "The file already exists in “%s”.  Replacing it will overwrite its contents."), folder);
  g_free(name);
  g_free(folder_path);
  g_free(folder);
  gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Cancel"), GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), g_dgettext("gtk30", "_Replace"), GTK_RESPONSE_ACCEPT);
  // Replace is the default response, so pressing Enter answers yes.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  g_signal_connect(dialog, "response", G_CALLBACK(on_replace_response), new ReplaceDone(std::move(done)));
  gtk_widget_show(dialog);
}

documents::DocumentDialogs make_document_dialogs(GtkWindow* parent) {
  auto weak = std::make_shared<WeakWindow>(parent);
  documents::DocumentDialogs dialogs;
  using Chosen = std::optional<std::string>;
  dialogs.open = [weak](const documents::OpenDialogRequest& request) {
    return ask_on_main<Chosen>(weak, [request](GtkWindow* window, FileDialogDone done) {
      show_open_dialog(window, request, std::move(done));
    });
  };
  dialogs.save = [weak](const documents::SaveDialogRequest& request) {
    return ask_on_main<Chosen>(weak, [request](GtkWindow* window, FileDialogDone done) {
      show_save_dialog(window, request, std::move(done));
    });
  };
  // Answers true only when Replace was chosen; a window already gone gives an error instead of
  // false.
  dialogs.confirm_replace = [weak](const std::string& path) {
    return ask_on_main<bool>(
        weak, [path](GtkWindow* window, ReplaceDone done) { show_replace_question(window, path, std::move(done)); });
  };
  return dialogs;
}

}  // namespace brinmor::webview
