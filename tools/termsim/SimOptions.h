#pragma once
// What one simulated terminal is and how it misbehaves, as set on its command line.
#include <cstdint>
#include <optional>
#include <string>

struct PunchPlan {
  int users = 0;
  int days = 0;
  int punches_per_day = 0;
  std::uint64_t seed = 0;
};

enum class SimTransports { Tcp, Udp, TcpAndUdp };

// A terminal's pace: it pauses about 20 ms after each frame of a reply and sends its log at about
// a thousand records a second.
inline constexpr int kTerminalFrameGapMs = 20;
inline constexpr double kTerminalRecordsPerS = 1000;

struct SimOptions {
  std::string listen_address;
  std::uint16_t port = 4370;
  SimTransports transports = SimTransports::Tcp;
  std::string device_name = "SIM-TERMINAL";
  std::string serial_number = "SIM0001234567";
  std::uint32_t comm_key = 0;
  int record_size = 40;                   // 40, 49, 16 or 8
  std::uint32_t fragment_size = 65528;    // data bytes per fragment of a chunk (at most 1024 on UDP)
  std::uint32_t direct_threshold = 1024;  // tables and chunks up to this size go in one reply
  std::string punches_file;
  std::optional<PunchPlan> generate;
  std::int64_t clock_offset_s = 0;          // the terminal's clock against the host's local time
  std::optional<std::size_t> log_capacity;  // the log drops its oldest punch when full
  int add_punch_every_ms = 0;               // a new punch on the terminal's clock; 0 = none
  // Pacing, as a terminal's single loop paces its replies; the defaults are a terminal's pace.
  int frame_gap_ms = kTerminalFrameGapMs;       // between the frames of one multi-frame reply
  double records_per_s = kTerminalRecordsPerS;  // log data dripped at this pace; 0 = as fast as the link goes
  int prepare_delay_ms = 0;                     // before answering the buffer-prepare request
  bool single_session = false;                  // CONNECT goes unanswered while another session is open
  // Faults.
  bool refuse = false;
  std::optional<std::uint64_t> drop_after_bytes;
  int delay_ms = 0;
  bool split_writes = false;
  bool coalesce = false;
  bool zero_counts = false;
  bool no_trailing_ack = false;      // a chunk's fragments come without the closing acknowledgement
  bool refuse_offset_reads = false;  // the first read of a prepared table must start at its beginning
  // UDP loss, both ways: every n-th datagram (0 = none), or a share of them at random (0 to 1).
  std::uint64_t drop_every = 0;
  double drop_share = 0;
  std::uint64_t drop_seed = 1;
  int junk_every_ms = 0;  // UDP: a datagram that is no protocol frame to each peer this often; 0 = none
  int first_frame_timeout_ms = 8000;
  bool trace = false;   // one line per request on stderr
  std::string push_to;  // HOST:PORT of a push receiver: push there instead of listening
};

inline bool serves_tcp(const SimOptions& options) { return options.transports != SimTransports::Udp; }
inline bool serves_udp(const SimOptions& options) { return options.transports != SimTransports::Tcp; }
