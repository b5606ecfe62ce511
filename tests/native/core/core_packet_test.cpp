// Packet decoding: each check in its place in the order, with its exact text.
#include <string>

#include <gtest/gtest.h>

#include "core/native.hpp"
#include "core/wire.hpp"
#include "packet_builder.hpp"

namespace brinmor::core {
namespace {

using testing::packet;
using testing::u32_le;

// Feeds malformed and edge-case packets to the core; each row expects the exact message of the
// first check that fails. A packet is a 4-byte little-endian header length, a JSON header of at
// most 65536 bytes with op, args and lengths, then the buffers named by lengths, cut in order with
// nothing left over. The checks run in this order: sizes, JSON reading (with line and column), op,
// finite args, lengths, at most 32 args and 4 buffers, each length, leftover data, the operation
// name, then its counts. kGood is 44 characters long.
constexpr const char* kGood = R"({"op":"mm_to_px","args":[25.4],"lengths":[]})";

// Joins count copies of "1" with commas, with no trailing comma; 0 gives "" and 3 gives "1,1,1".
std::string args_list(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? ",1" : "1");
  return out;
}

// depth opening brackets, then as many closing ones: 2 gives "[[]]". Inside the header object, the
// rows show 127 accepted and 128 refused.
std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

// bytes is the whole packet, length prefix included; error is the exact expected text.
struct PacketCase {
  const char* name;
  std::string bytes;
  std::string error;
};

class CorePacketFailures : public ::testing::TestWithParam<PacketCase> {};

TEST_P(CorePacketFailures, FailWithTheFirstCheckThatFails) {
  const auto& c = GetParam();
  // handle_core_packet both decodes and runs the packet, so decoding errors come back through it
  // too.
  const auto reply = handle_core_packet(c.bytes);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), c.error);
}

