#pragma once
// What a terminal does with each packet of one session: session and reply-number rules,
// communication key, options, counts, clock, buffered table reads. The same for a TCP
// connection and a UDP peer, except that datagrams carry at most 1024 data bytes.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "SimClock.h"
#include "SimLog.h"
#include "SimOptions.h"
#include "SimReply.h"
#include "SimSessionIds.h"
#include "SimTables.h"
#include "platform/zk/ZkFrame.h"

enum class SimCarrier { Stream, Datagram };

struct SimTerminal {
  const SimOptions& options;
  SimLog& log;
  SimSessionIds& ids;
  const SimClock& clock;
};

class SimSession {
 public:
  SimSession(const SimTerminal& terminal, SimCarrier carrier, SimReplyLink& link);
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // False when the session has ended and its connection is to be closed.
  bool handle(const zk::Packet& packet, bool checksum_ok);

 private:
  SimReply execute(const zk::Packet& request, bool& close_after);
  SimReply reply(const zk::Packet& request, std::uint16_t code, const zk::Bytes& data = {}) const;
  SimReply option(const zk::Packet& request) const;
  SimReply record_counts(const zk::Packet& request) const;
  SimReply clock_reading(const zk::Packet& request) const;
  SimReply query(const zk::Packet& request);
  SimReply read(const zk::Packet& request);
  std::uint32_t fragment_size() const;

  const SimOptions& options_;
  SimLog& log_;
  SimSessionIds& ids_;
  const SimClock& clock_;
  SimReplyLink& link_;
  const std::uint32_t largest_direct_;
  const bool datagram_;
  std::optional<std::uint16_t> session_id_;
  bool authenticated_ = false;
  std::optional<std::uint16_t> last_reply_number_;
  zk::Bytes last_frame_;
  std::shared_ptr<const zk::Bytes> buffer_;
  bool buffer_is_log_ = false;
  bool buffer_read_ = false;  // a read of the prepared table was asked for
};
