#pragma once
// The simulator's side of one TCP connection, with the terminal's pacing (a gap between the
// frames of one reply, log data at a record rate) and the write faults applied: a delay before
// each reply, small pieces, coalesced frames, a cut after N bytes.
#include <cstdint>

#include "SimOptions.h"
#include "SimPacer.h"
#include "SimReply.h"
#include "SimSockets.h"

class SimTcpLink : public SimReplyLink {
 public:
  SimTcpLink(SimSocket socket, const SimOptions& options) : socket_(socket), options_(options) {}
  bool send(const SimReply& reply) override;

 private:
  bool write_frame(const std::uint8_t* bytes, std::size_t size, SimPacer& pacer);
  bool write_all(const std::uint8_t* bytes, std::size_t size);

  SimSocket socket_;
  const SimOptions& options_;
  std::uint64_t bytes_sent_ = 0;
  bool cut_ = false;
};
