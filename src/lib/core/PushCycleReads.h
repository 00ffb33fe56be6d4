#pragma once
// The terminal reads of the push cycles. A cycle starts a round of reads, each terminal on one of
// the round's own threads, and waits for it only until its upload time: a read still running then
// goes on, lands in the journal when it ends and goes with the next upload. While it runs, later
// rounds leave that terminal alone, so one terminal is never read twice at once.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lib/core/LogReadBudget.h"
#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"

// What one read came to. `harvest.punches` stays empty: the records went to the journal.
struct TerminalRead {
  std::string address;
  TerminalHarvest harvest;
};

class ReadRound;

class TerminalReads : public std::enable_shared_from_this<TerminalReads> {
 public:
  // Runs on a round's thread: reads one terminal, journals its punches, moves its mark. Must not
  // throw.
  using ReadJob = std::function<TerminalRead(const std::string& address)>;

  // `records_in_flight`: what the reads of every round may hold in memory at once; a share held
  // longer than `stale_after` (a cycle's upload time) stops counting.
  explicit TerminalReads(std::size_t records_in_flight = kLogRecordsInFlight,
                         std::chrono::steady_clock::duration stale_after = std::chrono::seconds(45))
      : memory_(records_in_flight, stale_after) {}
  LogReadBudget& memory() { return memory_; }

  // Starts reading each distinct address of `addresses` on up to `parallel` threads, except those
  // a read of an earlier round still holds (TerminalReads::reading). The object must be owned by
  // a shared_ptr; the threads keep it and the round alive until they end.
  std::shared_ptr<ReadRound> start(const std::vector<std::string>& addresses, ReadJob job, std::size_t parallel);

  bool reading(const std::string& address) const;
  // Waits until no read of any round runs (shutdown, tests); false when `limit` passed first.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  friend class ReadRound;
  void finished(const std::string& address);
  void thread_ended();

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::set<std::string> busy_;
  std::size_t threads_ = 0;
  LogReadBudget memory_;
};

class ReadRound {
 public:
  // One entry per distinct address of the round, in list order.
  struct Entry {
    std::string address;
    bool busy_before = false;           // an earlier round's read held it: not read by this one
    std::optional<TerminalRead> ended;  // set when this round's read of it has ended
  };

  // Waits until every read of the round has ended or `deadline` has passed, and returns the
  // entries as they stand then.
  std::vector<Entry> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend class TerminalReads;
  void run(TerminalReads& owner);

  std::mutex mutex_;
  std::condition_variable ended_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> to_read_;  // positions in entries_ this round reads
  std::size_t next_ = 0;              // the next of to_read_ to start
  std::size_t pending_ = 0;           // reads not ended yet
  TerminalReads::ReadJob job_;
};
