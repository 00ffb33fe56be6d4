#include "platform/zk/ZkSession.h"

#include <algorithm>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkRecords.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTime.h"

namespace zk {
namespace {

constexpr int kMaxSkippedFrames = 64;
constexpr auto kExitWait = std::chrono::milliseconds(1000);

const Bytes kAttendanceQuery = {1, code::kAttendanceTable, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kUserQuery = {1, code::kUserTable, 0, code::kUserTableCode, 0, 0, 0, 0, 0, 0, 0};

std::string code_text(std::uint16_t command) { return std::to_string(command); }

[[noreturn]] void unexpected(const char* what, const Packet& reply) {
  if (reply.command == code::kAckUnauth) throw Error(std::string(what) + ": the terminal wants the communication key");
  throw Error(std::string(what) + ": unexpected reply " + code_text(reply.command));
}

Bytes option_request(const std::string& name) {
  Bytes data(name.begin(), name.end());
  data.push_back(0);
  return data;
}

}  // namespace

Session::Session(std::unique_ptr<Transport> transport, int timeout_ms)
    : transport_(std::move(transport)),
      receive_buffer_(256 * 1024),
      timeout_(std::chrono::milliseconds(std::max(timeout_ms, 1))) {}

Session::~Session() {
  if (!session_created_ || broken_) return;
  try {
    send_request(code::kExit, {});
    await_reply(std::min<Clock::duration>(timeout_, kExitWait));
  } catch (...) {
    // Letting go is best effort: the socket closes either way.
  }
}

template <typename Step>
auto Session::guarded(Step step) {
  if (broken_) throw Error("the connection to the terminal is no longer usable");
  try {
    return step();
  } catch (...) {
    broken_ = true;  // the stream is in an unknown state now
    throw;
  }
}

void Session::send_request(std::uint16_t command, const Bytes& data) {
  current_reply_ = next_reply_++;
  const Bytes frame = encode_frame(command, session_id_, current_reply_, data);
  transport_->send(frame.data(), frame.size(), Clock::now() + timeout_);
}

const Packet& Session::await_reply(Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  int skipped = 0;
  for (;;) {
    while (reader_.next_into(reply_)) {
      const Packet* packet = &reply_;
      if (packet->reply == current_reply_ && packet->command != code::kRealTimeEvent) return reply_;
      const bool older = static_cast<std::uint16_t>(current_reply_ - packet->reply) < 0x8000;
      if (packet->command != code::kRealTimeEvent && !older)
        throw Error("terminal answered out of sequence (reply " + std::to_string(packet->reply) + ", expected " +
                    std::to_string(current_reply_) + ")");
      if (++skipped > kMaxSkippedFrames) throw Error("terminal keeps sending stale frames");
    }
    const std::size_t got = transport_->receive(receive_buffer_.data(), receive_buffer_.size(), deadline, reader_.missing());
    reader_.append(receive_buffer_.data(), got);
  }
}

const Packet& Session::exchange(std::uint16_t command, const Bytes& data) {
  send_request(command, data);
  return await_reply(timeout_);
}

void Session::open(std::uint32_t comm_key) {
  guarded([&] {
    const Packet connected = exchange(code::kConnect);
    session_id_ = connected.session;
    session_created_ = true;
    if (connected.command == code::kAckOk) return;
    if (connected.command != code::kAckUnauth) unexpected("terminal refused the connection", connected);
    const auto key = scramble_comm_key(comm_key, session_id_);
    const Packet auth = exchange(code::kAuth, Bytes(key.begin(), key.end()));
    if (auth.command == code::kAckUnauth) throw Error("wrong communication key");
    if (auth.command != code::kAckOk) unexpected("authentication failed", auth);
  });
}

std::optional<std::string> Session::read_option(const std::string& name) {
  const Packet& reply = exchange(code::kOptionsRead, option_request(name));
  if (reply.command == code::kAckError) return std::nullopt;
  if (reply.command != code::kAckOk) unexpected("reading an option failed", reply);
  std::optional<std::string> value = option_value(reply.data);
  if (!value) throw Error("terminal sent a malformed option reply");
  return value;
}

std::string Session::get_device_name() {
  return guarded([&] { return read_option("~DeviceName").value_or(std::string()); });
}

std::string Session::get_serialnumber() {
  return guarded([&] {
    std::optional<std::string> serial = read_option("~SerialNumber");
    if (!serial) throw Error("terminal has no serial number");
    serial->erase(std::remove(serial->begin(), serial->end(), '='), serial->end());
    return *serial;
  });
}

std::vector<AttendanceRecord> Session::get_attendance() {
  return guarded([&] {
    const Packet& sizes = exchange(code::kGetFreeSizes);
    const RecordCounts counts = sizes.command == code::kAckOk ? decode_record_counts(sizes.data) : RecordCounts{};

    std::optional<Bytes> dataset = buffered_read(kAttendanceQuery);
    if (!dataset) {
      // An empty log is refused like a failed query; the count tells them apart.
      if (counts.attendance > 0) throw Error("terminal refused to send its attendance log");
      return std::vector<AttendanceRecord>{};
    }
    const RecordBytes records = dataset_records(*dataset);
    AttendanceLog log = decode_attendance(records.data, records.size, counts.attendance);
    Bytes().swap(*dataset);
    skipped_records_ = log.invalid_dates;

    UserTable users;
    if (needs_user_table(log)) {
      if (std::optional<Bytes> table = buffered_read(kUserQuery)) {
        const RecordBytes user_records = dataset_records(*table);
        users = decode_users(user_records.data, user_records.size, counts.users);
      }
    }
    return resolve_user_ids(std::move(log), users);
  });
}

std::size_t Session::get_attendance_count() {
  return guarded([&] {
    const Packet& sizes = exchange(code::kGetFreeSizes);
    if (sizes.command != code::kAckOk) return std::size_t(0);
    return static_cast<std::size_t>(std::max<std::int32_t>(decode_record_counts(sizes.data).attendance, 0));
  });
}

Timestamp Session::get_time() {
  return guarded([&] {
    const Packet& reply = exchange(code::kGetTime);
    if (reply.command != code::kAckOk || reply.data.size() < 4) unexpected("reading the clock failed", reply);
    return decode_time(read_u32(reply.data.data()));
  });
}

std::optional<Bytes> Session::buffered_read(const Bytes& query) {
  const Packet& reply = exchange(code::kQueryBuffer, query);
  if (reply.command == code::kAckError) return std::nullopt;
  if (reply.command == code::kData) {
    Bytes dataset = reply.data;
    free_buffer();
    return dataset;
  }
  if (reply.command != code::kAckOk) unexpected("preparing a table failed", reply);
  const BufferDescriptor descriptor = decode_buffer_descriptor(reply.data);
  if (descriptor.compression != 0) throw Error("terminal offered a compressed table");
  if (descriptor.size > kMaxDatasetSize)
    throw Error("terminal announced a table of " + std::to_string(descriptor.size) + " bytes");
  Bytes dataset;
  dataset.reserve(descriptor.size);
  for (std::uint32_t offset = 0; offset < descriptor.size; offset += kChunkSize)
    read_chunk(offset, std::min(kChunkSize, descriptor.size - offset), dataset);
  free_buffer();
  if (dataset.empty()) dataset.assign(4, 0);  // a zero-size buffer holds no records
  return dataset;
}

void Session::read_chunk(std::uint32_t offset, std::uint32_t length, Bytes& dataset) {
  Bytes request;
  append_u32(request, offset);
  append_u32(request, length);
  const Packet& first = exchange(code::kReadBuffer, request);
  if (first.command == code::kData) {
    if (first.data.size() != length) throw Error("terminal sent a chunk of the wrong size");
    dataset.insert(dataset.end(), first.data.begin(), first.data.end());
    return;
  }
  if (first.command != code::kPrepareData) unexpected("reading a chunk failed", first);
  if (first.data.size() < 4 || read_u32(first.data.data()) != length)
    throw Error("terminal announced a chunk of the wrong size");
  std::uint32_t received = 0;
  while (received < length) {
    const Packet& fragment = await_reply(timeout_);
    if (fragment.command != code::kData) unexpected("chunk transfer broke off", fragment);
    if (fragment.data.empty() || fragment.data.size() > length - received)
      throw Error("terminal sent a fragment that does not fit its chunk");
    dataset.insert(dataset.end(), fragment.data.begin(), fragment.data.end());
    received += static_cast<std::uint32_t>(fragment.data.size());
  }
  const Packet& done = await_reply(timeout_);
  if (done.command != code::kAckOk) unexpected("chunk transfer did not end", done);
}

void Session::free_buffer() {
  // Any answer will do: the data is already here, only the stream must stay in step.
  exchange(code::kFreeBuffer);
}

}  // namespace zk
