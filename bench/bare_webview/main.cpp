// A bare WebKitGTK window for comparison: no program, no page of ours. It
// shows an empty page, or with --caret an editable sheet holding the caret,
// until it is killed. It draws as the program's view does, without GPU
// layers, so what differs is the program's own work.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

namespace {

constexpr const char* kEmpty = "<!doctype html><body></body>";
constexpr const char* kCaret =
    "<!doctype html><body style=\"margin:0;background:#101216\">"
    "<div id=\"sheet\" contenteditable=\"true\" "
    "style=\"width:794px;height:1123px;margin:24px auto;background:#fff;outline:none\"><p><br></p></div>"
    "<script>document.getElementById('sheet').focus()</script></body>";

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool caret = argc > 1 && std::strcmp(argv[1], "--caret") == 0;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, nullptr);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), caret ? kCaret : kEmpty, "about:blank");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  gtk_main();
  return 0;
}
