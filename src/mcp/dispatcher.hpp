#pragma once
// The transport-independent MCP server: JSON-RPC 2.0 classification, the
// methods this server answers, the tool catalogue and tool result shapes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "json/json_text.hpp"

namespace brinmor {

inline constexpr std::array<std::string_view, 4> kSupportedProtocolVersions = {
    "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;

// One decoded message or batch from a transport; nullopt when nothing is to
// be written back (notifications, responses, batches without answers).
std::optional<json::Value> handle_message(const json::Value& message, Bridge& bridge);
// The same for one message that is not a batch.
std::optional<json::Value> dispatch_request(const json::Value& message, Bridge& bridge);

json::Value error_response(json::Value id, std::int64_t code, std::string_view message);
std::string negotiate_protocol_version(std::string_view requested);

// The stored catalogue, parsed afresh on every use.
json::Value load_tool_catalog();
bool find_tool(const json::Value& catalog, std::string_view name);

}  // namespace brinmor
