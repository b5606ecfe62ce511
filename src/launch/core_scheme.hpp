#pragma once
// The "brinmor-core" scheme as the shell sees it: one request in, one response out.
#include "webview/shell.hpp"

namespace brinmor {

webview::SchemeResponse serve_core_request(const webview::SchemeRequest& request);

}  // namespace brinmor
