#pragma once
// The simulator's side of one UDP peer: each frame goes as one datagram without the TCP prefix,
// with the same gap between the datagrams of one reply, log data held to the record rate, and
// the delay before each reply, and the datagrams a lossy network loses.
#include "SimLoss.h"
#include "SimOptions.h"
#include "SimReply.h"
#include "SimSockets.h"

class SimUdpLink : public SimReplyLink {
 public:
  SimUdpLink(SimSocket socket, const SimPeer& peer, const SimOptions& options, SimLoss& loss)
      : socket_(socket), peer_(peer), options_(options), loss_(loss) {}
  bool send(const SimReply& reply) override;

 private:
  SimSocket socket_;
  SimPeer peer_;
  const SimOptions& options_;
  SimLoss& loss_;
};