// A length of 65537 fails even though the bytes follow; a length of 4 with 3 bytes fails too.
// kGood plus " x" reports column 46, past the space, while a NUL reports column 45. Lengths must
// be plain non-negative integers, so -0, 1.0 and 1e2 fail. 2^64 is invalid, but 2^64-1 is read and
// then truncated. Lengths are checked in order, so [10,-1] reports the truncation first. A length
// of 0 still counts as a buffer. 32 args decode, and the failure then comes from mm_to_px's count.
INSTANTIATE_TEST_SUITE_P(
    Table, CorePacketFailures,
    ::testing::Values(
        PacketCase{"empty", "", "Invalid packet size"},
        PacketCase{"three_bytes", std::string(3, '\0'), "Invalid packet size"},
        PacketCase{"header_over_limit", u32_le(65'537) + std::string(65'537, ' '), "Invalid packet header"},
        PacketCase{"header_past_packet_end", u32_le(4) + "{}}", "Invalid packet header"},
        PacketCase{"empty_header", u32_le(0), "EOF while parsing a value at line 1 column 1"},
        PacketCase{"trailing_text_after_header", packet(std::string(kGood) + " x"),
                   "trailing characters at line 1 column 46"},
        PacketCase{"nul_after_header_value_is_trailing_text", packet(std::string(kGood) + '\0' + "garbage"),
                   "trailing characters at line 1 column 45"},
        PacketCase{"cut_off_header", packet(R"({"op":"mm_to_px")"), "EOF while parsing a value at line 1 column 17"},
        PacketCase{"nesting_past_limit_in_ignored_member",
                   packet(R"({"op":"mm_to_px","args":[1],"lengths":[],"x":)" + nested_arrays(128) + "}"),
                   "recursion limit exceeded at line 1 column 173"},
        // The reader refused it before; an overflowing number used to escape as an exception.
        PacketCase{"overflowing_number_is_a_reader_error_not_a_crash",
                   packet(R"({"op":"mm_to_px","args":[1e400],"lengths":[]})"),
                   "number out of range at line 1 column 26"},
        PacketCase{"header_not_an_object", packet("[]"), "Missing operation"},
        PacketCase{"header_a_number", packet("5"), "Missing operation"},
        PacketCase{"no_op", packet(R"({"args":[],"lengths":[]})"), "Missing operation"},
        PacketCase{"op_not_a_string", packet(R"({"op":5,"args":[],"lengths":[]})"), "Missing operation"},
        PacketCase{"no_args", packet(R"({"op":"mm_to_px","lengths":[]})"), "Missing arguments"},
        PacketCase{"args_an_object", packet(R"({"op":"mm_to_px","args":{},"lengths":[]})"), "Missing arguments"},
        PacketCase{"null_argument", packet(R"({"op":"mm_to_px","args":[null],"lengths":[]})"),
                   "Arguments must be finite numbers"},
        PacketCase{"string_argument", packet(R"({"op":"mm_to_px","args":["1"],"lengths":[]})"),
                   "Arguments must be finite numbers"},
        PacketCase{"boolean_argument", packet(R"({"op":"mm_to_px","args":[true],"lengths":[]})"),
                   "Arguments must be finite numbers"},
        PacketCase{"array_argument", packet(R"({"op":"mm_to_px","args":[[1]],"lengths":[]})"),
                   "Arguments must be finite numbers"},
        PacketCase{"arguments_checked_before_lengths", packet(R"({"op":"nope","args":[1,null]})"),
                   "Arguments must be finite numbers"},
        PacketCase{"no_lengths", packet(R"({"op":"mm_to_px","args":[1]})"), "Missing buffer lengths"},
        PacketCase{"lengths_a_number", packet(R"({"op":"mm_to_px","args":[1],"lengths":0})"), "Missing buffer lengths"},
        PacketCase{"thirty_three_arguments",
                   packet(R"({"op":"mm_to_px","args":[)" + args_list(33) + R"(],"lengths":[]})"),
                   "Too many arguments or buffers"},
        PacketCase{"five_buffers", packet(R"({"op":"mm_to_px","args":[1],"lengths":[0,0,0,0,0]})"),
                   "Too many arguments or buffers"},
        PacketCase{"negative_length", packet(R"({"op":"mm_to_px","args":[1],"lengths":[-1]})"),
                   "Invalid buffer length"},
        PacketCase{"minus_zero_length", packet(R"({"op":"mm_to_px","args":[1],"lengths":[-0]})"),
                   "Invalid buffer length"},
        PacketCase{"fraction_length", packet(R"({"op":"mm_to_px","args":[1],"lengths":[1.0]})", "x"),
                   "Invalid buffer length"},
        PacketCase{"exponent_length", packet(R"({"op":"mm_to_px","args":[1],"lengths":[1e2]})"),
                   "Invalid buffer length"},
        PacketCase{"length_of_two_to_the_64",
                   packet(R"({"op":"mm_to_px","args":[1],"lengths":[18446744073709551616]})"), "Invalid buffer length"},
        PacketCase{"string_length", packet(R"({"op":"mm_to_px","args":[1],"lengths":["1"]})", "x"),
                   "Invalid buffer length"},
        PacketCase{"largest_length_is_truncated",
                   packet(R"({"op":"mm_to_px","args":[1],"lengths":[18446744073709551615]})"), "Truncated buffer"},
        PacketCase{"length_past_end", packet(R"({"op":"mm_to_px","args":[1],"lengths":[10]})", "abc"),
                   "Truncated buffer"},
        PacketCase{"second_length_invalid", packet(R"({"op":"mm_to_px","args":[1],"lengths":[3,-1]})", "abc"),
                   "Invalid buffer length"},
        PacketCase{"first_length_truncated_before_second_invalid",
                   packet(R"({"op":"mm_to_px","args":[1],"lengths":[10,-1]})", "abc"), "Truncated buffer"},
        PacketCase{"extra_byte_after_header", packet(kGood, "x"), "Unexpected packet data"},
        PacketCase{"extra_byte_after_buffers", packet(R"({"op":"mm_to_px","args":[1],"lengths":[2]})", "abc"),
                   "Unexpected packet data"},
        PacketCase{"capital_op", packet(R"({"op":"View_x","args":[1,1,1],"lengths":[]})"),
                   "Unknown native core operation"},
        PacketCase{"op_with_space", packet(R"({"op":"view_x ","args":[1,1,1],"lengths":[]})"),
                   "Unknown native core operation"},
        PacketCase{"unknown_op_before_count", packet(R"({"op":"nope","args":[],"lengths":[]})"),
                   "Unknown native core operation"},
        PacketCase{"empty_buffer_is_still_a_buffer", packet(R"({"op":"mm_to_px","args":[1],"lengths":[0]})"),
                   "Wrong argument or buffer count"},
        PacketCase{"buffers_cut_then_refused", packet(R"({"op":"mm_to_px","args":[1],"lengths":[2,3]})", "abcde"),
                   "Wrong argument or buffer count"},
        PacketCase{"two_arguments_for_one", packet(R"({"op":"mm_to_px","args":[1,2],"lengths":[]})"),
                   "Wrong argument or buffer count"},
        PacketCase{"thirty_two_arguments_decode",
                   packet(R"({"op":"mm_to_px","args":[)" + args_list(32) + R"(],"lengths":[]})"),
                   "Wrong argument or buffer count"}),
    [](const auto& row) { return std::string(row.param.name); });

