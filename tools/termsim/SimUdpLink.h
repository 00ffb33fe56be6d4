#pragma once
// The simulator's side of one UDP peer: each frame goes as one datagram without the TCP prefix,
// with the same gap between the datagrams of one reply, log data held to the record rate, and
// the delay before each reply.
#include <netinet/in.h>

#include "SimOptions.h"
#include "SimReply.h"

class SimUdpLink : public SimReplyLink {
 public:
  SimUdpLink(int fd, const sockaddr_in& peer, const SimOptions& options) : fd_(fd), peer_(peer), options_(options) {}
  bool send(const SimReply& reply) override;

 private:
  int fd_;
  sockaddr_in peer_;
  const SimOptions& options_;
};
