/*
 * Serializes a HandOver into a length-prefixed frame and parses it back. encode_hand_over builds
 * the body first, so the total size is known before the header is written. The receiver calls
 * hand_over_frame_size on the first four bytes to learn how much to read, then decode_hand_over on
 * the whole frame. Reader walks the body, and each length or count is checked against the bytes
 * left before it is used.
 */
#include "file_open/hand_over_message.hpp"

#include <cstdint>
#include <optional>

namespace brinmor {
namespace {

void put_u32(std::string& out, std::size_t value) {
  // Writes the low 32 bits of value, most significant byte first.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

std::uint32_t u32_at(std::string_view bytes) {
  std::uint32_t value = 0;
  // Needs at least four bytes; Reader::number and hand_over_frame_size check that before calling.
  for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

// Reads fields front to back; any read past the end fails the whole frame.
struct Reader {
  std::string_view rest;

  std::optional<std::uint32_t> number() {
    if (rest.size() < 4) return std::nullopt;
    const std::uint32_t value = u32_at(rest);
    rest.remove_prefix(4);
    return value;
  }

  std::optional<std::string> field() {
    const auto length = number();
    // A length beyond the remaining bytes fails rather than reading past the frame.
    if (!length || *length > rest.size()) return std::nullopt;
    std::string value(rest.substr(0, *length));
    rest.remove_prefix(*length);
    return value;
  }
};

std::string too_large(std::size_t size) {
  return "a hand-over of " + std::to_string(size) + " bytes exceeds the limit of " + std::to_string(kMaxHandOverBytes) +
         " bytes";
}

}  // namespace

std::expected<std::string, std::string> encode_hand_over(const HandOver& message) {
  std::string body;
  put_u32(body, message.working_folder.size());
  body += message.working_folder;
  put_u32(body, message.arguments.size());
  for (const auto& argument : message.arguments) {
    put_u32(body, argument.size());
    body += argument;
  }
  // The header counts itself: folder "/h" and one argument "a" make a 15-byte body and a size of
  // 19.
  const std::size_t size = kHandOverHeaderBytes + body.size();
  if (size > kMaxHandOverBytes) return std::unexpected(too_large(size));
  std::string frame;
  put_u32(frame, size);
  return frame + body;
}

std::expected<std::size_t, std::string> hand_over_frame_size(std::string_view header) {
  if (header.size() < kHandOverHeaderBytes) return std::unexpected(std::string("a hand-over without its length"));
  const std::size_t size = u32_at(header);
  if (size > kMaxHandOverBytes) return std::unexpected(too_large(size));
  // A size below four cannot even hold its own header.
  if (size < kHandOverHeaderBytes) return std::unexpected(std::string("a hand-over shorter than its own length"));
  return size;
}

std::expected<HandOver, std::string> decode_hand_over(std::string_view frame) {
  auto size = hand_over_frame_size(frame);
  if (!size) return std::unexpected(size.error());
  // The frame must be exactly as long as its header says.
  if (*size != frame.size()) return std::unexpected(std::string("a hand-over whose length does not match its bytes"));
  const std::string malformed = "a malformed hand-over";
  Reader reader{frame.substr(kHandOverHeaderBytes)};
  HandOver message;
  auto folder = reader.field();
  auto count = reader.number();
  if (!folder || !count) return std::unexpected(malformed);
  message.working_folder = std::move(*folder);
  // Each argument takes at least its four length bytes: a count beyond that is a lie.
  if (*count > reader.rest.size() / 4) return std::unexpected(malformed);
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto argument = reader.field();
    if (!argument) return std::unexpected(malformed);
    message.arguments.push_back(std::move(*argument));
  }
  // Bytes left after the last argument make the frame malformed.
  if (!reader.rest.empty()) return std::unexpected(malformed);
  return message;
}

}  // namespace brinmor
