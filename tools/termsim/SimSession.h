#pragma once
// What a terminal does with each packet of one connection: session and reply-number rules,
// communication key, options, counts, buffered table reads.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "SimLink.h"
#include "SimOptions.h"
#include "SimSessionIds.h"
#include "SimTables.h"
#include "platform/zk/ZkFrame.h"

class SimSession {
 public:
  SimSession(const SimOptions& options, const SimTables& tables, SimSessionIds& ids, SimLink& link);
  ~SimSession();
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  // False when the connection is to be closed.
  bool handle(const zk::Packet& packet, bool checksum_ok);

 private:
  using Frames = std::vector<zk::Bytes>;
  Frames execute(const zk::Packet& request, bool& close_after);
  Frames reply(const zk::Packet& request, std::uint16_t code, const zk::Bytes& data = {}) const;
  Frames option(const zk::Packet& request) const;
  Frames record_counts(const zk::Packet& request) const;
  Frames query(const zk::Packet& request);
  Frames read(const zk::Packet& request) const;

  const SimOptions& options_;
  const SimTables& tables_;
  SimSessionIds& ids_;
  SimLink& link_;
  std::optional<std::uint16_t> session_id_;
  bool authenticated_ = false;
  std::optional<std::uint16_t> last_reply_number_;
  zk::Bytes last_frame_;
  std::shared_ptr<const zk::Bytes> buffer_;
};
