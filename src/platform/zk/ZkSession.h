#pragma once
// One protocol session over any transport: connect and authenticate, option reads, the counts,
// the clock, buffered table reads (the whole log or its tail), exit on destruction. No socket
// code here. The waits are in ZkSessionWaits.cpp, the buffered reads in ZkBufferedRead.cpp.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkFrame.h"
#include "platform/zk/ZkRecords.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTransport.h"

namespace zk {

// Largest table accepted (a million 49-byte records is about 47 MiB).
constexpr std::uint32_t kMaxDatasetSize = 128u * 1024 * 1024;

class Session : public Connection {
 public:
  // `timeout_ms` is the silence limit on every reply.
  Session(std::unique_ptr<Transport> transport, int timeout_ms);
  // Silence limit, read and preparation limits and progress report from `options`.
  Session(std::unique_ptr<Transport> transport, const Options& options);
  ~Session() override;

  // Connect sequence; authenticates with `comm_key` when the terminal asks for it.
  void open(std::uint32_t comm_key);

  std::string get_device_name() override;
  std::string get_serialnumber() override;
  std::vector<AttendanceRecord> get_attendance() override;
  LogTail get_attendance_from(std::size_t first, const std::function<bool(const AttendanceRecord&)>& first_is) override;
  std::size_t get_attendance_count() override;
  Timestamp get_time() override;

 private:
  // A log read under way: what the reasons and the progress report say.
  struct LogRead {
    bool active = false;
    std::size_t total = 0;            // records expected; 0 while unknown
    double record_size = 40;          // bytes per record, as far as known
    std::size_t header = 4;           // bytes before the first record (the table's byte count, for a whole read)
    std::int32_t reported_count = 0;  // what the counts query said
    std::size_t reported = 0;         // records last reported through on_progress
    std::size_t reported_total = 0;   // total last reported through on_progress
    std::size_t bytes = 0;            // bytes of the read received so far
  };
  // How one wait for the terminal goes.
  struct WaitPlan {
    Clock::duration silence;          // no frame of the current request for this long ends the wait
    bool resend = false;              // over UDP: the request goes again while nothing of its answer came
    bool announce_preparing = false;  // the log's preparation is reported once the answer is late
  };
  // A table prepared for reading: its size, or its whole dataset when it came at once.
  struct Prepared {
    bool refused = false;
    std::optional<Bytes> direct;
    std::uint32_t size = 0;
  };
  enum class ChunkEnd { complete, broken };
  // The terminal answered a chunk read with a refusal: the stream is still in step.
  struct ChunkRefused {
    std::uint16_t reply = 0;
  };

  template <typename Step>
  auto guarded(Step step);
  template <typename Read>
  auto log_read(Read read);
  void send_request(std::uint16_t command, const Bytes& data);
  // Wait::done with reply_ holding the next frame that answers the current request.
  Wait next_frame(const WaitPlan& plan);
  // The reply stays valid until the next wait.
  const Packet& await_reply(const WaitPlan& plan);
  const Packet& exchange(std::uint16_t command, const Bytes& data = {});
  [[noreturn]] void wait_failed(Wait outcome) const;
  bool datagrams() const;
  std::optional<std::string> read_option(const std::string& name);
  RecordCounts read_counts();
  Prepared prepare(const Bytes& query);
  // The whole prepared table (freed afterwards).
  Bytes read_whole(Prepared& prepared);
  std::optional<Bytes> buffered_read(const Bytes& query);
  [[noreturn]] static void refused_log(std::int32_t counted);
  bool read_tail(const Prepared& prepared, const RecordCounts& counts, std::size_t first,
                 const std::function<bool(const AttendanceRecord&)>& first_is, std::vector<AttendanceRecord>& records);
  // The bytes from `from` to `size` of the prepared table, appended to `out`.
  void read_prepared(std::uint32_t from, std::uint32_t size, Bytes& out);
  void read_chunk(std::uint32_t offset, std::uint32_t length, Bytes& out);
  ChunkEnd read_range(std::uint32_t offset, std::uint32_t length, Bytes& out);
  ChunkEnd await_trailing_ack();
  void free_buffer();
  std::vector<AttendanceRecord> decode_log(const Bytes& dataset, const RecordCounts& counts);
  UserTable read_users(std::int32_t reported_users);
  void log_bytes_arrived(std::size_t bytes);
  std::size_t records_so_far() const;
  void report_progress(std::size_t records, std::size_t total);

  std::unique_ptr<Transport> transport_;
  Packet reply_;  // reused: chunks are large and many
  Bytes packet_;  // the last request, reused and sent again over UDP when unanswered
  Clock::duration silence_;
  std::int64_t silence_ms_;
  std::int64_t read_limit_ms_;
  std::int64_t prepare_limit_ms_;
  std::function<void(std::size_t, std::size_t)> on_progress_;
  Clock::time_point deadline_ = Clock::time_point::max();  // of the log read under way
  LogRead log_;
  std::uint16_t session_id_ = 0;
  std::uint16_t current_reply_ = 0;
  std::uint16_t next_reply_ = 0;
  bool session_created_ = false;
  bool broken_ = false;
  bool resent_unanswered_ = false;     // the last failed wait went unanswered although its request went again
  bool trailing_ack_missing_ = false;  // the terminal once left a chunk without its closing acknowledgement
};

}  // namespace zk
