// Deciding a run of layout units in one packet: the decisions, the shift the
// moves hand on, where the run stops, and the checks of its input.
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/native.hpp"
#include "packet_builder.hpp"

namespace brinmor::core {
namespace {

using testing::packet;

struct Unit {
  double top;
  double exact;
  double height;
  double own = 0;
  double gap = 0;
  double flags = 2;
};

struct Answer {
  double top;
  double target;
  double margin;
  double steady = 1;
  bool operator==(const Answer&) const = default;
};

std::string f64_le(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::string out(8, '\0');
  for (int i = 0; i < 8; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xff);
  return out;
}

std::string records(const std::vector<Unit>& units) {
  std::string bytes;
  for (const auto& u : units) {
    for (const double value : {u.top, u.exact, u.height, u.own, u.gap, u.flags}) bytes += f64_le(value);
  }
  return bytes;
}

std::string run_packet(const std::string& args, const std::string& buffer) {
  return packet(R"({"op":"page_targets","args":[)" + args + R"(],"lengths":[)" + std::to_string(buffer.size()) + "]}",
                buffer);
}

std::vector<Answer> answers_of(const CoreReply& reply) {
  std::vector<Answer> out;
  EXPECT_EQ(reply.size() % 32, 0u);
  const auto read = [&](std::size_t at) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(reply[at + i]) << (8 * i);
    return std::bit_cast<double>(bits);
  };
  for (std::size_t at = 0; at + 32 <= reply.size(); at += 32) {
    out.push_back({read(at), read(at + 8), read(at + 16), read(at + 24)});
  }
  return out;
}

std::vector<Answer> decide(const std::vector<Unit>& units, double break_in = -1) {
  const auto reply = handle_core_packet(run_packet("1147,931," + std::to_string(break_in), records(units)));
  EXPECT_TRUE(reply.has_value()) << reply.error();
  return reply ? answers_of(*reply) : std::vector<Answer>{};
}

// A4 with normal margins: pitch 1,147, text area 931 high.
TEST(UnitRun, MovesAUnitPastTheTextAreaAndShiftsTheRest) {
  const auto answers = decide({
      {0, 0, 900},
      // Runs past 931: moves to the next page, its margin meeting a 10 px one above.
      {910, 910.25, 40, 0, 10},
      {960, 960.25, 20, 0, 10},
  });
  // Margin: 237 to reach the target, plus the neighbour's 10 it no longer shares.
  // At flow y 0 one pixel higher would be a page above: not steady.
  EXPECT_EQ(answers, (std::vector<Answer>{{0, -1, -1, 0}, {910, 1147, 247}, {1147 + 50, -1, -1}}));
}

TEST(UnitRun, LaterWholePixelTopsFollowTheSubPixelShift) {
  // The neighbour's margin of 10.65625 leaves a shift of 237.34375, so a unit
  // 0.25 below a pixel lands 0.59375 below the next one and reads one more.
  const auto answers = decide({
      {910, 910, 40, 0, 10.65625},
      {960, 960.25, 20, 0, 10.65625},
  });
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0], (Answer{910, 1147, 248}));
  EXPECT_EQ(answers[1].top, 1198);
}

TEST(UnitRun, APageBreakSendsTheNextUnitToTheFollowingPage) {
  const auto answers = decide({
      {100, 100, 0, 0, 0, 3},
      {100, 100, 30, 0, 0},
      {130, 130, 30, 0, 0},
  });
  EXPECT_EQ(answers, (std::vector<Answer>{{100, -1, -1}, {100, 1147, 1047}, {1177, -1, -1}}));
  // A break handed in from before the run counts the same.
  EXPECT_EQ(decide({{10, 10, 5}}, 0), (std::vector<Answer>{{10, 1147, 1137}}));
}

TEST(UnitRun, StopsAtAUnitThatOnlyMeasuringCanMove) {
  // Not movable by one margin: the run ends with it, its margin unknown.
  EXPECT_EQ(decide({{0, 0, 10}, {940, 940, 10, 0, 0, 0}, {950, 950, 10}}),
            (std::vector<Answer>{{0, -1, -1, 0}, {940, 1147, -1}}));
  // Seven pixels of margin do not get past a neighbour's ten.
  EXPECT_EQ(decide({{1140, 1140, 10, 0, 10}, {1150, 1150, 10}}), (std::vector<Answer>{{1140, 1147, -1}}));
  // After a move, a top one pixel higher would not move: the run ends before
  // that unit, whose top the page reads itself.
  const std::vector<Unit> past_a_move = {{0, 0, 10}, {940, 940, 10}, {950, 950, 922}};
  EXPECT_EQ(decide(past_a_move), (std::vector<Answer>{{0, -1, -1, 0}, {940, 1147, 207}}));
  // Measured where it lies, the same unit is decided.
  EXPECT_EQ(decide({{1157, 1157, 922}}), (std::vector<Answer>{{1157, 2294, 1137, 0}}));
  EXPECT_EQ(decide({}), (std::vector<Answer>{}));
}

