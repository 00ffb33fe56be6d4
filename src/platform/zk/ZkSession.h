#pragma once
// One protocol session over a byte stream: connect and authenticate, option reads, buffered
// table reads, exit on destruction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"
#include "platform/zk/ZkTransport.h"

namespace zk {

// Largest table accepted (a million 49-byte records is about 47 MiB).
constexpr std::uint32_t kMaxDatasetSize = 128u * 1024 * 1024;
// Chunk length of the buffered read: a chunk plus headers stays below 64 KiB.
constexpr std::uint32_t kChunkSize = 0xFFC0;

class Session : public Connection {
 public:
  Session(std::unique_ptr<Transport> transport, int timeout_ms);
  ~Session() override;

  // Connect sequence; authenticates with `comm_key` when the terminal asks for it.
  void open(std::uint32_t comm_key);

  std::string get_device_name() override;
  std::string get_serialnumber() override;
  std::vector<AttendanceRecord> get_attendance() override;
  std::size_t get_attendance_count() override;
  Timestamp get_time() override;

  // Records of the last attendance read left out because their time names no real date.
  std::size_t skipped_records() const { return skipped_records_; }

 private:
  template <typename Step>
  auto guarded(Step step);
  void send_request(std::uint16_t command, const Bytes& data);
  // The reply stays valid until the next wait.
  const Packet& await_reply(Clock::duration wait);
  const Packet& exchange(std::uint16_t command, const Bytes& data = {});
  std::optional<std::string> read_option(const std::string& name);
  std::optional<Bytes> buffered_read(const Bytes& query);
  void read_chunk(std::uint32_t offset, std::uint32_t length, Bytes& dataset);
  void free_buffer();

  std::unique_ptr<Transport> transport_;
  FrameReader reader_;
  Bytes receive_buffer_;
  Packet reply_;  // reused: chunks are large and many
  Clock::duration timeout_;
  std::uint16_t session_id_ = 0;
  std::uint16_t current_reply_ = 0;
  std::uint16_t next_reply_ = 0;
  bool session_created_ = false;
  bool broken_ = false;
  std::size_t skipped_records_ = 0;
};

}  // namespace zk
