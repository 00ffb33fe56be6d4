/*
 * Keeps the punches under one mutex and lays them out on demand: a change drops tables_, and the
 * next tables() call builds them anew. Snapshots already handed out live on through shared
 * ownership.
 */
#include "SimLog.h"

#include <algorithm>

std::shared_ptr<const SimTables> SimLog::tables() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tables_) {
    const std::size_t capacity = capacity_.value_or(std::max<std::size_t>(100000, punches_.size()));
    tables_ = std::make_shared<const SimTables>(
        build_tables(punches_, user_ids_, record_size_,
                     static_cast<std::int32_t>(std::min<std::size_t>(capacity, INT32_MAX))));
  }
  return tables_;
}

void SimLog::add(SimPunch punch) {
  std::lock_guard<std::mutex> lock(mutex_);
  append_locked(std::move(punch));
}

void SimLog::replace(std::vector<SimPunch> punches) {
  std::lock_guard<std::mutex> lock(mutex_);
  punches_.clear();
  recorded_ = 0;
  for (SimPunch& punch : punches) append_locked(std::move(punch));
  // Needed for an empty list, where no append runs to drop the old tables.
  tables_.reset();
}

std::string SimLog::next_user() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (user_ids_.empty()) return "1001";
  return user_ids_[next_user_++ % user_ids_.size()];
}

void SimLog::append_locked(SimPunch punch) {
  // Numbers start at 1, and a known user's number is found again even after their punches have
  // gone.
  auto [found, added] = uid_of_.emplace(punch.user_id, static_cast<std::uint16_t>(user_ids_.size() + 1));
  if (added) user_ids_.push_back(punch.user_id);
  SimStoredPunch stored{std::move(punch), found->second, static_cast<std::uint8_t>(recorded_++ % 2)};
  // Makes room first, so the log never exceeds its capacity.
  if (capacity_ && punches_.size() >= *capacity_) punches_.pop_front();
  punches_.push_back(std::move(stored));
  tables_.reset();
}

std::vector<SimStoredPunch> SimLog::punches() {
  std::lock_guard lock(mutex_);
  return {punches_.begin(), punches_.end()};
}
