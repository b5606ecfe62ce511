// The ten operations, reached through whole packets as the page sends them.
#include <string>

#include <gtest/gtest.h>

#include "core/native.hpp"
#include "packet_builder.hpp"

namespace brinmor::core {
namespace {

using testing::packet;
using testing::reply_bytes;

// Runs each operation on a whole packet built from its name and argument text, then compares the
// 8-byte reply with reply_bytes of the expected double, bit for bit through hex. A second table
// expects exact error texts for bad geometry, out-of-range integer arguments and non-finite
// results. A last test calls check_integer_argument directly. Rows are grouped by operation, with
// worked values traced from their numbers.
struct OperationCase {
  const char* name;
  const char* op;
  const char* args;
  double expected;
};

class CoreOperations : public ::testing::TestWithParam<OperationCase> {};

// Builds the JSON header around the row's text; args goes in raw, so it must be valid JSON numbers
// separated by commas.
TEST_P(CoreOperations, AnswersTheExpectedValue) {
  const auto& c = GetParam();
  const auto reply =
      handle_core_packet(packet(std::string(R"({"op":")") + c.op + R"(","args":[)" + c.args + R"(],"lengths":[]})"));
  // Stops before the reply is dereferenced and prints the error text if there is one.
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // The reply is a byte container; it is copied into a string so it can be shown as hex.
  const std::string bytes(reply->begin(), reply->end());
  // Comparing bit patterns also tells -0 from 0.
  EXPECT_EQ(testing::hex(bytes), testing::hex(reply_bytes(c.expected)));
}

// page_target's answer when a unit keeps its place. With pitch 1147 and text height 931, a unit at
// 100 with height 40 ends at 140 and stays. One at 891 with height 40 ends exactly at 931 and also
// stays, so the end may equal the text height. A unit taller than the text area stays at 0.4 from
// the page top but moves at 0.6.
constexpr double kStays = -1.0;

// mm_to_px rounds to the nearest pixel: 210 gives 793.7, read as 794, and -10 gives -37.8, read as
// -38. page_target sends 2100 (page 1, offset 953 > 931) to 2294. page_count rows: 1147 gives 1
// page and 1148 gives 2. view_x uses a 24 px gap: index -1 with 3 columns keeps the dividend's
// sign, giving -1×818. view_page_at(900,1200) gives column 1 and row 1, so index 1×2+1 = 3.
// History limits are 200 entries and 134217728 bytes, both inclusive. The coalesce window is below
// 1500.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreOperations,
    ::testing::Values(
        OperationCase{"mm_inch", "mm_to_px", "25.4", 96}, OperationCase{"mm_half_inch", "mm_to_px", "12.7", 48},
        OperationCase{"mm_three_quarter_inch", "mm_to_px", "19.05", 72},
        OperationCase{"mm_two_inches", "mm_to_px", "50.8", 192}, OperationCase{"mm_a4_width", "mm_to_px", "210", 794},
        OperationCase{"mm_a4_height", "mm_to_px", "297", 1123},
        OperationCase{"mm_letter_width", "mm_to_px", "215.9", 816},
        OperationCase{"mm_letter_height", "mm_to_px", "279.4", 1056},
        OperationCase{"mm_legal_height", "mm_to_px", "355.6", 1344},
        OperationCase{"mm_a5_width", "mm_to_px", "148", 559}, OperationCase{"mm_tiny", "mm_to_px", "0.1", 0},
        OperationCase{"mm_negative", "mm_to_px", "-10", -38},
        // Values on a rounding boundary: only the product-first order gives these.
        OperationCase{"mm_written_order_rounds_down", "mm_to_px", "0.396875", 1},
        OperationCase{"mm_written_order_rounds_up", "mm_to_px", "0.13229166666666664", 1},

        OperationCase{"target_in_bottom_margin", "page_target", "940,10,1147,931,-1", 1147},
        OperationCase{"target_runs_past_text_area", "page_target", "900,40,1147,931,-1", 1147},
        OperationCase{"target_tall_unit_at_page_top_stays", "page_target", "0.4,2000,1147,931,-1", kStays},
        OperationCase{"target_tall_unit_below_half_pixel_moves", "page_target", "0.6,2000,1147,931,-1", 1147},
        OperationCase{"target_fits", "page_target", "100,40,1147,931,-1", kStays},
        OperationCase{"target_ends_exactly_at_text_end", "page_target", "891,40,1147,931,-1", kStays},
        OperationCase{"target_on_second_page_margin", "page_target", "2100,10,1147,931,-1", 2294},
        OperationCase{"target_after_break", "page_target", "10,5,1147,931,0", 1147},
        OperationCase{"target_after_break_far_below", "page_target", "2400,5,1147,931,0", 2294},

        OperationCase{"count_empty", "page_count", "0,1147,-1", 1},
        OperationCase{"count_bottom_on_boundary", "page_count", "1147,1147,-1", 1},
        OperationCase{"count_bottom_past_boundary", "page_count", "1148,1147,-1", 2},
        OperationCase{"count_break_on_first_page", "page_count", "10,1147,0", 2},
        OperationCase{"count_content_beyond_break", "page_count", "5000,1147,1", 5},
        OperationCase{"count_negative_bottom", "page_count", "-50,1147,-1", 1},

        OperationCase{"at_negative_y", "page_at", "-5,1147,3", 0},
        OperationCase{"at_past_last_page", "page_at", "99999,1147,3", 2},
        OperationCase{"at_second_page_top", "page_at", "1147,1147,3", 1},

        OperationCase{"columns_grid_narrow", "view_columns", "5,2,1000,794", 1},
        OperationCase{"columns_grid_wide", "view_columns", "5,2,2000,794", 2},
        OperationCase{"columns_grid_more_than_pages", "view_columns", "2,2,99999,794", 2},
        OperationCase{"columns_horizontal", "view_columns", "5,1,1,794", 5},
        OperationCase{"columns_vertical", "view_columns", "5,0,1,794", 1},

        OperationCase{"x_keeps_dividend_sign", "view_x", "-1,3,794", -818},
        OperationCase{"x_second_column", "view_x", "4,3,794", 818},
        OperationCase{"y_second_row", "view_y", "4,3,1123", 1147},
        OperationCase{"y_first_row", "view_y", "2,3,1123", 0},

        OperationCase{"view_at_inside_grid", "view_page_at", "900,1200,2,794,1123,5", 3},
        OperationCase{"view_at_clamps_to_last_column_and_page", "view_page_at", "1e6,1e6,2,794,1123,5", 4},
        OperationCase{"view_at_clamps_to_last_column", "view_page_at", "1e6,10,2,794,1123,5", 1},
        OperationCase{"view_at_negative_point", "view_page_at", "-5,-5,2,794,1123,5", 0},

        OperationCase{"budget_single_entry_never_over", "history_over_budget", "1,1e12", 0},
        OperationCase{"budget_too_many_entries", "history_over_budget", "201,0", 1},
        OperationCase{"budget_entry_limit_inclusive", "history_over_budget", "200,0", 0},
        OperationCase{"budget_too_many_bytes", "history_over_budget", "2,134217729", 1},
        OperationCase{"budget_byte_limit_inclusive", "history_over_budget", "2,134217728", 0},

        OperationCase{"coalesce_within_window", "can_coalesce", "1,0,1,1499", 1},
        OperationCase{"coalesce_window_is_strict", "can_coalesce", "1,0,1,1500", 0},
        OperationCase{"coalesce_not_onto_saved_entry", "can_coalesce", "1,1,1,0", 0},
        OperationCase{"coalesce_needs_same_key", "can_coalesce", "0,0,1,0", 0},
        OperationCase{"coalesce_needs_last_entry", "can_coalesce", "1,0,0,0", 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A row of an operation failure: the full header text, and the exact error expected from it.
struct FailureCase {
  const char* name;
  const char* header;
  const char* error;
};

class CoreOperationFailures : public ::testing::TestWithParam<FailureCase> {};

// Only the error is checked; no reply bytes are expected.
TEST_P(CoreOperationFailures, FailWithTheirText) {
  const auto& c = GetParam();
  const auto reply = handle_core_packet(packet(c.header));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), c.error);
}

// 1e308 times the mm scale, and 1e308/1e-300, both overflow, so they give the non-finite error
// rather than a reply. A zero or negative pitch, zero pages or zero columns fail the
// positive-geometry check. The view mode must be an integer from 0 to 2, and the coalesce flags 0
// or 1. The index in "Argument N" is the zero-based position in args.
// columns_zero_width_before_mode has mode 3 but reports geometry.
INSTANTIATE_TEST_SUITE_P(
    Table, CoreOperationFailures,
    ::testing::Values(
        FailureCase{"mm_overflow", R"({"op":"mm_to_px","args":[1e308],"lengths":[]})", "Non-finite native core result"},
        FailureCase{"y_overflow", R"({"op":"view_y","args":[1e308,1e-300,1],"lengths":[]})",
                    "Non-finite native core result"},
        FailureCase{"target_zero_pitch", R"({"op":"page_target","args":[1,1,0,931,-1],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"count_negative_pitch", R"({"op":"page_count","args":[1,-3,-1],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"at_zero_pages", R"({"op":"page_at","args":[1,1147,0],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"columns_mode_three", R"({"op":"view_columns","args":[5,3,1000,794],"lengths":[]})",
                    "Argument 1 out of range"},
        FailureCase{"columns_mode_fraction", R"({"op":"view_columns","args":[5,1.5,1000,794],"lengths":[]})",
                    "Argument 1 out of range"},
        FailureCase{"columns_mode_negative", R"({"op":"view_columns","args":[5,-1,1000,794],"lengths":[]})",
                    "Argument 1 out of range"},
        // Dimensions are checked before the mode.
        FailureCase{"columns_zero_pages_first", R"({"op":"view_columns","args":[0,3,1,794],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"columns_zero_width_before_mode", R"({"op":"view_columns","args":[5,3,1,0],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"x_zero_columns", R"({"op":"view_x","args":[1,0,794],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"view_at_zero_pages", R"({"op":"view_page_at","args":[1,1,2,794,1123,0],"lengths":[]})",
                    "Geometry dimensions must be positive"},
        FailureCase{"coalesce_key_two", R"({"op":"can_coalesce","args":[2,0,1,0],"lengths":[]})",
                    "Argument 0 out of range"},
        FailureCase{"coalesce_last_half", R"({"op":"can_coalesce","args":[1,0,0.5,0],"lengths":[]})",
                    "Argument 2 out of range"}),
    [](const auto& row) { return std::string(row.param.name); });

// The call with index 1 and limit 2 reads 2 and is accepted; the call with index 2 reads 3 and is
// refused. So the limit is inclusive, and the message names the index.
TEST(CoreChecks, IntegerArgumentAnswersTheInteger) {
  const double args[] = {0.0, 2.0, 3.0};
  EXPECT_EQ(check_integer_argument(args, 1, 2).value(), 2);
  EXPECT_EQ(check_integer_argument(args, 2, 2).error(), "Argument 2 out of range");
}

}  // namespace
}  // namespace brinmor::core
