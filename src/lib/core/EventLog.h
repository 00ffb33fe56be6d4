#pragma once
// The client's event log: one line per event (every push cycle, failure and setting change),
// each with the client's local time, in a file of the data folder. When the file would grow past
// `max_bytes` it becomes "<path>.1" (the older ones move on to "<path>.2" ...), so that at most
// `files` files of about `max_bytes` each are kept. Secrets are masked before anything is
// written (lib/core/SecretMask), and each event is kept to one line. Every member is safe to call
// from any thread; a write that fails is dropped without stopping the caller.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

class EventLog {
 public:
  explicit EventLog(std::string path, std::size_t max_bytes = 2 << 20, int files = 3);

  void write(const std::string& what);

  const std::string& path() const { return path_; }
  // The last `max_bytes` of the log (the file before the current one first when that is short),
  // starting at a whole line.
  std::string tail(std::size_t max_bytes) const;
  // The error of the last write that failed, "" when the last write worked.
  std::string last_error() const;

  // What code that logs takes: writes to this log, which must outlive it.
  std::function<void(const std::string&)> writer();

  // "zorvik.log" beside the punch journal, in the data folder of the settings location.
  static std::string default_path();

 private:
  void rotate();

  const std::string path_;
  const std::size_t max_bytes_;
  const int files_;
  mutable std::mutex mutex_;
  std::string last_error_;
};

// Code that logs takes one of these; an empty one logs nothing.
using LogFunction = std::function<void(const std::string&)>;
