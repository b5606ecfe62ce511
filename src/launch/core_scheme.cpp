/*
 * Converts a shell scheme request into a core request, passes it to handle_core_request, and
 * copies the core's status, headers and body back into a scheme response.
 */
#include "launch/core_scheme.hpp"

#include "native_core/core_request.hpp"

namespace brinmor {

webview::SchemeResponse serve_core_request(const webview::SchemeRequest& request) {
  native_core::CoreRequest call{request.method, request.uri, {}, request.body};
  // Headers are copied one pair at a time, in the order the shell's headers iterate.
  for (const auto& [name, value] : request.headers) call.headers.push_back({name, value});
  const native_core::CoreResponse answer = native_core::handle_core_request(call);
  webview::SchemeResponse response{answer.status, {}, answer.body};
  for (const auto& header : answer.headers) response.headers.emplace_back(header.name, header.value);
  return response;
}

}  // namespace brinmor
