/*
 * Splits a request packet into its operation, numeric arguments and buffer views.
 * decode_core_packet reads the four-byte header length, parses the JSON header and converts its
 * args through read_core_arguments. It then slices the bytes after the header into buffers by the
 * lengths array. The buffers must use up the packet exactly.
 */
#include "core/wire.hpp"

#include <cmath>

namespace brinmor::core {
namespace {

// Assembles bytes 0 to 3 least significant first, so the bytes 01 00 00 00 give 1; the caller must
// supply at least four bytes.
std::uint32_t read_u32_le(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::expected<std::vector<double>, std::string> read_core_arguments(const json::Value& args) {
  std::vector<double> values;
  values.reserve(args.size());
  for (const auto& element : args) {
    double value = 0.0;
    if (element.is_number_unsigned()) {
      // Values above 2^53 round to the nearest binary64.
      value = static_cast<double>(element.get<std::uint64_t>());
    } else if (element.is_number_integer()) {
      const auto integer = element.get<std::int64_t>();
      // Non-negative integers are read as unsigned, so a signed zero can only
      // have been written "-0", which is the binary64 value -0.
      value = integer == 0 ? -0.0 : static_cast<double>(integer);
    } else if (element.is_number_float()) {
      value = element.get<double>();
    } else {
      return std::unexpected("Arguments must be finite numbers");
    }
    if (!std::isfinite(value)) return std::unexpected("Arguments must be finite numbers");
    values.push_back(value);
  }
  return values;
}

std::expected<CorePacket, std::string> decode_core_packet(std::string_view packet) {
  // The size is checked before the header length is read, which also guarantees the four bytes
  // read_u32_le needs.
  if (packet.size() < 4 || packet.size() > kMaxPacketBytes) {
    return std::unexpected("Invalid packet size");
  }
  const std::uint32_t header_length = read_u32_le(packet);
  // Comparing against packet.size() - 4 rather than adding to the length cannot overflow; a
  // 10-byte packet allows a header of at most 6 bytes.
  if (header_length > kMaxHeaderBytes || header_length > packet.size() - 4) {
    return std::unexpected("Invalid packet header");
  }
  auto header = json::parse(packet.substr(4, header_length));
  if (!header) return std::unexpected(std::move(header.error()));

  if (!header->is_object()) return std::unexpected("Missing operation");
  const auto op = header->find("op");
  if (op == header->end() || !op->is_string()) return std::unexpected("Missing operation");

  const auto args = header->find("args");
  if (args == header->end() || !args->is_array()) return std::unexpected("Missing arguments");
  auto values = read_core_arguments(*args);
  if (!values) return std::unexpected(std::move(values.error()));

  const auto lengths = header->find("lengths");
  if (lengths == header->end() || !lengths->is_array()) {
    return std::unexpected("Missing buffer lengths");
  }
  // The limits are checked only after conversion, so an array with a non-numeric element reports
  // that error even when it also has too many entries.
  if (values->size() > kMaxArguments || lengths->size() > kMaxBuffers) {
    return std::unexpected("Too many arguments or buffers");
  }

  CorePacket decoded{op->get<std::string>(), std::move(*values), {}};
  // Each buffer starts right after the one before it; a 20-byte header puts the first buffer at
  // byte 24.
  std::size_t position = 4 + header_length;
  for (const auto& length : *lengths) {
    // Only a digits-only integer below 2^64 is read as unsigned: "-0", "1.0",
    // "1e2" and anything too large all take other number types.
    if (!length.is_number_unsigned()) return std::unexpected("Invalid buffer length");
    const auto size = length.get<std::uint64_t>();
    // The subtraction cannot wrap, because position never passes packet.size() here.
    if (size > packet.size() - position) return std::unexpected("Truncated buffer");
    decoded.buffers.push_back(packet.substr(position, static_cast<std::size_t>(size)));
    position += static_cast<std::size_t>(size);
  }
  // Trailing bytes are rejected; with lengths [] the packet must end exactly at the header.
  if (position != packet.size()) return std::unexpected("Unexpected packet data");
  return decoded;
}

}  // namespace brinmor::core
