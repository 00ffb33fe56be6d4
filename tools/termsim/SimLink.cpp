/*
 * Sends a reply in three steps: send_response delays and joins, write_frame splits, write_all
 * counts bytes and cuts. Once cut_ is set, by a failed send or the byte limit, nothing more is
 * sent. No lock guards this state, and the descriptor is shut down but not closed here.
 */
#include "SimLink.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

bool SimLink::send_response(const std::vector<zk::Bytes>& frames) {
  if (cut_) return false;
  if (options_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
  if (options_.coalesce && frames.size() > 1) {
    zk::Bytes joined;
    for (const zk::Bytes& frame : frames) joined.insert(joined.end(), frame.begin(), frame.end());
    return write_frame(joined.data(), joined.size());
  }
  for (const zk::Bytes& frame : frames)
    if (!write_frame(frame.data(), frame.size())) return false;
  return true;
}

bool SimLink::write_frame(const std::uint8_t* bytes, std::size_t size) {
  if (!options_.split_writes) return write_all(bytes, size);
  // Pieces of 1, 2, 3, ... 9 bytes through prefix and header, then up to 700 bytes, with a pause
  // between pieces so that they arrive apart.
  std::size_t at = 0;
  for (std::size_t piece = 1; at < size; ++piece) {
    // A 1000-byte frame goes out as 1, 2, 3, 4, 5 and 6 bytes, 21 in all, then 700 and 279.
    const std::size_t length = std::min(size - at, at < 16 ? std::min<std::size_t>(piece, 9) : 700);
    if (!write_all(bytes + at, length)) return false;
    at += length;
    if (at < size) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return true;
}

bool SimLink::write_all(const std::uint8_t* bytes, std::size_t size) {
  if (cut_) return false;
  std::size_t allowed = size;
  if (options_.drop_after_bytes) {
    // With a limit of 100 and 90 bytes sent, a 20-byte write sends 10 and then cuts.
    const std::uint64_t left = *options_.drop_after_bytes > bytes_sent_ ? *options_.drop_after_bytes - bytes_sent_ : 0;
    allowed = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  }
  std::size_t at = 0;
  while (at < allowed) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
    const ssize_t sent = ::send(fd_, bytes + at, allowed - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      cut_ = true;
      return false;
    }
    at += static_cast<std::size_t>(sent);
  }
  bytes_sent_ += allowed;
  if (allowed < size) {
    ::shutdown(fd_, SHUT_RDWR);
    cut_ = true;
    return false;
  }
  return true;
}
