#pragma once
// The URL schemes of a window's web context: brinmorwrite:// serves the
// embedded page files, each scheme of the program goes to its handler.
#include <webkit2/webkit2.h>

namespace brinmor::webview {

void register_schemes(WebKitWebContext* context);

}  // namespace brinmor::webview
