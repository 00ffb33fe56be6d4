#pragma once
// A bare protocol peer of the simulator over a TCP connection or a UDP socket, for checking the
// replies frame by frame: what came, in how many reads or datagrams, and when. It knows only the
// frame codec, not the client library's session logic.
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/zk/ZkFrame.h"

struct RawPacket {
  zk::Packet packet;
  std::size_t wire_size = 0;  // bytes of the frame or datagram
  std::chrono::steady_clock::time_point at;
};

// A buffered table read as it arrived: the dataset and every packet of it.
struct RawTableRead {
  std::uint16_t query_reply = 0;  // CMD_DATA (direct), ACK_OK (descriptor) or ACK_ERROR
  zk::Bytes dataset;
  std::vector<RawPacket> packets;  // every packet after the query's reply
  std::uint32_t announced_fragment = 0;
  bool complete = false;
};

class RawTerminal {
 public:
  enum class Carrier { Tcp, Udp };
  RawTerminal(Carrier carrier, const QString& address, quint16 port);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  bool is_open() const { return fd_ >= 0; }
  void send(std::uint16_t command, const zk::Bytes& data = {});
  // The next packet, or nothing when none comes within `timeout_ms`.
  std::optional<RawPacket> receive(int timeout_ms);
  // A request with the session and the next reply number, and its first reply packet.
  std::optional<RawPacket> request(std::uint16_t command, const zk::Bytes& data = {}, int timeout_ms = 2000);
  // CONNECT; true when answered ACK_OK (the session id is kept).
  bool open_session(int timeout_ms = 2000);
  RawTableRead read_table(std::uint16_t table, std::uint32_t chunk, int timeout_ms = 5000);
  // How many reads brought bytes on TCP (datagrams on UDP), and the longest wait between them.
  int reads() const { return reads_; }
  std::chrono::milliseconds longest_silence() const { return longest_silence_; }

 private:
  std::optional<RawPacket> pending();
  void note_read();

  Carrier carrier_;
  int fd_ = -1;
  std::uint16_t session_ = 0;
  std::uint16_t reply_ = 0;
  zk::FrameReader reader_;
  int reads_ = 0;
  std::optional<std::chrono::steady_clock::time_point> last_read_;
  std::chrono::milliseconds longest_silence_{0};
};

// The 11-byte buffer-prepare requests of the attendance log and of the user table.
zk::Bytes log_query();
zk::Bytes users_query();
