#pragma once
// Command line of the terminal simulator.
#include <cstdint>
#include <optional>
#include <string>

struct PunchPlan {
  int users = 0;
  int days = 0;
  int punches_per_day = 0;
  std::uint64_t seed = 0;
};

struct SimOptions {
  std::string listen_address;
  std::uint16_t port = 4370;
  std::string device_name = "SIM-TERMINAL";
  std::string serial_number = "SIM0001234567";
  std::uint32_t comm_key = 0;
  int record_size = 40;                   // 40, 49, 16 or 8
  std::uint32_t fragment_size = 65528;    // data bytes per fragment of a chunk
  std::uint32_t direct_threshold = 1024;  // tables and chunks up to this size go in one reply
  std::string punches_file;
  std::optional<PunchPlan> generate;
  // Faults.
  bool refuse = false;
  std::optional<std::uint64_t> drop_after_bytes;
  int delay_ms = 0;
  bool split_writes = false;
  bool coalesce = false;
  bool zero_counts = false;
  int first_frame_timeout_ms = 8000;
};

// Throws std::invalid_argument with a message for the operator.
SimOptions parse_options(int argc, char** argv);
extern const char* const kUsage;
