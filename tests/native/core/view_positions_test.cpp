// The positions of many pages in one packet: each the answer `view_x` and
// `view_y` give for that page, and the checks of the request.
#include <string>

#include <gtest/gtest.h>

#include "core/native.hpp"
#include "packet_builder.hpp"

namespace brinmor::core {
namespace {

using testing::hex;
using testing::packet;

// Wraps an op name and a comma-joined argument list into the JSON request that handle_core_packet
// reads, with an empty lengths array so no buffers travel with it.
std::string op_packet(const std::string& op, const std::string& args) {
  return packet(R"({"op":")" + op + R"(","args":[)" + args + R"(],"lengths":[]})");
}

// Sends one request and returns the raw reply bytes. A failed reply is recorded as a test failure
// with its error text and yields an empty string, so later comparisons fail visibly instead of
// dereferencing an error.
std::string bytes_of(const std::string& op, const std::string& args) {
  const auto reply = handle_core_packet(op_packet(op, args));
  EXPECT_TRUE(reply.has_value()) << reply.error();
  return reply ? std::string(reply->begin(), reply->end()) : std::string();
}

TEST(ViewPositions, EachPageAsViewXAndViewYAnswer) {
  // Whole, larger and fractional column counts are each tried, since a page's position depends on
  // the column count.
  for (const char* columns : {"1", "3", "2.5"}) {
    // The arguments are first page 4, page count 7, the columns, then 794 and 1123, each of which
    // view_x and view_y take one of.
    const std::string reply = bytes_of("view_positions", std::string("4,7,") + columns + ",794,1123");
    // Each page takes 16 bytes, 8 for x and 8 for y, so 7 pages give 112 bytes.
    ASSERT_EQ(reply.size(), 7u * 16) << columns;
    for (int i = 0; i < 7; ++i) {
      const std::string index = std::to_string(4 + i);
      const std::string rest = std::string(",") + columns;
      // Page i of the reply is page 4+i. Its first 8 bytes must equal view_x's whole reply for
      // that page, compared as hex so a mismatch prints readable bytes.
      EXPECT_EQ(hex(reply.substr(i * 16, 8)), hex(bytes_of("view_x", index + rest + ",794"))) << columns << " " << i;
      EXPECT_EQ(hex(reply.substr(i * 16 + 8, 8)), hex(bytes_of("view_y", index + rest + ",1123"))) << columns << " " << i;
    }
  }
  // A page count of zero is not an error: the reply is simply empty.
  EXPECT_EQ(bytes_of("view_positions", "0,0,1,794,1123"), "");
}

// One row of the failure table: the gtest instance name, the argument list and the exact expected
// error text.
struct PositionsFailure {
  const char* name;
  const char* args;
  const char* error;
};

class ViewPositionsFailures : public ::testing::TestWithParam<PositionsFailure> {};

TEST_P(ViewPositionsFailures, FailWithTheirText) {
  const auto reply = handle_core_packet(op_packet("view_positions", GetParam().args));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), GetParam().error);
}

// The overflow row passes every range check and fails only when a computed position turns out
// non-finite.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewPositionsFailures,
    ::testing::Values(PositionsFailure{"four_arguments", "0,1,1,794", "Wrong argument or buffer count"},
                      PositionsFailure{"negative_first", "-1,1,1,794,1123", "Argument 0 out of range"},
                      PositionsFailure{"fractional_count", "0,1.5,1,794,1123", "Argument 1 out of range"},
                      PositionsFailure{"too_many_pages", "0,1048577,1,794,1123", "Argument 1 out of range"},
                      PositionsFailure{"zero_columns", "0,1,0,794,1123", "Geometry dimensions must be positive"},
                      PositionsFailure{"zero_height", "0,1,1,794,0", "Geometry dimensions must be positive"},
                      PositionsFailure{"overflow", "0,3,1,794,1e308", "Non-finite native core result"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace brinmor::core
