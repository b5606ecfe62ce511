#pragma once
// The "brinmor-core" scheme as the shell sees it: one request in, one response out.
#include "shell/shell.hpp"

namespace brinmor {

shell::SchemeResponse serve_core_request(const shell::SchemeRequest& request);

}  // namespace brinmor
