#pragma once
// The transport-independent MCP server: JSON-RPC 2.0 classification, the
// methods this server answers, the tool catalogue and tool result shapes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "automation/bridge.hpp"
#include "json/json_text.hpp"

namespace brinmor {

inline constexpr std::array<std::string_view, 4> kSupportedProtocolVersions = {"2025-11-25", "2025-06-18", "2025-03-26",
                                                                               "2024-11-05"};

inline constexpr std::int64_t kParseError = -32700;
inline constexpr std::int64_t kInvalidRequest = -32600;
inline constexpr std::int64_t kMethodNotFound = -32601;
inline constexpr std::int64_t kInvalidParams = -32602;
inline constexpr std::int64_t kInternalError = -32603;

// The longest answer written back for one message or batch: past it, one
// message could take the memory of the whole program.
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;
inline constexpr std::string_view kAnswerTooLarge = "Internal error: answer larger than 64 MiB";
inline constexpr std::string_view kOutOfMemory = "Internal error: out of memory";

// One message or batch as a transport received it, answered as one compact
// JSON text; nullopt when nothing is to be written back. `turn` is the
// message's place in the bridge's call order, taken as it arrived: a tool
// call waits for it, and the transport ends it once the answer is out.
// Request ids come back exactly as the client wrote them. An answer past
// kMaxAnswerBytes, or one that runs out of memory, becomes an internal error
// (id null for a batch). Throws std::bad_alloc only when not even that error
// fits.
std::optional<std::string> answer_text(std::string_view text, Bridge& bridge, CallTurn& turn);

// One message that is not a batch, as a value; nullopt when nothing is to be
// written back (notifications, responses).
std::optional<json::Value> dispatch_request(const json::Value& message, Bridge& bridge, CallTurn& turn);

json::Value error_response(json::Value id, std::int64_t code, std::string_view message);
// An answer from dispatch_request or error_response as text, its id written
// as the client wrote it.
std::string write_answer(const json::Value& answer);
std::string negotiate_protocol_version(std::string_view requested);

// The stored catalogue, parsed afresh on every use.
json::Value load_tool_catalog();
bool find_tool(const json::Value& catalog, std::string_view name);

}  // namespace brinmor
