#pragma once
// The turns the client's own work takes, for everything in one process: a push cycle or an upload
// of pushed punches (one at a time: two uploads at once would send the same days twice and mark
// them in either order), and a sign-in's exchange. Its owner (main) makes one and hands it down
// with the windows' params; it is not a global. Which thread takes which turn:
//   - push_cycle(): the dashboard's cycle, on the GUI thread (its first push) or the countdown's
//     timer thread; the pushed uploads, on their own thread (PushReceiverHost);
//   - sign_in(): the sign-in's exchange, on its worker thread (LoginActions);
//   - wait_for_quiet(): main, on the GUI thread, once its event loop has ended.
#include <chrono>
#include <mutex>

class ClientTurns {
 public:
  ClientTurns() = default;
  ClientTurns(const ClientTurns&) = delete;
  ClientTurns& operator=(const ClientTurns&) = delete;

  // Held by a running push cycle or pushed upload, so that no two of them run at once.
  std::timed_mutex& push_cycle() { return push_cycle_; }
  // Held by a sign-in's exchange while it runs, so that the process does not end under it.
  std::timed_mutex& sign_in() { return sign_in_; }

  // Both turns, as the process's end holds them: nothing takes one after it while it lives.
  struct Quiet {
    std::unique_lock<std::timed_mutex> cycle;
    std::unique_lock<std::timed_mutex> sign_in;
    // No cycle, pushed upload or sign-in was in flight by the deadline.
    bool reached() const { return cycle.owns_lock() && sign_in.owns_lock(); }
  };
  // Waits until the cycle or upload in flight and the sign-in in flight have ended, or until
  // `until`, and keeps the turns it got. Destroy the result on the thread that called this.
  Quiet wait_for_quiet(std::chrono::steady_clock::time_point until);

 private:
  std::timed_mutex push_cycle_;
  std::timed_mutex sign_in_;
};
