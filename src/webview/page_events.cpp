#include "webview/page_events.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "json/json_text.hpp"
#include "webview/drop_rules.hpp"
#include "webview/main_thread.hpp"
#include "webview/shell_state.hpp"

namespace brinmor::webview {

void emit_app_event(std::string_view event, const std::string& payload_json) {
  const std::string script = "window.__brinmorwriteShell && window.__brinmorwriteShell.deliver(" +
                             json::write(json::Value(std::string(event))) + ", " + payload_json + ")";
  run_on_main([script] {
    if (g_shell == nullptr || g_shell->view == nullptr) return;
    webkit_web_view_evaluate_javascript(g_shell->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

namespace {

constexpr const char* kCloseRequestedEvent = "brinmorwrite:close-requested";

// The page decides whether unsaved work may go; a page that never asked to
// decide (or has crashed) cannot keep the window open.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  if (g_shell->listened_events.count(kCloseRequestedEvent) == 0) return FALSE;
  emit_app_event(kCloseRequestedEvent, "null");
  return TRUE;
}

gboolean on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer) {
  g_shell->listened_events.clear();
  return FALSE;
}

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
  if (payload) emit_app_event(kDragDropEvent, *payload);
}

}  // namespace

void connect_page_events(GtkWidget* window, WebKitWebView* view) {
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), nullptr);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), nullptr);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), nullptr);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
}

}  // namespace brinmor::webview
