#pragma once
// The core's request packet: a little-endian u32 header length, a JSON header
// {op, args, lengths} and the buffers back to back.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_text.hpp"

namespace brinmor::core {

inline constexpr std::size_t kMaxPacketBytes = 536'870'912;
inline constexpr std::uint32_t kMaxHeaderBytes = 65'536;
inline constexpr std::size_t kMaxArguments = 32;
inline constexpr std::size_t kMaxBuffers = 4;

struct CorePacket {
  std::string op;
  std::vector<double> args;
  // Views into the packet the caller passed in.
  std::vector<std::string_view> buffers;
};

// Every element of `args` as a finite binary64, in order.
std::expected<std::vector<double>, std::string> read_core_arguments(const json::Value& args);

// Runs the packet checks in their fixed order; the first failure is the answer.
std::expected<CorePacket, std::string> decode_core_packet(std::string_view packet);

}  // namespace brinmor::core
