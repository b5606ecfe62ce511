/*
 * A fixed set of worker threads takes std::function jobs from one mutex-guarded FIFO deque, woken
 * through one condition variable. The destructor sets stopping_, wakes all workers and joins them.
 */
#include "launch/task_pool.hpp"

namespace brinmor {

TaskPool::TaskPool(std::size_t workers) {
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void TaskPool::spawn(std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  wake_.notify_one();
}

void TaskPool::run() {
  while (true) {
    std::function<void()> work;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // The queue is empty here only when stopping_ is set, so work already queued still runs
      // before a worker exits.
      if (queue_.empty()) return;
      work = std::move(queue_.front());
      queue_.pop_front();
    }
    work();
  }
}

}  // namespace brinmor
