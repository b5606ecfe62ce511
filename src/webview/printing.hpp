#pragma once
// The page's window.print(): on the paper the page names, through the
// toolkit's print dialog, with the person's printer kept between runs.
#include <webkit2/webkit2.h>

namespace brinmor::webview {

// Before the view exists: prints CSS sizes true to the paper.
void add_print_style(WebKitUserContentManager* content);

void connect_printing(WebKitWebView* view);

}  // namespace brinmor::webview
