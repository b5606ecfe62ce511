#pragma once
// What the page may do in its view: where it may go, which context-menu
// entries it offers, whether it may read the clipboard.
#include <webkit2/webkit2.h>

namespace brinmor::webview {

void connect_page_policy(WebKitWebView* view);

}  // namespace brinmor::webview
