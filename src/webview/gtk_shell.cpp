#include <gtk/gtk.h>
#include <sys/random.h>
#include <webkit2/webkit2.h>

#include <future>
#include <memory>
#include <optional>
#include <set>
#include <variant>

#include "config/embedded_files.hpp"
#include "webview/drop_rules.hpp"
#include "webview/file_dialogs.hpp"
#include "webview/main_thread.hpp"
#include "webview/shell.hpp"

namespace brinmor::webview {
namespace {

constexpr const char* kMessageHandler = "brinmorwrite";
constexpr const char* kCloseRequestedEvent = "brinmorwrite:close-requested";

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

Shell* g_shell = nullptr;

std::string random_key() {
  unsigned char bytes[16] = {};
  std::size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + have, sizeof bytes - have, 0);
    if (got > 0) have += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (const unsigned char byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0xf];
  }
  return key;
}

std::string current_page_uri() {
  if (g_shell == nullptr || g_shell->view == nullptr) return {};
  const char* uri = webkit_web_view_get_uri(g_shell->view);
  return uri != nullptr ? uri : "";
}

// A stream over `bytes` that owns them until WebKit has read them.
GInputStream* stream_over(std::string bytes, gint64& size) {
  auto* owned = new std::string(std::move(bytes));
  size = static_cast<gint64>(owned->size());
  GBytes* wrapped = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(wrapped);
  g_bytes_unref(wrapped);
  return stream;
}

// --- brinmorwrite:// — the embedded page files -------------------------------

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = config::serve_embedded_file(g_shell->setup.context.files, path != nullptr ? path : "");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page file matches the request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  gint64 size = 0;
  GInputStream* stream = stream_over(std::move(file->bytes), size);
  webkit_uri_scheme_request_finish(request, stream, size, file->content_type.c_str());
  g_object_unref(stream);
}

// --- other schemes: handed to the program's handlers on the main thread -------

std::string read_body(WebKitURISchemeRequest* request) {
  std::string body;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (stream == nullptr) return body;
  char buffer[16384];
  while (true) {
    gsize read = 0;
    if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr) || read == 0) break;
    body.append(buffer, read);
    if (read < sizeof buffer) break;
  }
  g_object_unref(stream);
  return body;
}

void serve_program_scheme(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* handler = static_cast<const SchemeHandler*>(user_data);
  SchemeRequest incoming;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  incoming.method = method != nullptr ? method : "GET";
  incoming.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
          static_cast<Headers*>(data)->emplace_back(name, value);
        },
        &incoming.headers);
  }
  incoming.body = read_body(request);
  SchemeResponse answer = (*handler)(incoming);

  gint64 size = 0;
  GInputStream* stream = stream_over(std::move(answer.body), size);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
      webkit_uri_scheme_response_set_content_type(response, value.c_str());
    }
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// --- the invoke mechanism ----------------------------------------------------

void destroy_main_window() {
  if (g_shell->window != nullptr) gtk_widget_destroy(g_shell->window);
}

template <typename... Visitor>
struct Overloaded : Visitor... {
  using Visitor::operator()...;
};

void take_route(InvokeRoute route, const InvokeResponder& finish) {
  std::visit(Overloaded{
                 [&](ListenToEvent& call) {
                   g_shell->listened_events.insert(call.event);
                   finish(std::string("null"));
                 },
                 [&](StopListeningToEvent& call) {
                   g_shell->listened_events.erase(call.event);
                   finish(std::string("null"));
                 },
                 [&](DestroyMainWindow&) {
                   // Answer first: the page goes away with its window.
                   finish(std::string("null"));
                   run_on_main(destroy_main_window);
                 },
                 [&](ProgramCommand& call) {
                   if (!g_shell->setup.commands(call.name, call.arguments, finish)) {
                     finish(std::unexpected(command_not_found(call.name)));
                   }
                 },
             },
             route);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  webkit_script_message_reply_ref(reply);
  auto finish = [reply](const InvokeAnswer& answer) {
    run_on_main([reply, answer] {
      if (answer) {
        // The answer crosses to the page as JSON text; the page parses it.
        static JSCContext* reply_context = jsc_context_new();
        JSCValue* value = jsc_value_new_string(reply_context, answer->c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
      }
      webkit_script_message_reply_unref(reply);
    });
  };
  char* text = jsc_value_to_string(message);
  const std::string posted = text != nullptr ? text : "";
  g_free(text);
  const auto call = top_frame_message(g_shell->top_frame_key, posted);
  if (!call) {
    finish(std::unexpected(call.error()));
    return TRUE;
  }
  auto route = route_invoke(current_page_uri(), *call, g_shell->setup.context.granted_operations);
  if (!route) {
    finish(std::unexpected(route.error()));
    return TRUE;
  }
  take_route(std::move(*route), finish);
  return TRUE;
}

// --- window behaviour ---------------------------------------------------------

// The window never leaves the program's own page and never opens new views.
// A followed link is a link of the document (the page has none of its own):
// it goes nowhere, neither away from the page, which would lose the document,
// nor to another program, which would fetch what the document names.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view target = uri != nullptr ? uri : "";
  const bool followed_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !followed_link &&
      (is_own_page(target) || target == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Undo belongs to the page, and reloading or navigating would lose the document.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
      case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT: webkit_context_menu_remove(menu, item); break;
      default: {
        GAction* gaction = webkit_context_menu_item_get_gaction(item);
        const char* name = gaction != nullptr ? g_action_get_name(gaction) : nullptr;
        if (name != nullptr && (g_ascii_strcasecmp(name, "undo") == 0 || g_ascii_strcasecmp(name, "redo") == 0)) {
          webkit_context_menu_remove(menu, item);
        }
        break;
      }
    }
  }
  g_list_free(items);
  return FALSE;
}

