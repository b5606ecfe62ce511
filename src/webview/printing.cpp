#include "webview/printing.hpp"

#include <string>

#include "webview/shell_state.hpp"

namespace brinmor::webview {
namespace {

// WebKitGTK lays a printed page out 1.25 times as wide as the paper's width in
// points and shrinks it to fit, so a CSS pixel prints at 0.8 pt. Zooming the
// print copy by 0.75 / 0.8 prints a CSS inch as an inch, and paper pages hold
// what the editor's pages hold. (The toolkit's print scale would do the same
// for the text but not for page breaks, which WebKit places unscaled.)
// The page reads the zoom to lay its copy out as the printer will before printing.
constexpr const char* kPrintAtCssSize =
    ":root { --print-zoom: 0.9375; } @media print { #print-document { zoom: var(--print-zoom); } }";

// The person's printer and its options, kept from one print to the next run.
std::string print_settings_path() {
  gchar* path = g_build_filename(g_get_user_config_dir(), "brinmorwrite", "print-settings.ini", nullptr);
  std::string result = path;
  g_free(path);
  return result;
}

GtkPrintSettings* load_print_settings() {
  GtkPrintSettings* settings = gtk_print_settings_new_from_file(print_settings_path().c_str(), nullptr);
  return settings != nullptr ? settings : gtk_print_settings_new();
}

void keep_print_settings(GtkPrintSettings* settings) {
  const std::string path = print_settings_path();
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  gtk_print_settings_to_file(settings, path.c_str(), nullptr);
}

// The paper the page asked for as [width, height, top, right, bottom, left] in
// millimetres; null when the page gave no such answer.
GtkPageSetup* page_setup_from(JSCValue* paper) {
  if (paper == nullptr || !jsc_value_is_array(paper)) return nullptr;
  double mm[6] = {};
  for (guint i = 0; i < 6; ++i) {
    JSCValue* item = jsc_value_object_get_property_at_index(paper, i);
    const bool number = jsc_value_is_number(item);
    if (number) mm[i] = jsc_value_to_double(item);
    g_object_unref(item);
    if (!number || !(mm[i] >= 0)) return nullptr;
  }
  if (mm[0] <= 0 || mm[1] <= 0) return nullptr;
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* size = gtk_paper_size_new_custom("brinmorwrite", "Document page", mm[0], mm[1], GTK_UNIT_MM);
  gtk_page_setup_set_paper_size(setup, size);
  gtk_paper_size_free(size);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, mm[2], GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, mm[3], GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, mm[4], GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, mm[5], GTK_UNIT_MM);
  return setup;
}

// WebKitGTK takes its paper from the toolkit, not from the page's @page rule:
// the page names its paper, then the toolkit's print dialog runs over the window.
void print_on_paper(GObject* view, GAsyncResult* result, gpointer data) {
  auto* operation = static_cast<WebKitPrintOperation*>(data);
  JSCValue* paper = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (GtkPageSetup* setup = page_setup_from(paper)) {
    webkit_print_operation_set_page_setup(operation, setup);
    g_object_unref(setup);
  }
  if (paper != nullptr) g_object_unref(paper);
  GtkPrintSettings* settings = load_print_settings();
  webkit_print_operation_set_print_settings(operation, settings);
  g_object_unref(settings);
  if (g_shell->window != nullptr && webkit_print_operation_run_dialog(operation, GTK_WINDOW(g_shell->window)) ==
                                        WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    keep_print_settings(webkit_print_operation_get_print_settings(operation));
  }
  g_object_unref(operation);
}

// The page's window.print(). The page is not asked while it waits for this
// handler; the print itself comes later and fills the print copy through the
// page's "beforeprint" event. It runs on an operation of its own: the one
// handed in is meant to print within this handler, and run later it never
// ends its print, so the page would stay laid out for paper ("afterprint"
// never comes) until the next print.
gboolean on_print(WebKitWebView* view, WebKitPrintOperation*, gpointer) {
  static constexpr const char* kAskPaper = "window.__brinmorwriteShell?.printPaper?.() ?? null";
  webkit_web_view_evaluate_javascript(view, kAskPaper, -1, nullptr, nullptr, nullptr, print_on_paper,
                                      webkit_print_operation_new(view));
  return TRUE;
}

}  // namespace

void add_print_style(WebKitUserContentManager* content) {
  WebKitUserStyleSheet* print_size = webkit_user_style_sheet_new(kPrintAtCssSize, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                 WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, print_size);
  webkit_user_style_sheet_unref(print_size);
}

void connect_printing(WebKitWebView* view) { g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr); }

}  // namespace brinmor::webview
