/*
 * Builds the shell's GTK windows, each holding one WebKit view, from the window records. It runs
 * the GTK loop and offers the program blocking and queued access to the view from other threads.
 * run_shell creates the shared Shell and its top-frame key. It then starts the loop, whose first
 * idle pass creates every window and hands the program an AppHandle. Window and view live in
 * g_shell and are cleared when the window is destroyed, so later callers see a closed window.
 * Every GTK and WebKit call runs on the loop's thread, either directly or through run_on_main.
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <memory>

#include "config/embedded_files.hpp"
#include "webview/file_dialogs.hpp"
#include "webview/invoke_rules.hpp"
#include "webview/main_thread.hpp"
#include "webview/page_events.hpp"
#include "webview/page_invoke.hpp"
#include "webview/page_policy.hpp"
#include "webview/page_schemes.hpp"
#include "webview/printing.hpp"
#include "webview/shell_state.hpp"

namespace brinmor::webview {

// Created by run_shell before the loop starts; the signal handlers here read it without checking
// for null.
Shell* g_shell = nullptr;

// Empty before the shell exists or after the window closes, which is_own_page then refuses.
std::string current_page_uri() {
  if (g_shell == nullptr || g_shell->view == nullptr) return {};
  const char* uri = webkit_web_view_get_uri(g_shell->view);
  return uri != nullptr ? uri : "";
}

namespace {

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  // Keeps the record's title while the page has no title or an empty one.
  if (title != nullptr && *title != '\0') gtk_window_set_title(GTK_WINDOW(window), title);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && g_shell->setup.page_loaded) g_shell->setup.page_loaded();
}

void quit_loop(int code) {
  g_shell->exit_code = code;
  gtk_main_quit();
}

// Closing the window is how a person quits: an ordinary end.
void on_window_destroyed(GtkWidget*, gpointer) {
  // Cleared so that evaluate_in_main, main_window_exists and present_main_window treat the window
  // as gone.
  g_shell->window = nullptr;
  g_shell->view = nullptr;
  quit_loop(0);
}

GdkPixbuf* window_icon() {
  // If the embedded icon is missing or cannot be decoded, this returns nullptr and the window
  // keeps GTK's default icon.
  auto icon = config::serve_embedded_file(g_shell->setup.context.files, "/icons/brinmor-write.png");
  if (!icon) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* scaled = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes.data()), icon->bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    // A scaled copy is returned, so the pixbuf owned by the loader can go with it.
    scaled = gdk_pixbuf_scale_simple(gdk_pixbuf_loader_get_pixbuf(loader), 32, 32, GDK_INTERP_BILINEAR);
  }
  g_object_unref(loader);
  return scaled;
}

WebKitWebContext* make_web_context(const config::WindowRecord& record) {
  WebKitWebsiteDataManager* data = nullptr;
  // An ephemeral manager keeps cookies and storage only in memory for this run.
  if (record.private_data_store) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    gchar* data_dir = g_build_filename(g_get_user_data_dir(), "brinmorwrite", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "brinmorwrite", nullptr);
    data = webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // Drops this function's reference; from here the web context holds the manager.
  g_object_unref(data);

  register_schemes(context);
  return context;
}

void create_window(const config::WindowRecord& record) {
  WebKitWebContext* context = make_web_context(record);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // install_invoke reads g_shell->top_frame_key, so run_shell must create the key before any
  // window is built.
  install_invoke(content);
  add_print_style(content);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-javascript", TRUE, "javascript-can-access-clipboard", TRUE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      // Composited frames cost a full redraw of the window on every caret blink
      // (a tenth of a core in software GL); the editor's 2D pages need no GPU layers.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
  // The view was made with the settings, content manager and context, so these local references
  // can be released.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_set_name(window, record.label.c_str());
  gtk_window_set_title(GTK_WINDOW(window), record.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), record.width, record.height);
  GdkGeometry limits{};
  limits.min_width = record.min_width;
  limits.min_height = record.min_height;
  // Only the minimum size is hinted; the maximum stays unbounded.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(window), record.resizable);
  if (GdkPixbuf* icon = window_icon()) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The stage's colour until the page paints, instead of a light flash: in
  // the view, and in the window around it before the view first draws.
  constexpr GdkRGBA kStageColour{0x10 / 255.0, 0x12 / 255.0, 0x16 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &kStageColour);
  GtkCssProvider* window_look = gtk_css_provider_new();
  // Matches kStageColour, so the window and view show the same colour before the first paint.
  gtk_css_provider_load_from_data(window_look, "window { background-color: #101216; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(window_look),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(window_look);

  connect_page_policy(view);
  connect_printing(view);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  connect_page_events(window, view);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);

  g_shell->window = window;
  g_shell->view = view;
  // The dialogs are bound to this window, for main_window_document_dialogs to hand out.
  g_shell->dialogs = make_document_dialogs(GTK_WINDOW(window));
  const std::string start = std::string(kPageOrigin) + "/" + record.start_page;
  webkit_web_view_load_uri(view, start.c_str());
  if (record.visible) gtk_widget_show_all(window);
  if (record.focused) gtk_widget_grab_focus(GTK_WIDGET(view));
}

// Runs `work` on the main thread and waits for its answer; called from
// agent threads, or directly when already on the main thread.
template <typename T>
T on_main_and_wait(std::function<T()> work) {
  // Queuing and then waiting on the main thread would block the loop that must run the work, so
  // the work runs in place here.
  if (on_main_thread()) return work();
  auto answer = std::make_shared<std::promise<T>>();
  auto result = answer->get_future();
  // The promise is shared because the queued closure and this waiting thread both hold it; get()
  // then blocks until set_value.
  run_on_main([work = std::move(work), answer] { answer->set_value(work()); });
  return result.get();
}

void on_script_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes ownership of the callback allocated when the script was queued, so it is freed on every
  // path out of this function.
  const std::unique_ptr<ScriptThrew> threw(static_cast<ScriptThrew*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  // Any other error, such as an unreturnable result, is freed without reaching the callback.
  if (error == nullptr) return;
  // A result the engine cannot hand back (a promise, say) is no failure of the script.
  if (g_error_matches(error, WEBKIT_JAVASCRIPT_ERROR, WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) && *threw) {
    (*threw)(error->message);
  }
  g_error_free(error);
}

// Each member may be called from any thread. The first two wait for the main thread's answer, and
// request_exit only queues.
AppHandle make_app_handle() {
  AppHandle handle;
  handle.evaluate_in_main = [](const std::string& script, ScriptThrew threw) {
    // Capturing by reference is sound because on_main_and_wait returns only after the work has
    // finished.
    return on_main_and_wait<std::expected<void, std::string>>([&script, &threw]() -> std::expected<void, std::string> {
      if (g_shell->view == nullptr) return std::unexpected(std::string("the window is closed"));
      // Tool arguments carry document text: never hand them to a foreign page.
      if (!is_own_page(current_page_uri()))
        return std::unexpected(std::string("the window shows no Brinmor Write page"));
      webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, on_script_evaluated, new ScriptThrew(std::move(threw)));
      return {};
    });
  };
  handle.main_window_exists = [] { return on_main_and_wait<bool>([] { return g_shell->window != nullptr; }); };
  // Queued rather than run directly, so work queued before it still runs before the loop quits.
  handle.request_exit = [] { run_on_main([] { quit_loop(0); }); };
  return handle;
}

gboolean on_ready(gpointer) {
  // Each window is created before the program's setup runs, so the handle finds a view.
  for (const auto& record : g_shell->setup.context.windows) create_window(record);
  if (g_shell->setup.setup) g_shell->setup.setup(make_app_handle());
  return G_SOURCE_REMOVE;
}

}  // namespace

bool init_display(std::string& reason) {
  // No argv is passed, so GTK reads no command-line options.
  if (gtk_init_check(nullptr, nullptr)) return true;
  reason = "cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";
  return false;
}

int run_shell(ShellSetup setup) {
  // GLib sends informational messages to standard output by default, which
  // belongs to MCP answers when serving over stdio.
  g_log_writer_default_set_use_stderr(TRUE);
  // The page owns every Ctrl and Alt key: no GTK accelerators or mnemonics.
  g_object_set(gtk_settings_get_default(), "gtk-enable-accels", FALSE, "gtk-enable-mnemonics", FALSE, nullptr);
  // The key is made once per run and shared by every window's invoke script.
  g_shell = new Shell{.setup = std::move(setup), .top_frame_key = new_top_frame_key()};
  // High priority, so windows are created as soon as gtk_main starts, ahead of ordinary idle work.
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, nullptr, nullptr);
  gtk_main();
  // This is 0 after a normal close or request_exit, and otherwise whatever quit_loop was last
  // given.
  return g_shell->exit_code;
}

void present_main_window() {
  run_on_main([] {
    // Queued work can run after the window is gone or before any window exists, so this guard
    // turns both cases into no-ops.
    if (g_shell == nullptr || g_shell->window == nullptr) return;
    auto* window = GTK_WINDOW(g_shell->window);
    gtk_window_deiconify(window);
    gtk_widget_show(g_shell->window);
    gtk_window_present(window);
  });
}

std::expected<void, std::string> open_with_default_handler(const std::string& address) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) return {};
  // Uses GLib's message when there is one, and a fixed fallback when the launch failed without a
  // GError.
  std::string message = error != nullptr ? error->message : "Could not open the address";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(message);
}

documents::DocumentDialogs main_window_document_dialogs() { return g_shell->dialogs; }

}  // namespace brinmor::webview
