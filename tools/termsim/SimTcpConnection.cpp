/*
 * Reads the socket into a frame reader and hands each complete packet to the session, which gets
 * the link to reply through. Ending the session, a failed or empty read, a time-out and a framing
 * error all lead to the one close at the end.
 */
#include "SimTcpConnection.h"

#include "SimTcpLink.h"
#include "platform/zk/ZkClient.h"

void serve_tcp_connection(SimSocket socket, const SimTerminal& terminal) {
  const SimOptions& options = terminal.options;
  set_no_delay(socket);
  SimTcpLink link(socket, options);
  SimSession session(terminal, SimCarrier::Stream, link);
  zk::FrameReader reader(1u << 20);
  std::vector<std::uint8_t> buffer(64 * 1024);
  bool first_frame_seen = false;
  try {
    for (;;) {
      // The limit starts anew at each wait until a whole frame has come; after that a read may
      // block indefinitely.
      if (!first_frame_seen && !wait_readable(socket, options.first_frame_timeout_ms)) break;
      const long got = receive_some(socket, buffer.data(), buffer.size());
      if (got <= 0) break;
      if (options.refuse) continue;  // takes the bytes, never answers
      reader.append(buffer.data(), static_cast<std::size_t>(got));
      bool checksum_ok = false;
      bool open = true;
      // One read can hold several frames or part of one, so drain the reader before reading again.
      while (open) {
        std::optional<zk::Packet> packet = reader.next(checksum_ok);
        if (!packet) break;
        first_frame_seen = true;
        open = session.handle(*packet, checksum_ok);
      }
      if (!open) break;
    }
  } catch (const zk::Error&) {
    // A frame without the tag or with an impossible length: drop the connection.
  }
  close_socket(socket);
}
