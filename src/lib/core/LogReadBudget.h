#pragma once
// How many log records the terminal reads may hold in memory at once. A whole log is held while
// it arrives and is decoded (about a hundred bytes a record), so ten terminals of 100,000 punches
// read side by side would hold over 80 MB; with a budget the large logs take turns while small
// ones go beside them. A read asks for its share once it knows its log's size and keeps it until
// its punches are journaled.
//
// A share held longer than `stale_after` (the cycle's upload time) stops counting: a terminal
// that drips its log never holds the others back by more than a cycle. Safe to use from any
// thread; shares may outlive the budget's owner.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// About 15 MB of records in flight.
inline constexpr std::size_t kLogRecordsInFlight = 120'000;

class LogReadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  LogReadBudget(std::size_t records, Clock::duration stale_after);

  class Share {
   public:
    Share(Share&& other) noexcept;
    Share& operator=(Share&& other) noexcept;
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;
    ~Share();

   private:
    friend class LogReadBudget;
    struct State;
    Share(std::shared_ptr<State> state, std::uint64_t id);
    void give_back();
    std::shared_ptr<State> state_;
    std::uint64_t id_ = 0;
  };

  // A share of `records` when it fits beside the shares held now, or when none is held (a log
  // larger than the whole budget goes alone); nothing otherwise.
  std::optional<Share> try_take(std::size_t records);
  // The same, waiting until it fits.
  Share take(std::size_t records);
  // The records the shares held now count for.
  std::size_t counted() const;

 private:
  std::shared_ptr<Share::State> state_;
};
