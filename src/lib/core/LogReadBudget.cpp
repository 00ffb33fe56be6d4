/*
 * Shares out a fixed number of records among threads through one State guarded by a mutex.
 * try_take() and take() add an entry to `held` and hand out a Share carrying its id; give_back(),
 * run by the destructor and by move assignment, erases that entry and wakes the waiters. The
 * budget and its shares own the State together, so it lives until the last of them lets go.
 * Methods ending in `_locked` need the mutex held by the caller.
 */
#include "lib/core/LogReadBudget.h"

#include <algorithm>
#include <utility>

struct LogReadBudget::Share::State {
  struct Held {
    std::uint64_t id;
    std::size_t records;
    Clock::time_point since;
  };

  State(std::size_t limit, Clock::duration stale) : limit(limit), stale_after(stale) {}

  const std::size_t limit;
  const Clock::duration stale_after;
  mutable std::mutex mutex;
  std::condition_variable given_back;
  std::vector<Held> held;
  std::uint64_t next_id = 1;

  std::size_t counted_locked(Clock::time_point now) const {
    std::size_t sum = 0;
    // A stale share only drops out of the sum; its entry stays in `held` until it is given back.
    for (const Held& share : held)
      if (now - share.since < stale_after) sum += share.records;
    return sum;
  }
  bool fits_locked(std::size_t records, Clock::time_point now) const {
    const std::size_t in_use = counted_locked(now);
    // With a limit of 120,000 and 50,000 in use, 70,000 more fit and 70,001 do not. A share larger
    // than the limit, let in alone, puts `in_use` above it; testing that first keeps the unsigned
    // subtraction from wrapping.
    return in_use == 0 || (in_use <= limit && records <= limit - in_use);
  }
  // The next moment a share held now stops counting.
  Clock::time_point next_stale_locked() const {
    Clock::time_point next = Clock::time_point::max();
    for (const Held& share : held) next = std::min(next, share.since + stale_after);
    return next;
  }
  std::uint64_t hold_locked(std::size_t records, Clock::time_point now) {
    held.push_back(Held{next_id, records, now});
    return next_id++;
  }
};

LogReadBudget::LogReadBudget(std::size_t records, Clock::duration stale_after)
    : state_(std::make_shared<Share::State>(records, stale_after)) {}

std::optional<LogReadBudget::Share> LogReadBudget::try_take(std::size_t records) {
  std::lock_guard lock(state_->mutex);
  const Clock::time_point now = Clock::now();
  // Checked and held under one lock, so no other thread can take the room in between.
  if (!state_->fits_locked(records, now)) return std::nullopt;
  return Share(state_, state_->hold_locked(records, now));
}

LogReadBudget::Share LogReadBudget::take(std::size_t records) {
  std::unique_lock lock(state_->mutex);
  while (!state_->fits_locked(records, Clock::now())) {
    const Clock::time_point stale = state_->next_stale_locked();
    if (stale == Clock::time_point::max()) state_->given_back.wait(lock);
    else state_->given_back.wait_until(lock, stale);
  }
  return Share(state_, state_->hold_locked(records, Clock::now()));
}

std::size_t LogReadBudget::counted() const {
  std::lock_guard lock(state_->mutex);
  return state_->counted_locked(Clock::now());
}

LogReadBudget::Share::Share(std::shared_ptr<State> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}

// The source is left without a state, so its destructor gives nothing back and the entry is erased
// once.
LogReadBudget::Share::Share(Share&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), id_(std::exchange(other.id_, 0)) {}

LogReadBudget::Share& LogReadBudget::Share::operator=(Share&& other) noexcept {
  if (this != &other) {
    give_back();
    state_ = std::exchange(other.state_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

LogReadBudget::Share::~Share() { give_back(); }

void LogReadBudget::Share::give_back() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    std::erase_if(state_->held, [this](const State::Held& share) { return share.id == id_; });
  }
  // All are woken, since waiters ask for different sizes and a single one woken might still not
  // fit. The lock is released by then, and before the reset below, which may destroy the State
  // with its mutex.
  state_->given_back.notify_all();
  state_.reset();
}
