#pragma once
// The process's one shell, shared by the files of the GTK layer. Main thread only.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>
#include <string>

#include "webview/shell.hpp"

namespace brinmor::webview {

struct Shell {
  ShellSetup setup;
  // Known only to the shell's script in the top frame (see top_frame_message).
  std::string top_frame_key{};
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::set<std::string> listened_events{};
  // Made with the window, before the page can ask for a dialog.
  documents::DocumentDialogs dialogs{};
  int exit_code = 0;
};

// Null until run_shell starts.
extern Shell* g_shell;

// The address window "main" shows; empty without a window.
std::string current_page_uri();

}  // namespace brinmor::webview
