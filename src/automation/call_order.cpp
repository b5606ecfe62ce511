/*
 * Turn numbers index the ended deque by their offset from first_open. take_turn appends a slot and
 * hands out its number. end marks that slot and pops the ended prefix, advancing first_open. wait
 * sleeps on the condition variable until first_open reaches the turn's number.
 */
#include "automation/call_order.hpp"

#include <utility>

namespace brinmor {

CallTurn::CallTurn(std::shared_ptr<CallQueue> queue, std::uint64_t number)
    : queue_(std::move(queue)), number_(number), arrived_(Clock::now()) {}

CallTurn::CallTurn(CallTurn&& other) noexcept
    : queue_(std::move(other.queue_)), number_(other.number_), arrived_(other.arrived_), current_(other.current_) {}

CallTurn& CallTurn::operator=(CallTurn&& other) noexcept {
  if (this != &other) {
    end();
    queue_ = std::move(other.queue_);
    number_ = other.number_;
    arrived_ = other.arrived_;
    current_ = other.current_;
  }
  return *this;
}

CallTurn::~CallTurn() { end(); }

bool CallTurn::wait(std::chrono::nanoseconds limit) {
  // A moved-from or ended turn has no queue and never blocks, and a turn that is already current
  // returns at once.
  if (!queue_ || current_) return true;
  std::unique_lock lock(queue_->mutex);
  current_ = queue_->changed.wait_until(lock, arrived_ + limit, [&] { return queue_->first_open == number_; });
  return current_;
}

void CallTurn::end() {
  if (!queue_) return;
  {
    std::lock_guard lock(queue_->mutex);
    // number_ is never below first_open, which only passes ended turns; with first_open 5, turn 7
    // writes index 2.
    queue_->ended[number_ - queue_->first_open] = true;
    // Later turns that ended first were only waiting for this one.
    while (!queue_->ended.empty() && queue_->ended.front()) {
      queue_->ended.pop_front();
      // With first_open 5 and ended [false, true, true], ending turn 5 pops all three, so
      // first_open becomes 8.
      ++queue_->first_open;
    }
  }
  queue_->changed.notify_all();
  // With no queue, a second end() and the destructor do nothing.
  queue_.reset();
}

CallTurn take_turn(const std::shared_ptr<CallQueue>& queue) {
  std::lock_guard lock(queue->mutex);
  queue->ended.push_back(false);
  // With first_open 5 and two open slots, the new slot is the third one, number 7.
  return CallTurn(queue, queue->first_open + queue->ended.size() - 1);
}

}  // namespace brinmor
