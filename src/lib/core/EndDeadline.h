#pragma once
// A bound on how long the client takes to end once it was asked to. The orderly end runs on the
// GUI thread (the tray icon removed, the window closed, the workers joined), and each of those
// steps can wait on something outside the process: the desktop shell that owns the tray, the
// window system, a terminal or the service a worker still talks to. When the bound passes before
// the process has ended, `on_expiry` runs on the deadline's own thread; it is expected to end the
// process. Destroying the object without it having expired (the process ends in time) waits for
// nothing and runs nothing.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class EndDeadline {
 public:
  explicit EndDeadline(std::function<void()> on_expiry);
  ~EndDeadline();
  EndDeadline(const EndDeadline&) = delete;
  EndDeadline& operator=(const EndDeadline&) = delete;

  // Starts the count, from any thread; a second call keeps the first count.
  void arm(std::chrono::milliseconds bound);
  bool armed() const;

 private:
  void wait_out(std::chrono::steady_clock::time_point until);

  const std::function<void()> on_expiry_;
  mutable std::mutex mutex_;
  std::condition_variable cancelled_changed_;
  bool cancelled_ = false;
  bool armed_ = false;
  std::thread thread_;
};

// How long the client may take to end after it was asked to: the orderly end's own waits (a push
// cycle's few seconds, the window system's) fit well inside it, and an installer waiting for the
// client (a minute by default) learns in time that it has ended.
inline constexpr std::chrono::seconds kEndBound{12};