TEST(UnitRun, SaysWhereAPixelOffWouldBeDecidedOtherwise) {
  // Ends exactly at the text end; a pixel lower it would move.
  EXPECT_EQ(decide({{100, 100, 10}, {891, 891, 40}}), (std::vector<Answer>{{100, -1, -1}, {891, -1, -1, 0}}));
  // A page break on a page's last pixel hands on another page a pixel lower.
  EXPECT_EQ(decide({{100, 100, 10}, {1146, 1146, 0, 0, 0, 1}}, -1)[1].steady, 0);
}

// Every decision is the one `page_target` gives for the same unit.
TEST(UnitRun, AgreesWithPageTargetUnitByUnit) {
  std::vector<Unit> units;
  std::uint32_t state = 7919;
  const auto random = [&](std::uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % n;
  };
  double at = 0;
  for (int i = 0; i < 400; ++i) {
    const double height = random(20) == 0 ? 0 : 5 + random(300);
    const double exact = at + random(64) / 64.0;
    units.push_back({std::floor(exact + 0.5), exact, height, 0, 10.65625, random(15) == 0 ? 3.0 : 2.0});
    at += height + 10.65625;
  }
  const auto answers = decide(units);
  ASSERT_EQ(answers.size(), units.size());
  double break_page = -1;
  int moved = 0;
  for (std::size_t k = 0; k < units.size(); ++k) {
    const auto& a = answers[k];
    const auto scalar = handle_core_packet(packet(R"({"op":"page_target","args":[)" + std::to_string(a.top) + "," +
                                                  std::to_string(units[k].height) + ",1147,931," +
                                                  std::to_string(break_page) + R"(],"lengths":[]})"));
    ASSERT_TRUE(scalar.has_value());
    EXPECT_EQ(testing::hex(std::string(scalar->begin(), scalar->end())), testing::hex(f64_le(a.target))) << k;
    const bool moves = a.target >= 0 && a.target > a.top;
    moved += moves ? 1 : 0;
    EXPECT_EQ(a.margin >= 0, moves) << k;
    const double top = moves ? a.target : a.top;
    break_page = units[k].flags == 3 ? std::floor(top / 1147) : -1;
  }
  EXPECT_GT(moved, 20);
}

TEST(UnitRun, OtherOperationsStillAnswerEightBytes) {
  const auto reply = handle_core_packet(packet(R"({"op":"page_count","args":[1148,1147,-1],"lengths":[]})"));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->size(), 8u);
}

struct RunFailure {
  const char* name;
  std::string packet;
  const char* error;
};

class UnitRunFailures : public ::testing::TestWithParam<RunFailure> {};

TEST_P(UnitRunFailures, FailWithTheirText) {
  const auto reply = handle_core_packet(GetParam().packet);
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), GetParam().error);
}

const std::string kOneUnit = records({{0, 0, 10}});

INSTANTIATE_TEST_SUITE_P(
    Table, UnitRunFailures,
    ::testing::Values(
        RunFailure{"no_buffer", packet(R"({"op":"page_targets","args":[1147,931,-1],"lengths":[]})"),
                   "Wrong argument or buffer count"},
        RunFailure{"two_buffers",
                   packet(R"({"op":"page_targets","args":[1147,931,-1],"lengths":[48,48]})", kOneUnit + kOneUnit),
                   "Wrong argument or buffer count"},
        RunFailure{"two_arguments", run_packet("1147,931", kOneUnit), "Wrong argument or buffer count"},
        RunFailure{"zero_pitch", run_packet("0,931,-1", kOneUnit), "Geometry dimensions must be positive"},
        RunFailure{"partial_record", run_packet("1147,931,-1", kOneUnit.substr(0, 40)), "Invalid unit records"},
        RunFailure{"not_a_number", run_packet("1147,931,-1", records({{0, std::numeric_limits<double>::quiet_NaN(), 10}})),
                   "Arguments must be finite numbers"},
        RunFailure{"infinite_height", run_packet("1147,931,-1", records({{0, 0, std::numeric_limits<double>::infinity()}})),
                   "Arguments must be finite numbers"},
        RunFailure{"flags_four", run_packet("1147,931,-1", records({{0, 0, 10, 0, 0, 4}})), "Invalid unit records"},
        RunFailure{"flags_fraction", run_packet("1147,931,-1", records({{0, 0, 10, 0, 0, 1.5}})), "Invalid unit records"},
        RunFailure{"target_overflows", run_packet("1e308,931,-1", records({{1.5e308, 1.5e308, 10}})), "Non-finite native core result"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace brinmor::core
