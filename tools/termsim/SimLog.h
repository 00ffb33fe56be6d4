#pragma once
// The punches a terminal holds while it runs. New punches can arrive (and, with a capacity, push
// the oldest out); a re-read punch file replaces them. Users keep the internal number they got
// when first seen, as on a terminal, so a snapshot's users table always matches its log.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "SimPunches.h"
#include "SimTables.h"

class SimLog {
 public:
  SimLog(int record_size, std::optional<std::size_t> capacity) : record_size_(record_size), capacity_(capacity) {}

  // The current log and users, laid out; rebuilt only after a change. Thread-safe.
  std::shared_ptr<const SimTables> tables();
  void add(SimPunch punch);
  void replace(std::vector<SimPunch> punches);
  // A copy of the punches held, oldest first. Thread-safe.
  std::vector<SimStoredPunch> punches();
  // The user of the next added punch: the known users in turn, "1001" while there is none.
  std::string next_user();

 private:
  void append_locked(SimPunch punch);

  const int record_size_;
  const std::optional<std::size_t> capacity_;
  std::mutex mutex_;
  std::deque<SimStoredPunch> punches_;
  std::vector<std::string> user_ids_;
  std::unordered_map<std::string, std::uint16_t> uid_of_;
  std::uint64_t recorded_ = 0;
  std::size_t next_user_ = 0;
  std::shared_ptr<const SimTables> tables_;
};