// Trailing JSON white space (space, tab, CR, LF) is not trailing text, unlike NUL. resize pads
// with spaces up to exactly the limit, and the packet is accepted.
TEST(CorePacket, AcceptsAHeaderOfExactlyTheLimitPaddedWithWhiteSpace) {
  std::string header = kGood;
  header += " \t\r\n";
  header.resize(65'536, ' ');
  const auto reply = handle_core_packet(packet(header));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // The same reply bytes as reply_bytes(96), the answer for 25.4 mm.
  EXPECT_EQ(testing::hex(std::string(reply->begin(), reply->end())), "0000000000005840");
}

// Unknown members before and between op, args and lengths are skipped, even nested up to the depth
// limit.
TEST(CorePacket, IgnoresOtherMembersAndNestingWithinTheLimit) {
  const auto reply = handle_core_packet(
      packet(R"({"x":{},"op":"mm_to_px","y":)" + nested_arrays(127) + R"(,"args":[25.4],"lengths":[]})"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(testing::hex(std::string(reply->begin(), reply->end())), "0000000000005840");
}

// decode_core_packet does not check the op name, so "any" gets through to buffer cutting. Lengths
// 2, 0 and 3 over "abcde" give "ab", "" and "cde", and the zero length still makes a buffer.
TEST(CorePacket, CutsBuffersInOrder) {
  const auto decoded = decode_core_packet(packet(R"({"op":"any","args":[1,2.5],"lengths":[2,0,3]})", "abcde"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  EXPECT_EQ(decoded->op, "any");
  EXPECT_EQ(decoded->args, (std::vector<double>{1.0, 2.5}));
  ASSERT_EQ(decoded->buffers.size(), 3u);
  EXPECT_EQ(decoded->buffers[0], "ab");
  EXPECT_EQ(decoded->buffers[1], "");
  EXPECT_EQ(decoded->buffers[2], "cde");
}

// 9007199254740993 is 2^53+1, halfway between two doubles, so it rounds to even, giving 2^53. -0
// and -0.0 keep their sign, and 2^64-1 rounds up to 2^64.
TEST(CorePacket, ReadsArgumentsAsTheNearestDoubles) {
  const auto decoded = decode_core_packet(
      packet(R"({"op":"any","args":[9007199254740993,-0,-0.0,18446744073709551615,-7],"lengths":[]})"));
  ASSERT_TRUE(decoded.has_value()) << decoded.error();
  ASSERT_EQ(decoded->args.size(), 5u);
  EXPECT_EQ(decoded->args[0], 9007199254740992.0);
  EXPECT_TRUE(std::signbit(decoded->args[1]));
  EXPECT_TRUE(std::signbit(decoded->args[2]));
  EXPECT_EQ(decoded->args[3], 18446744073709551616.0);
  EXPECT_EQ(decoded->args[4], -7.0);
}

}  // namespace
}  // namespace brinmor::core
