#pragma once
// Fake terminals that play fixed scripts of hand-written bytes: for each step they read one
// request (and check it byte for byte when the step names it) and write the step's replies.
// ScriptedTerminal speaks TCP (frames with their prefix) and serves its scripts one connection
// after the other; ScriptedUdpTerminal takes the same scripts and speaks UDP (the same packets
// without the prefix, one per datagram).
#include <QString>

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "SimSockets.h"
#include "platform/zk/ZkFrame.h"

// Whole: each reply in one write. Split: small pieces with short pauses. Coalesced: all replies
// of a step in one write. Paced: pieces of Pacing::piece bytes (UDP: datagrams), Pacing::gap_ms
// apart.
enum class Delivery { Whole, Split, Coalesced, Paced };

struct Pacing {
  std::size_t piece = 0;
  int gap_ms = 0;
};

struct ScriptStep {
  zk::Bytes expect;                // empty: any one request
  std::vector<zk::Bytes> replies;  // frames (or broken bytes) to send, in order
  bool close_after = false;        // TCP: close the connection after the replies
  int delay_ms = 0;                // before the first reply
  // The terminal falls silent after this many bytes of the step's replies (and holds the
  // connection, or closes it with close_after): the script ends there as planned.
  std::size_t silent_after = std::numeric_limits<std::size_t>::max();
};

using Script = std::vector<ScriptStep>;

class ScriptedTerminal {
 public:
  ScriptedTerminal(const char* address, Script steps, Delivery delivery = Delivery::Whole);
  // One script per connection, served one after the other on `port` (0: any free port). Once
  // the last connection ended nothing listens any more.
  ScriptedTerminal(const char* address, quint16 port, std::vector<Script> sessions, Delivery delivery = Delivery::Whole,
                   Pacing pacing = {});
  ~ScriptedTerminal();
  quint16 port() const { return port_; }
  // Waits for the scripts to end and returns the first mismatch, or "" when every request was
  // as expected and every step was played.
  QString finish();
  // Connections accepted so far.
  int connections() const { return connections_; }
  // True when a connection was waiting while another was being served.
  bool overlapped() const { return overlapped_; }

 private:
  void run();
  void serve(SimSocket connection, const Script& steps, std::size_t session);
  bool read_request(SimSocket connection, zk::Bytes& request);
  // Sends at most `budget` bytes; false when the budget ran out.
  bool send(SimSocket connection, const zk::Bytes& bytes, std::size_t& budget);
  void fail(const QString& why);

  std::vector<Script> sessions_;
  Delivery delivery_;
  Pacing pacing_;
  SimSocket listener_ = kNoSocket;
  quint16 port_ = 0;
  std::atomic<int> connections_{0};
  std::atomic<bool> overlapped_{false};
  std::thread thread_;
  std::mutex mutex_;
  QString failure_;
};

class ScriptedUdpTerminal {
 public:
  // The steps of one or more sessions in order; frames in the script lose their TCP prefix.
  ScriptedUdpTerminal(const char* address, quint16 port, Script steps, Pacing pacing = {});
  ~ScriptedUdpTerminal();
  quint16 port() const { return port_; }
  QString finish();

 private:
  void run();
  void fail(const QString& why);

  Script steps_;
  Pacing pacing_;
  SimSocket socket_ = kNoSocket;
  quint16 port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  QString failure_;
};

// A frame without its 8-byte TCP prefix (bytes that are no frame stay as they are).
zk::Bytes bare_packet(const zk::Bytes& frame);