// Menu paste reads the clipboard; only our own page may.
gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && is_own_page(current_page_uri())) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

// --- printing ---------------------------------------------------------------

// WebKitGTK lays a printed page out 1.25 times as wide as the paper's width in
// points and shrinks it to fit, so a CSS pixel prints at 0.8 pt. Zooming the
// print copy by 0.75 / 0.8 prints a CSS inch as an inch, and paper pages hold
// what the editor's pages hold. (The toolkit's print scale would do the same
// for the text but not for page breaks, which WebKit places unscaled.)
constexpr const char* kPrintAtCssSize = "@media print { #print-document { zoom: 0.9375; } }";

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

void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer window) {
  const char* title = webkit_web_view_get_title(view);
  if (title != nullptr && *title != '\0') gtk_window_set_title(GTK_WINDOW(window), title);
}

// Sends `event` with a JSON payload to the page.
void emit_event(std::string_view event, const std::string& payload_json) {
  const std::string script = "window.__brinmorwriteShell && window.__brinmorwriteShell.deliver(" +
                             json::write(json::Value(std::string(event))) + ", " + payload_json + ")";
  run_on_main([script] {
    if (g_shell == nullptr || g_shell->view == nullptr) return;
    webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

// The page decides whether unsaved work may go; a page that never asked to
// decide (or has crashed) cannot keep the window open.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  if (g_shell->listened_events.count(kCloseRequestedEvent) == 0) return FALSE;
  emit_event(kCloseRequestedEvent, "null");
  return TRUE;
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  g_shell->listened_events.clear();
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED && g_shell->setup.page_loaded) g_shell->setup.page_loaded();
}

// --- file drops ----------------------------------------------------------------

// Marks a drag context whose data we asked for, so its data is ours, not WebKit's.
constexpr const char* kFileDropKey = "brinmorwrite-file-drop";

GdkAtom uri_list_target() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files dragged in from outside go to the page as paths once it listens for
// drops; until then, and for drags inside the page, WebKit keeps them.
bool takes_file_drop(GdkDragContext* context) {
  if (g_shell->listened_events.count(std::string(kDragDropEvent)) == 0) return false;
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  return g_list_find(gdk_drag_context_list_targets(context), uri_list_target()) != nullptr;
}

// Returning TRUE keeps WebKit's own handler, which runs after ours, from seeing the drag.
gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!takes_file_drop(context)) return FALSE;
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer) {
  if (takes_file_drop(context)) g_signal_stop_emission_by_name(widget, "drag-leave");
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!takes_file_drop(context)) return FALSE;
  g_object_set_data(G_OBJECT(context), kFileDropKey, GINT_TO_POINTER(1));
  gtk_drag_get_data(widget, context, uri_list_target(), time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                           guint time, gpointer) {
  if (g_object_get_data(G_OBJECT(context), kFileDropKey) == nullptr) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  const guchar* bytes = gtk_selection_data_get_data(data);
  const gint length = gtk_selection_data_get_length(data);
  std::optional<std::string> payload;
  if (bytes != nullptr && length > 0) {
    payload =
        drop_event_payload(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
  }
  gtk_drag_finish(context, payload.has_value(), FALSE, time);
  if (payload) emit_event(kDragDropEvent, *payload);
}

void quit_loop(int code) {
  g_shell->exit_code = code;
  gtk_main_quit();
}

// Closing the window is how a person quits: an ordinary end.
void on_window_destroyed(GtkWidget*, gpointer) {
  g_shell->window = nullptr;
  g_shell->view = nullptr;
  quit_loop(0);
}

GdkPixbuf* window_icon() {
  auto icon = config::serve_embedded_file(g_shell->setup.context.files, "/icons/brinmor-write.png");
  if (!icon) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  GdkPixbuf* scaled = nullptr;
  if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes.data()), icon->bytes.size(),
                              nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    scaled = gdk_pixbuf_scale_simple(gdk_pixbuf_loader_get_pixbuf(loader), 32, 32, GDK_INTERP_BILINEAR);
  }
  g_object_unref(loader);
  return scaled;
}

