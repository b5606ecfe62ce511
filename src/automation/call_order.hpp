#pragma once
// Agents pipeline their calls, and a call must see what the calls sent before
// it changed. Each transport takes a turn for a message the moment it
// arrives, in arrival order; a tool call then runs only once every message
// that arrived before it, on any transport, has been answered. Messages that
// run no tool (a ping) never wait, but they keep their place until answered.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace brinmor {

struct CallQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::uint64_t first_open = 0;  // every turn before it has ended
  // Whether each turn from first_open on has ended: made at arrival, so
  // ending a turn never needs memory.
  std::deque<bool> ended;
};

// One message's place in the queue: it ends when its answer has gone out
// (end(), or the turn's destruction), letting the next call run.
class CallTurn {
 public:
  using Clock = std::chrono::steady_clock;

  CallTurn(std::shared_ptr<CallQueue> queue, std::uint64_t number);
  CallTurn(CallTurn&& other) noexcept;
  CallTurn& operator=(CallTurn&& other) noexcept;
  CallTurn(const CallTurn&) = delete;
  CallTurn& operator=(const CallTurn&) = delete;
  ~CallTurn();

  // Blocks until every earlier turn has ended, for at most `limit` counted
  // from the arrival; true when it is this turn's time (at once when it was already).
  bool wait(std::chrono::nanoseconds limit);
  void end();

 private:
  std::shared_ptr<CallQueue> queue_;
  std::uint64_t number_ = 0;
  Clock::time_point arrived_;
  bool current_ = false;
};

// The next place in `queue`, taken where a message arrives.
CallTurn take_turn(const std::shared_ptr<CallQueue>& queue);

}  // namespace brinmor
