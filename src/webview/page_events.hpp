#pragma once
// Events to the page: a close request and files dropped from outside, each
// once the page listens for it; a page that crashed listens to nothing.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace brinmor::webview {

void connect_page_events(GtkWidget* window, WebKitWebView* view);

}  // namespace brinmor::webview
