/*
 * Builds the byte strings the core tests send and expect: little-endian 32-bit length prefixes,
 * whole packets, the 8-byte little-endian image of a double, and lowercase hex for readable byte
 * comparison.
 */
#pragma once
// Tiny builders for core packets and replies.
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

namespace brinmor::core::testing {

inline std::string u32_le(std::uint32_t value) {
  std::string out(4, '\0');
  // Least significant byte first: 5 becomes 05 00 00 00.
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}

// Length prefix, header text, then whatever follows it.
inline std::string packet(std::string_view header, std::string_view tail = "") {
  // The header length is cast to 32 bits; the tail follows with no prefix of its own.
  return u32_le(static_cast<std::uint32_t>(header.size())) + std::string(header) + std::string(tail);
}

inline std::string reply_bytes(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return out;
}

inline std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // Cast to unsigned so bytes above 0x7f index the digits correctly, high nibble first.
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
  }
  return out;
}

}  // namespace brinmor::core::testing
