/*
 * Runs a cycle's terminal reads on detached threads that share one queue. start() claims each free
 * address as busy and queues it, then launches threads into run(), which take positions until the
 * queue is empty and store what each read returned. Two locks divide the state: the one in
 * TerminalReads guards the busy addresses and the thread count across rounds, the one in ReadRound
 * guards a single round's entries and counters.
 */
#include "lib/core/PushCycleReads.h"

#include <algorithm>
#include <thread>

std::shared_ptr<ReadRound> TerminalReads::start(const std::vector<std::string>& addresses, ReadJob job,
                                                std::size_t parallel) {
  auto round = std::make_shared<ReadRound>();
  round->job_ = std::move(job);
  {
    std::lock_guard lock(mutex_);
    for (const std::string& address : addresses) {
      const bool seen = std::any_of(round->entries_.begin(), round->entries_.end(),
                                    [&](const ReadRound::Entry& entry) { return entry.address == address; });
      // Skipped before the busy check below, which would otherwise take this round's own first
      // claim for an earlier round's.
      if (seen) continue;
      ReadRound::Entry entry;
      entry.address = address;
      entry.busy_before = !busy_.insert(address).second;
      if (!entry.busy_before) round->to_read_.push_back(round->entries_.size());
      round->entries_.push_back(std::move(entry));
    }
    round->pending_ = round->to_read_.size();
  }
  // Five addresses with `parallel` 0 give one thread; none to read gives no thread, and pending_ 0
  // lets wait_until return at once.
  const std::size_t threads = std::min(round->to_read_.size(), std::max<std::size_t>(parallel, 1));
  for (std::size_t t = 0; t < threads; ++t) {
    {
      std::lock_guard lock(mutex_);
      // Counted before the thread exists, so wait_idle cannot see zero while one is about to
      // start.
      ++threads_;
    }
    // Detached: a read that outlives the cycle keeps the round and this object alive by itself.
    std::thread([self = shared_from_this(), round] {
      round->run(*self);
      self->thread_ended();
    }).detach();
  }
  return round;
}

bool TerminalReads::reading(const std::string& address) const {
  std::lock_guard lock(mutex_);
  return busy_.count(address) != 0;
}

bool TerminalReads::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return threads_ == 0; });
}

void TerminalReads::finished(const std::string& address) {
  std::lock_guard lock(mutex_);
  busy_.erase(address);
}

void TerminalReads::thread_ended() {
  std::lock_guard lock(mutex_);
  if (--threads_ == 0) idle_.notify_all();
}

void ReadRound::run(TerminalReads& owner) {
  while (true) {
    std::size_t position = 0;
    std::string address;
    {
      std::lock_guard lock(mutex_);
      if (next_ >= to_read_.size()) return;
      position = to_read_[next_++];
      address = entries_[position].address;
    }
    TerminalRead read = job_(address);
    // Freed before the entry is marked ended, so a caller woken by the last read can start a new
    // round on this terminal.
    owner.finished(address);
    std::lock_guard lock(mutex_);
    entries_[position].ended = std::move(read);
    if (--pending_ == 0) ended_.notify_all();
  }
}

std::vector<ReadRound::Entry> ReadRound::wait_until(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  ended_.wait_until(lock, deadline, [this] { return pending_ == 0; });
  return entries_;
}
