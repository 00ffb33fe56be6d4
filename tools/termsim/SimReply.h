#pragma once
// What a session hands to its link: the frames answering one request (each with its TCP prefix;
// a datagram link leaves the prefix off), and whether they carry attendance log data, which a
// rate-limited terminal drips out.
#include <vector>

#include "platform/zk/ZkFrame.h"

struct SimReply {
  std::vector<zk::Bytes> frames;
  bool log_data = false;
};

class SimReplyLink {
 public:
  virtual ~SimReplyLink() = default;
  // False once the link is cut or the peer has gone.
  virtual bool send(const SimReply& reply) = 0;
};