WebKitWebContext* make_web_context(const config::WindowRecord& record) {
  WebKitWebsiteDataManager* data = nullptr;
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
  g_object_unref(data);

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_web_context_register_uri_scheme(context, "brinmorwrite", serve_page_file, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(security, "brinmorwrite");
  for (auto& [scheme, handler] : g_shell->setup.schemes) {
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_program_scheme, &handler, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  return context;
}

void create_window(const config::WindowRecord& record) {
  WebKitWebContext* context = make_web_context(record);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  const std::string invoke = top_frame_invoke_script(kMessageHandler, g_shell->top_frame_key);
  const std::string own_pages = std::string(kPageOrigin) + "/*";
  const char* const allowed[] = {own_pages.c_str(), nullptr};
  WebKitUserScript* invoke_script =
      webkit_user_script_new(invoke.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
  webkit_user_content_manager_add_script(content, invoke_script);
  webkit_user_script_unref(invoke_script);
  WebKitUserStyleSheet* print_size = webkit_user_style_sheet_new(kPrintAtCssSize, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                                 WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, print_size);
  webkit_user_style_sheet_unref(print_size);
  g_signal_connect(content, ("script-message-with-reply-received::" + std::string(kMessageHandler)).c_str(),
                   G_CALLBACK(on_invoke), nullptr);

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "enable-javascript", TRUE, "javascript-can-access-clipboard", TRUE,
      "enable-back-forward-navigation-gestures", FALSE, "enable-write-console-messages-to-stdout", FALSE,
      // Composited frames cost a full redraw of the window on every caret blink
      // (a tenth of a core in software GL); the editor's 2D pages need no GPU layers.
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, nullptr));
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
  gtk_css_provider_load_from_data(window_look, "window { background-color: #101216; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(window_look),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(window_look);

  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
  g_signal_connect(view, "print", G_CALLBACK(on_print), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);

  g_shell->window = window;
  g_shell->view = view;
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
  if (on_main_thread()) return work();
  auto answer = std::make_shared<std::promise<T>>();
  auto result = answer->get_future();
  run_on_main([work = std::move(work), answer] { answer->set_value(work()); });
  return result.get();
}

AppHandle make_app_handle() {
  AppHandle handle;
  handle.evaluate_in_main = [](const std::string& script) {
    return on_main_and_wait<std::expected<void, std::string>>([&script]() -> std::expected<void, std::string> {
      if (g_shell->view == nullptr) return std::unexpected(std::string("the window is closed"));
      // Tool arguments carry document text: never hand them to a foreign page.
      if (!is_own_page(current_page_uri()))
        return std::unexpected(std::string("the window shows no Brinmor Write page"));
      webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
      return {};
    });
  };
  handle.main_window_exists = [] { return on_main_and_wait<bool>([] { return g_shell->window != nullptr; }); };
  handle.request_exit = [] { run_on_main([] { quit_loop(0); }); };
  return handle;
}

gboolean on_ready(gpointer) {
  for (const auto& record : g_shell->setup.context.windows) create_window(record);
  if (g_shell->setup.setup) g_shell->setup.setup(make_app_handle());
  return G_SOURCE_REMOVE;
}

}  // namespace

bool init_display(std::string& reason) {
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
  g_shell = new Shell{.setup = std::move(setup), .top_frame_key = random_key()};
  g_idle_add_full(G_PRIORITY_HIGH, on_ready, nullptr, nullptr);
  gtk_main();
  return g_shell->exit_code;
}

}  // namespace brinmor::webview

namespace brinmor::webview {

void emit_app_event(std::string_view event, const std::string& payload_json) { emit_event(event, payload_json); }

void present_main_window() {
  run_on_main([] {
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
  std::string message = error != nullptr ? error->message : "Could not open the address";
  if (error != nullptr) g_error_free(error);
  return std::unexpected(message);
}

}  // namespace brinmor::webview

namespace brinmor::webview {

documents::DocumentDialogs main_window_document_dialogs() { return g_shell->dialogs; }

}  // namespace brinmor::webview
