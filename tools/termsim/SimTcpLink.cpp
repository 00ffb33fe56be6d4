/*
 * Turns a reply's frames into socket writes: send picks the delay, gap and joining, write_frame
 * the piece sizes, and write_all does the sending and counts bytes towards the cut. Once a write
 * fails or the cut is reached, cut_ stays set and later sends return false.
 */
#include "SimTcpLink.h"

#include <algorithm>
#include <chrono>
#include <thread>

bool SimTcpLink::send(const SimReply& reply) {
  if (cut_) return false;
  if (options_.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(options_.delay_ms));
  SimPacer pacer(reply.log_data ? options_.records_per_s : 0, options_.record_size);
  const auto& frames = reply.frames;
  // Joined frames go out as one write, so the gap between frames does not apply to them.
  if (options_.coalesce && frames.size() > 1) {
    zk::Bytes joined;
    for (const zk::Bytes& frame : frames) joined.insert(joined.end(), frame.begin(), frame.end());
    return write_frame(joined.data(), joined.size(), pacer);
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (i > 0 && options_.frame_gap_ms > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(options_.frame_gap_ms));
    if (!write_frame(frames[i].data(), frames[i].size(), pacer)) return false;
  }
  return true;
}

bool SimTcpLink::write_frame(const std::uint8_t* bytes, std::size_t size, SimPacer& pacer) {
  // Pacing takes precedence over split writes; a paced frame is never split further here.
  if (pacer.active()) {
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = pacer.next_piece(size - at);
      if (!write_all(bytes + at, piece)) return false;
      at += piece;
    }
    return true;
  }
  if (!options_.split_writes) return write_all(bytes, size);
  // Pieces of 1, 2, 3, ... 9 bytes through prefix and header, then up to 700 bytes, with a pause
  // between pieces so that they arrive apart.
  std::size_t at = 0;
  // Offsets run 0, 1, 3, 6, 10, 15, 21, and from there pieces take up to 700 bytes.
  for (std::size_t piece = 1; at < size; ++piece) {
    const std::size_t length = std::min(size - at, at < 16 ? std::min<std::size_t>(piece, 9) : 700);
    if (!write_all(bytes + at, length)) return false;
    at += length;
    if (at < size) std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return true;
}

bool SimTcpLink::write_all(const std::uint8_t* bytes, std::size_t size) {
  if (cut_) return false;
  std::size_t allowed = size;
  if (options_.drop_after_bytes) {
    // With a limit of 100 and 90 bytes sent, a 30-byte write has 10 allowed: those go out, then
    // the connection is shut down. The comparison keeps the unsigned subtraction from wrapping.
    const std::uint64_t left = *options_.drop_after_bytes > bytes_sent_ ? *options_.drop_after_bytes - bytes_sent_ : 0;
    allowed = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  }
  std::size_t at = 0;
  // The socket may take fewer bytes than offered, so repeat from where it stopped.
  while (at < allowed) {
    const long sent = send_some(socket_, bytes + at, allowed - at);
    if (sent <= 0) {
      cut_ = true;
      return false;
    }
    at += static_cast<std::size_t>(sent);
  }
  bytes_sent_ += allowed;
  if (allowed < size) {
    shut_down(socket_);
    cut_ = true;
    return false;
  }
  return true;
}
