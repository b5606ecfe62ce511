/*
 * Answers the page's requests to the numeric core. A request must carry one of the trusted
 * origins, name the /call path, and be a POST or an OPTIONS preflight; a POST's body goes to
 * core::handle_core_packet, whose reply bytes or error text become the response body. Every answer
 * is built by respond, which adds the content and caching headers and, once the origin is trusted,
 * CORS headers naming that origin.
 */
#include "native_core/core_request.hpp"

#include <algorithm>
#include <optional>

#include "core/native.hpp"

namespace brinmor::native_core {
namespace {

// ASCII-only case folding: bytes outside A–Z compare as they are, so "ORIGIN" matches "Origin".
bool same_name(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::ranges::equal(a, b, {}, lower, lower);
}

// A value with anything but visible ASCII and tabs counts as no Origin at all.
std::optional<std::string_view> origin_of(const CoreRequest& request) {
  // Only the first Origin header is looked at; any later one is ignored.
  const auto found =
      std::ranges::find_if(request.headers, [](const CoreHeader& h) { return same_name(h.name, "Origin"); });
  if (found == request.headers.end()) return std::nullopt;
  const bool readable = std::ranges::all_of(found->value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
  if (!readable) return std::nullopt;
  return std::string_view(found->value);
}

CoreResponse respond(int status, std::string body, std::optional<std::string_view> allowed_origin) {
  CoreResponse response{status, {}, std::move(body)};
  response.headers.push_back({"Content-Type", "application/octet-stream"});
  response.headers.push_back({"Cache-Control", "no-store"});
  if (allowed_origin) {
    // The request's own origin is echoed back, never a wildcard.
    response.headers.push_back({"Access-Control-Allow-Origin", std::string(*allowed_origin)});
    response.headers.push_back({"Access-Control-Allow-Methods", "POST, OPTIONS"});
    response.headers.push_back({"Access-Control-Allow-Headers", "content-type"});
  }
  return response;
}

}  // namespace

std::string core_request_path(std::string_view uri) {
  std::string_view rest = uri;
  if (const auto scheme_end = rest.find("://"); scheme_end != std::string_view::npos && !rest.starts_with('/')) {
    rest.remove_prefix(scheme_end + 3);
    const auto path_start = rest.find_first_of("/?#");
    rest = path_start == std::string_view::npos ? std::string_view{} : rest.substr(path_start);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  return rest.empty() ? "/" : std::string(rest);
}

CoreResponse handle_core_request(const CoreRequest& request) {
  const auto origin = origin_of(request);
  // The origin is checked before route and method, so an untrusted request gets 403 whatever its
  // path or method, and without CORS headers.
  if (!origin || std::ranges::find(kTrustedCoreOrigins, *origin) == kTrustedCoreOrigins.end()) {
    return respond(403, "Untrusted core origin", std::nullopt);
  }
  if (core_request_path(request.uri) != "/call") return respond(404, "Unknown core route", origin);
  if (request.method == "OPTIONS") return respond(204, "", origin);
  if (request.method == "POST") {
    const auto reply = core::handle_core_packet(request.body);
    // A core error is answered 400 with the error text as the body.
    if (!reply) return respond(400, reply.error(), origin);
    return respond(200, std::string(reply->begin(), reply->end()), origin);
  }
  return respond(405, "POST required", origin);
}

void handle_core_request_once(const CoreRequest& request, const std::function<void(CoreResponse)>& respond_with) {
  respond_with(handle_core_request(request));
}

}  // namespace brinmor::native_core
