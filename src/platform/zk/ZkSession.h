#pragma once
// One protocol session over any transport: connect and authenticate, option reads, the counts,
// the clock, buffered table reads, exit on destruction. No socket code here.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"
#include "platform/zk/ZkRecords.h"
#include "platform/zk/ZkTransport.h"

namespace zk {

// Largest table accepted (a million 49-byte records is about 47 MiB).
constexpr std::uint32_t kMaxDatasetSize = 128u * 1024 * 1024;

class Session : public Connection {
 public:
  // `timeout_ms` is the silence limit on every reply.
  Session(std::unique_ptr<Transport> transport, int timeout_ms);
  // Silence limit, read limit and progress report from `options`.
  Session(std::unique_ptr<Transport> transport, const Options& options);
  ~Session() override;

  // Connect sequence; authenticates with `comm_key` when the terminal asks for it.
  void open(std::uint32_t comm_key);

  std::string get_device_name() override;
  std::string get_serialnumber() override;
  std::vector<AttendanceRecord> get_attendance() override;
  std::size_t get_attendance_count() override;
  Timestamp get_time() override;

 private:
  // A log read under way: what the reasons and the progress report say.
  struct LogRead {
    bool active = false;
    std::size_t total = 0;            // records expected; 0 while unknown
    double record_size = 40;          // bytes per record, as far as known
    std::int32_t reported_count = 0;  // what the counts query said
    std::size_t reported = 0;         // records last reported through on_progress
    std::size_t reported_total = 0;   // total last reported through on_progress
    std::size_t bytes = 0;            // dataset bytes received so far
  };

  template <typename Step>
  auto guarded(Step step);
  void send_request(std::uint16_t command, const Bytes& data);
  // The reply stays valid until the next wait.
  const Packet& await_reply(Clock::duration silence);
  const Packet& exchange(std::uint16_t command, const Bytes& data = {});
  [[noreturn]] void wait_failed(Wait outcome) const;
  std::optional<std::string> read_option(const std::string& name);
  std::optional<Bytes> buffered_read(const Bytes& query);
  void read_chunk(std::uint32_t offset, std::uint32_t length, Bytes& dataset);
  void free_buffer();
  UserTable read_users(std::int32_t reported_users);
  void log_bytes_arrived(std::size_t dataset_bytes);
  std::size_t records_so_far() const;
  void report_progress(std::size_t records, std::size_t total);

  std::unique_ptr<Transport> transport_;
  Packet reply_;  // reused: chunks are large and many
  Bytes packet_;  // reused for requests
  Clock::duration silence_;
  std::int64_t silence_ms_;
  std::int64_t read_limit_ms_;
  std::function<void(std::size_t, std::size_t)> on_progress_;
  Clock::time_point deadline_ = Clock::time_point::max();  // of the log read under way
  LogRead log_;
  std::uint16_t session_id_ = 0;
  std::uint16_t current_reply_ = 0;
  std::uint16_t next_reply_ = 0;
  bool session_created_ = false;
  bool broken_ = false;
};

}  // namespace zk
