#pragma once
// The simulator's side of one TCP connection, with the write faults applied: a delay before each
// response, small pieces, coalesced frames, a cut after N bytes.
#include <cstdint>
#include <vector>

#include "SimOptions.h"
#include "platform/zk/ZkFrame.h"

class SimLink {
 public:
  SimLink(int fd, const SimOptions& options) : fd_(fd), options_(options) {}
  // All frames answering one request. False once the link is cut or the peer has gone.
  bool send_response(const std::vector<zk::Bytes>& frames);

 private:
  bool write_frame(const std::uint8_t* bytes, std::size_t size);
  bool write_all(const std::uint8_t* bytes, std::size_t size);

  int fd_;
  const SimOptions& options_;
  std::uint64_t bytes_sent_ = 0;
  bool cut_ = false;
};
