#pragma once
// MCP over HTTP/1.1 on 127.0.0.1 at the Bridge's port: one JSON-RPC message
// or batch per POST to "/mcp" (or "/"), answered in the response body.
// The program hands switch_http_transport to the Bridge as its HttpSwitch.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "automation/bridge.hpp"

namespace brinmor {

inline constexpr std::size_t kMaxHttpBody = 16u * 1024u * 1024u;

// Starts the transport on bridge.port, or stops it; a failed start is kept
// as the bridge's last HTTP error until the next switch.
std::expected<void, std::string> switch_http_transport(Bridge& bridge, bool enabled);

// The owner of the client side of a loopback TCP connection, from the
// kernel's socket table: the client's socket is the one whose local end is
// the peer address and whose remote end is our local address.
std::optional<unsigned> loopback_peer_uid(const std::string& peer_address, int peer_port,
                                          const std::string& local_address, int local_port);

}  // namespace brinmor
