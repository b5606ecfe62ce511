#pragma once
// The endpoint through which the page reaches the numeric core: one POST per
// call, answered with the core's reply bytes or its error text.
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor::native_core {

// The page's own origins in the desktop shell and in a plain browser.
inline constexpr std::array<std::string_view, 3> kTrustedCoreOrigins{
    "brinmorwrite://localhost",
    "https://brinmorwrite.localhost",
    "http://brinmorwrite.localhost",
};

struct CoreHeader {
  std::string name;
  std::string value;
};

struct CoreRequest {
  std::string method;
  // Either a full URI (brinmor-core://localhost/call) or an origin-form path.
  std::string uri;
  std::vector<CoreHeader> headers;
  std::string body;
};

struct CoreResponse {
  int status = 0;
  std::vector<CoreHeader> headers;
  std::string body;
};

// The URI's path without query or fragment; an empty path is "/".
std::string core_request_path(std::string_view uri);

// Never fails: every outcome is a response. Keeps no state.
CoreResponse handle_core_request(const CoreRequest& request);

// The shell's entry: builds the one response and hands it over before returning.
void handle_core_request_once(const CoreRequest& request, const std::function<void(CoreResponse)>& respond);

}  // namespace brinmor::native_core
