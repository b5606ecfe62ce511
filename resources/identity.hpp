#pragma once
// Who the program is to the desktop, to agents and to a later launch.
#include <cstdint>
#include <string_view>

namespace brinmor::identity {

inline constexpr std::string_view kProductName = "Brinmor Write";
inline constexpr std::string_view kPackageName = "brinmorwrite";
// Names the single-instance channel, so two builds of the same program meet.
inline constexpr std::string_view kIdentifier = "com.brinmor.write";
// The MCP port when neither BRINMORWRITE_MCP_PORT nor --mcp-http names one.
inline constexpr std::uint16_t kDefaultMcpPort = 47817;

}  // namespace brinmor::identity
