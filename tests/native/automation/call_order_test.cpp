/*
 * Tests CallQueue and CallTurn from the automation call order. take_turn hands out turns in
 * arrival order, and a turn's wait succeeds once every earlier turn has ended. The wait limit
 * counts from when the turn was taken. is_current probes a turn with a zero wait, so the tests can
 * check order without blocking.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "automation/call_order.hpp"

namespace brinmor {
namespace {

using namespace std::chrono_literals;

// Whether it is the turn's time right now, without waiting.
bool is_current(CallTurn& turn) { return turn.wait(0ns); }

struct EndingCase {
  const char* name;
  std::vector<int> ending_order;  // the turns taken, 0 to n-1, end in this order
};

class EndingOrders : public ::testing::TestWithParam<EndingCase> {};

// A turn's time comes once every earlier turn has ended, whatever order they ended in.
TEST_P(EndingOrders, ATurnIsCurrentExactlyWhenEveryEarlierOneHasEnded) {
  const auto& order = GetParam().ending_order;
  auto queue = std::make_shared<CallQueue>();
  std::vector<CallTurn> turns;
  for (std::size_t i = 0; i < order.size(); ++i) turns.push_back(take_turn(queue));
  std::vector<bool> ended(order.size(), false);
  // Before each ending, every open turn is checked to be current exactly when no earlier turn is
  // open. With middle_first {2,1,3,0}, turn 0 stays the only current turn until it ends last,
  // because turns 1 to 3 each have turn 0 open before them.
  for (const int ending : order) {
    for (std::size_t i = 0; i < turns.size(); ++i) {
      if (ended[i]) continue;
      bool earlier_open = false;
      for (std::size_t k = 0; k < i; ++k) earlier_open = earlier_open || !ended[k];
      EXPECT_EQ(is_current(turns[i]), !earlier_open) << "turn " << i << " before turn " << ending << " ends";
    }
    turns[static_cast<std::size_t>(ending)].end();
    ended[static_cast<std::size_t>(ending)] = true;
  }
  // Once all turns have ended, a new turn on the same queue is current straight away.
  CallTurn later = take_turn(queue);
  EXPECT_TRUE(is_current(later));
}

INSTANTIATE_TEST_SUITE_P(Orders, EndingOrders,
                         ::testing::Values(EndingCase{"in_order", {0, 1, 2, 3}}, EndingCase{"last_first", {3, 2, 1, 0}},
                                           EndingCase{"middle_first", {2, 1, 3, 0}}, EndingCase{"one_turn", {0}}),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

TEST(CallTurn, AWaitingTurnGoesOnWhenTheOneBeforeItEnds) {
  auto queue = std::make_shared<CallQueue>();
  CallTurn first = take_turn(queue);
  CallTurn second = take_turn(queue);
  bool went_on = false;
  // The one-hour limit only bounds the wait; it is first.end() that lets the wait return true.
  std::thread waiter([&] { went_on = second.wait(1h); });
  first.end();
  waiter.join();
  EXPECT_TRUE(went_on);
}

TEST(CallTurn, TheLimitCountsFromTheArrival) {
  auto queue = std::make_shared<CallQueue>();
  CallTurn first = take_turn(queue);
  CallTurn second = take_turn(queue);
  // Sleeping 50 ms after taking the turn uses up the 10 ms limit before the wait even starts.
  std::this_thread::sleep_for(50ms);
  // The limit has passed already: no wait at all.
  EXPECT_FALSE(second.wait(10ms));
}

TEST(CallTurn, ADestroyedOrMovedTurnEndsOnce) {
  auto queue = std::make_shared<CallQueue>();
  std::optional<CallTurn> first = take_turn(queue);
  CallTurn second = take_turn(queue);
  CallTurn third = take_turn(queue);
  CallTurn moved = std::move(second);
  // Destroying the optional's turn ends it, so the moved-to turn becomes current while third still
  // waits behind it.
  first.reset();
  EXPECT_TRUE(is_current(moved));
  EXPECT_FALSE(is_current(third));
  moved.end();
  // A second end changes nothing further: third becomes current just as it would after a single
  // end.
  moved.end();
  EXPECT_TRUE(is_current(third));
}

}  // namespace
}  // namespace brinmor
