/*
 * Round-trips HandOver messages, a working folder and an argument list, through encode_hand_over
 * and decode_hand_over. It also checks that hand_over_frame_size, read from the header alone,
 * equals the encoded length. Hand-built frames that are short, overlong, padded or lying about a
 * field length must be refused. As built here, a frame is a 4-byte big-endian total length that
 * counts itself, then a length-prefixed folder, an argument count and length-prefixed arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_open/hand_over_message.hpp"

namespace brinmor {
namespace {

// Four bytes, most significant first: u32(6) gives three zero bytes and then a byte 6.
std::string u32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

// A frame built by hand: the header counts itself.
std::string frame(const std::string& body) { return u32(static_cast<std::uint32_t>(body.size() + 4)) + body; }

TEST(HandOverMessage, EveryArgumentListAndFolderComesBackByteForByte) {
  const std::vector<HandOver> messages{
      {"/home/u", {"/usr/bin/brinmorwrite"}},
      {"", {"brinmorwrite", "--agent", "a.txt", "", "--", "-dash.txt"}},
      {"/w\xff", {"b\xfe\xff", std::string("nul\0inside", 10)}},
      {"/w", {}},
  };
  for (const auto& message : messages) {
    auto encoded = encode_hand_over(message);
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(*hand_over_frame_size(encoded->substr(0, kHandOverHeaderBytes)), encoded->size());
    auto decoded = decode_hand_over(*encoded);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->working_folder, message.working_folder);
    EXPECT_EQ(decoded->arguments, message.arguments);
  }
}

TEST(HandOverMessage, TruncatedLyingOrPaddedFramesAreRefusedNotReadPastTheirEnd) {
  // Folder length 2, "/w", one argument of length 1, "x": 15 bytes, so frame() gives it a header
  // of 19.
  const std::string good_body = u32(2) + "/w" + u32(1) + u32(1) + "x";
  ASSERT_TRUE(decode_hand_over(frame(good_body)));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases{
      {"nothing at all", ""},
      {"header only", u32(4)},
      {"header shorter than itself", u32(3) + "abc"},
      {"length larger than the bytes", u32(static_cast<std::uint32_t>(good_body.size() + 10)) + good_body},
      {"field longer than the frame", frame(u32(100) + "/w")},
      {"argument count with no arguments", frame(u32(2) + "/w" + u32(1'000'000))},
      {"argument cut short", frame(u32(2) + "/w" + u32(1) + u32(5) + "ab")},
      {"bytes after the last argument", frame(good_body + "junk")},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_hand_over(c.bytes)) << c.what;
}

TEST(HandOverMessage, SizeIsBoundedOnBothSides) {
  // The limit is inclusive: a header of exactly kMaxHandOverBytes is accepted and one more is
  // refused.
  EXPECT_FALSE(hand_over_frame_size(u32(kMaxHandOverBytes + 1)));
  EXPECT_EQ(*hand_over_frame_size(u32(kMaxHandOverBytes)), kMaxHandOverBytes);
  const HandOver huge{"/w", {std::string(kMaxHandOverBytes, 'a')}};
  // One argument of kMaxHandOverBytes bytes already passes the limit once the header and prefixes
  // are added, so encoding refuses it.
  EXPECT_FALSE(encode_hand_over(huge));
}

}  // namespace
}  // namespace brinmor
