#pragma once
// MCP over HTTP/1.1 on 127.0.0.1 at the Bridge's port: one JSON-RPC message
// or batch per POST to "/mcp" (or "/"), answered in the response body.
// The program hands switch_http_transport to the Bridge as its HttpSwitch.
#include <cstddef>
#include <expected>
#include <string>

#include "automation/bridge.hpp"

namespace brinmor {

inline constexpr std::size_t kMaxHttpBody = 16u * 1024u * 1024u;

// A connection that sends nothing for this long is closed; our own work on
// a request (a tool waiting for the page) does not count.
inline constexpr unsigned kHttpStallSeconds = 10;

// A request, head and body, must have arrived whole this long after the
// connection opened or its previous answer went out, else the connection is
// closed: a client that sends a line now and then never stalls, and would
// hold its connection, and past the connection cap every later client, for
// as long as it went on.
inline constexpr unsigned kHttpArrivalSeconds = 10;

// The accept thread's name, as the system shows it.
inline constexpr const char* kHttpAcceptThreadName = "mcp-http-accept";

// Starts the transport on bridge.port, or stops it; a failed start is kept
// as the bridge's last HTTP error until the next switch.
std::expected<void, std::string> switch_http_transport(Bridge& bridge, bool enabled);

}  // namespace brinmor
