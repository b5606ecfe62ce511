// The brinmor-core endpoint: origin, then path, then method, with the headers
// in their fixed order.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "native_core/core_request.hpp"
#include "packet_builder.hpp"

namespace brinmor::native_core {
namespace {

using core::testing::packet;

// Tests handle_core_request against a table of requests. request_for turns each EndpointCase into
// a CoreRequest, and the test checks the status, the exact body bytes and the exact ordered header
// list. Origin is checked first, so an untrusted origin answers 403 with only the plain headers
// whatever the path or method. For a trusted origin, the route is checked next (404), then the
// method (405, with OPTIONS answering 204), then the packet (400 or 200). kGoodPacket asks
// mm_to_px for 25.4, which the table expects to answer reply_bytes(96).
const std::string kGoodPacket = packet(R"({"op":"mm_to_px","args":[25.4],"lengths":[]})");
// One of the trusted origins; some rows append bytes to it to show that the match is exact.
constexpr const char* kShellOrigin = "brinmorwrite://localhost";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Flattens the headers to name/value pairs in response order, so EXPECT_EQ checks their order as
// well as their content.
HeaderList headers_of(const CoreResponse& response) {
  HeaderList out;
  for (const auto& h : response.headers) out.emplace_back(h.name, h.value);
  return out;
}

// The two headers every response carries, and the only ones on a 403.
HeaderList plain_headers() { return {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}}; }

// The plain headers followed by the three CORS headers, echoing the request's origin; expected on
// every non-403 row, including the 404, 405 and 400 errors.
HeaderList allowed_headers(const std::string& origin) {
  auto out = plain_headers();
  out.emplace_back("Access-Control-Allow-Origin", origin);
  out.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
  out.emplace_back("Access-Control-Allow-Headers", "content-type");
  return out;
}

// One table row: an empty origin means no Origin header is sent, and response_body is the exact
// expected body.
struct EndpointCase {
  // Used as the gtest parameter name, so it must be unique and made only of letters, digits and
  // underscores.
  const char* name;
  std::string method;
  std::string uri;
  std::optional<std::string> origin;
  std::string body;
  int status;
  std::string response_body;
};

// Always adds a Content-Length that matches the body size, then Origin only when the row has one,
// in that order.
CoreRequest request_for(const EndpointCase& c) {
  CoreRequest request{c.method, c.uri, {}, c.body};
  request.headers.push_back({"Content-Length", std::to_string(c.body.size())});
  if (c.origin) request.headers.push_back({"Origin", *c.origin});
  return request;
}

// Holds no state; each row runs on its own.
class CoreEndpoint : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(CoreEndpoint, AnswersByTheTable) {
  const auto& c = GetParam();
  const auto response = handle_core_request(request_for(c));
  EXPECT_EQ(response.status, c.status);
  // Compares as hex so that a mismatch prints readable bytes.
  EXPECT_EQ(core::testing::hex(response.body), core::testing::hex(c.response_body));
  // *c.origin is only dereferenced for non-403 rows, so every row whose status is not 403 must set
  // an origin.
  EXPECT_EQ(headers_of(response), c.status == 403 ? plain_headers() : allowed_headers(*c.origin));
}

// The absolute URI form; the path-only form "/call" is also routed.
const std::string kDesktopCall = "brinmor-core://localhost/call";
// Trusted only in exactly this form; the trailing slash, port and uppercase-scheme rows all get
// 403.
const std::string kBrowserOrigin = "http://brinmorwrite.localhost";

// The rows show that origins match byte for byte: "null", control bytes and non-ASCII bytes all
// fail. Query and fragment are dropped before routing. Method names are case-sensitive, so "post"
// gets 405. "/call/" and the empty path (read as "/") both get 404. route_before_method shows that
// the route check runs before the method check, even for OPTIONS.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreEndpoint,
    ::testing::Values(
        EndpointCase{"no_origin", "POST", kDesktopCall, std::nullopt, kGoodPacket, 403, "Untrusted core origin"},
        EndpointCase{"no_origin_any_path_or_method", "GET", "brinmor-core://localhost/other", std::nullopt, "", 403,
                     "Untrusted core origin"},
        EndpointCase{"origin_with_trailing_slash", "POST", kDesktopCall, kBrowserOrigin + "/", kGoodPacket, 403,
                     "Untrusted core origin"},
        EndpointCase{"origin_with_port", "POST", kDesktopCall, kBrowserOrigin + ":80", kGoodPacket, 403,
                     "Untrusted core origin"},
        EndpointCase{"origin_null", "OPTIONS", kDesktopCall, "null", "", 403, "Untrusted core origin"},
        EndpointCase{"origin_other_case", "POST", kDesktopCall, "HTTP://brinmorwrite.localhost", kGoodPacket, 403,
                     "Untrusted core origin"},
        EndpointCase{"origin_with_control_character", "POST", kDesktopCall, std::string(kShellOrigin) + "\x7f",
                     kGoodPacket, 403, "Untrusted core origin"},
        EndpointCase{"origin_with_non_ascii", "POST", kDesktopCall, std::string(kShellOrigin) + "\xc3\xa9", kGoodPacket,
                     403, "Untrusted core origin"},
        EndpointCase{"shell_origin", "POST", kDesktopCall, kShellOrigin, kGoodPacket, 200,
                     core::testing::reply_bytes(96)},
        EndpointCase{"https_origin", "POST", kDesktopCall, "https://brinmorwrite.localhost", kGoodPacket, 200,
                     core::testing::reply_bytes(96)},
        EndpointCase{"http_origin_path_only_uri", "POST", "/call", kBrowserOrigin, kGoodPacket, 200,
                     core::testing::reply_bytes(96)},
        EndpointCase{"query_ignored", "POST", kDesktopCall + "?x=1", kShellOrigin, kGoodPacket, 200,
                     core::testing::reply_bytes(96)},
        EndpointCase{"fragment_ignored", "POST", kDesktopCall + "#top", kShellOrigin, kGoodPacket, 200,
                     core::testing::reply_bytes(96)},
        EndpointCase{"preflight", "OPTIONS", kDesktopCall, kShellOrigin, "", 204, ""},
        EndpointCase{"get_refused", "GET", kDesktopCall, kShellOrigin, "", 405, "POST required"},
        EndpointCase{"method_names_exact", "post", kDesktopCall, kShellOrigin, kGoodPacket, 405, "POST required"},
        EndpointCase{"other_route", "POST", "brinmor-core://localhost/other", kShellOrigin, kGoodPacket, 404,
                     "Unknown core route"},
        EndpointCase{"route_before_method", "OPTIONS", "brinmor-core://localhost/call/", kShellOrigin, "", 404,
                     "Unknown core route"},
        EndpointCase{"empty_path_is_root", "POST", "brinmor-core://localhost", kShellOrigin, kGoodPacket, 404,
                     "Unknown core route"},
        EndpointCase{"unknown_operation", "POST", kDesktopCall, kShellOrigin,
                     packet(R"({"op":"nope","args":[],"lengths":[]})"), 400, "Unknown native core operation"},
        EndpointCase{"null_argument", "POST", kDesktopCall, kBrowserOrigin,
                     packet(R"({"op":"mm_to_px","args":[null],"lengths":[]})"), 400,
                     "Arguments must be finite numbers"},
        EndpointCase{"empty_body", "POST", kDesktopCall, kShellOrigin, "", 400, "Invalid packet size"},
        EndpointCase{"reply_with_high_bytes", "POST", kDesktopCall, kShellOrigin,
                     packet(R"({"op":"page_target","args":[0.4,2000,1147,931,-1],"lengths":[]})"), 200,
                     std::string("\0\0\0\0\0\0\xf0\xbf", 8)}),
    [](const auto& row) { return std::string(row.param.name); });

