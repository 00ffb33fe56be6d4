/*
 * Runs tasks in arrival order on a fixed set of threads. One mutex guards the deque and the
 * stopping flag; one condition variable wakes idle workers, the other wakes callers held up by a
 * full deque. Shutdown drains: a worker leaves only when stopping is set and the deque is empty.
 */
#include "platform/pushserver/BoundedTaskQueue.h"

namespace pushserver {

BoundedTaskQueue::BoundedTaskQueue(std::size_t threads, std::size_t capacity) : capacity_(capacity) {
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

BoundedTaskQueue::~BoundedTaskQueue() { shutdown(); }

void BoundedTaskQueue::enqueue(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  has_room_.wait(lock, [this] { return stopping_ || tasks_.size() < capacity_; });
  if (stopping_) {
    // The task owns an accepted socket: run it here so that the socket is answered and closed.
    lock.unlock();
    task();
    return;
  }
  tasks_.push_back(std::move(task));
  has_task_.notify_one();
}

void BoundedTaskQueue::shutdown() {
  {
    std::lock_guard lock(mutex_);
    // A repeated call, such as the destructor's after an explicit shutdown, finds the threads
    // already joined and returns.
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  has_task_.notify_all();
  has_room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void BoundedTaskQueue::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      has_task_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (tasks_.empty()) return;  // stopping, and nothing left to answer
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    has_room_.notify_one();
    task();
  }
}

}  // namespace pushserver