// The Origin header name is matched without regard to case. No Content-Length is sent, and a
// preflight still gets 204.
TEST(CoreEndpoint, FindsTheOriginHeaderWhateverItsCase) {
  CoreRequest request{"OPTIONS", "brinmor-core://localhost/call", {{"origin", kShellOrigin}}, ""};
  EXPECT_EQ(handle_core_request(request).status, 204);
}

// The callback form hands its response to the responder; the vector records every call, so a
// second call or a missing call fails the test.
TEST(CoreEndpoint, HandsExactlyOneResponseToTheResponder) {
  CoreRequest request{"POST", "brinmor-core://localhost/call", {{"Origin", kShellOrigin}}, kGoodPacket};
  std::vector<int> statuses;
  // The lambda takes the response by value and keeps only its status.
  handle_core_request_once(request, [&](CoreResponse response) { statuses.push_back(response.status); });
  EXPECT_EQ(statuses, std::vector<int>{200});
}

// Drops the scheme and authority of an absolute URI and cuts at '?' or '#'; an empty result
// becomes "/".
TEST(CoreRequestPath, TakesThePathOfEitherUriForm) {
  EXPECT_EQ(core_request_path("brinmor-core://localhost/call?x=1#y"), "/call");
  EXPECT_EQ(core_request_path("http://brinmor-core.localhost/call"), "/call");
  EXPECT_EQ(core_request_path("brinmor-core://localhost?x=1"), "/");
  // The "://" inside the query does not make a path-only URI look absolute, because the path is
  // cut at '?'.
  EXPECT_EQ(core_request_path("/call?a://b"), "/call");
  EXPECT_EQ(core_request_path(""), "/");
}

}  // namespace
}  // namespace brinmor::native_core
