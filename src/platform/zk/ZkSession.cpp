#include "platform/zk/ZkSession.h"

#include <algorithm>

#include "platform/zk/ZkCodes.h"
#include "platform/zk/ZkCommKey.h"
#include "platform/zk/ZkReasons.h"
#include "platform/zk/ZkReplies.h"
#include "platform/zk/ZkTime.h"

namespace zk {
namespace {

constexpr int kMaxSkippedFrames = 64;
constexpr auto kExitWait = std::chrono::milliseconds(1000);

const Bytes kAttendanceQuery = {1, code::kAttendanceTable, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kUserQuery = {1, code::kUserTable, 0, code::kUserTableCode, 0, 0, 0, 0, 0, 0, 0};

[[noreturn]] void unexpected(const char* what, const Packet& reply) {
  if (reply.command == code::kAckUnauth) throw Error(reason::kKeyNeeded, Failure::key_needed);
  throw Error(std::string(what) + ": unexpected reply " + std::to_string(reply.command));
}

Bytes option_request(const std::string& name) {
  Bytes data(name.begin(), name.end());
  data.push_back(0);
  return data;
}

}  // namespace

Session::Session(std::unique_ptr<Transport> transport, int timeout_ms)
    : Session(std::move(transport), [&] {
        Options options;
        options.timeout_ms = timeout_ms;
        return options;
      }()) {}

Session::Session(std::unique_ptr<Transport> transport, const Options& options)
    : transport_(std::move(transport)),
      silence_(std::chrono::milliseconds(std::max(options.timeout_ms, 1))),
      silence_ms_(std::max(options.timeout_ms, 1)),
      read_limit_ms_(options.read_limit_ms),
      on_progress_(options.on_progress) {}

Session::~Session() {
  if (!session_created_ || broken_) return;
  try {
    deadline_ = Clock::time_point::max();
    send_request(code::kExit, {});
    await_reply(std::min<Clock::duration>(silence_, kExitWait));
  } catch (...) {
    // Letting go is best effort: the socket closes either way.
  }
}

template <typename Step>
auto Session::guarded(Step step) {
  if (broken_) throw Error("the connection to the terminal is no longer usable", Failure::closed);
  try {
    return step();
  } catch (...) {
    broken_ = true;  // the stream is in an unknown state now
    throw;
  }
}

void Session::send_request(std::uint16_t command, const Bytes& data) {
  current_reply_ = next_reply_++;
  packet_ = encode_packet(command, session_id_, current_reply_, data);
  transport_->send(packet_, Clock::now() + silence_);
}

void Session::wait_failed(Wait outcome) const {
  if (outcome == Wait::deadline) {
    const std::string why = "read limit of " + reason::duration_text(read_limit_ms_) + " reached";
    throw Error(log_.active ? reason::stopped_after(records_so_far(), log_.total, why) : why, Failure::timed_out);
  }
  if (log_.active)
    throw Error(reason::stopped_after(records_so_far(), log_.total,
                                      "no data for " + reason::duration_text(silence_ms_)),
                Failure::timed_out);
  throw Error(reason::kTimedOut, Failure::timed_out);
}

const Packet& Session::await_reply(Clock::duration silence) {
  int skipped = 0;
  for (;;) {
    const Wait outcome = transport_->receive(reply_, silence, deadline_);
    if (outcome != Wait::done) wait_failed(outcome);
    if (reply_.reply == current_reply_ && reply_.command != code::kRealTimeEvent) return reply_;
    const bool older = static_cast<std::uint16_t>(current_reply_ - reply_.reply) < 0x8000;
    if (reply_.command != code::kRealTimeEvent && !older)
      throw Error("terminal answered out of sequence (reply " + std::to_string(reply_.reply) + ", expected " +
                      std::to_string(current_reply_) + ")",
                  Failure::malformed);
    if (++skipped > kMaxSkippedFrames) throw Error("terminal keeps sending stale frames", Failure::malformed);
  }
}

const Packet& Session::exchange(std::uint16_t command, const Bytes& data) {
  send_request(command, data);
  return await_reply(silence_);
}

void Session::open(std::uint32_t comm_key) {
  // A refusal with the stream in step: the session is let go with the exit command as usual.
  std::optional<Error> refusal;
  guarded([&] {
    const Packet* connected = nullptr;
    try {
      connected = &exchange(code::kConnect);
    } catch (const Error& error) {
      // Accepted and dropped before any answer: the terminal serves somebody else.
      if (error.kind() == Failure::closed) throw Error(reason::kBusy, Failure::busy);
      throw;
    }
    if (connected->command == code::kSecureFirmware) {
      broken_ = true;  // it would not understand our exit either
      refusal = Error(reason::kSecureFirmware, Failure::secure_firmware);
      return;
    }
    session_id_ = connected->session;
    session_created_ = true;
    if (connected->command == code::kAckOk) return;
    if (connected->command != code::kAckUnauth) unexpected("terminal refused the connection", *connected);
    if (comm_key == 0) {
      refusal = Error(reason::kKeyNeeded, Failure::key_needed);
      return;
    }
    const auto key = scramble_comm_key(comm_key, session_id_);
    const Packet& auth = exchange(code::kAuth, Bytes(key.begin(), key.end()));
    if (auth.command == code::kAckUnauth) {
      refusal = Error(reason::kWrongKey, Failure::wrong_key);
      return;
    }
    if (auth.command != code::kAckOk) unexpected("authentication failed", auth);
  });
  if (refusal) throw *refusal;
}

std::optional<std::string> Session::read_option(const std::string& name) {
  const Packet& reply = exchange(code::kOptionsRead, option_request(name));
  if (reply.command == code::kAckError) return std::nullopt;
  if (reply.command != code::kAckOk) unexpected("reading an option failed", reply);
  std::optional<std::string> value = option_value(reply.data);
  if (!value) throw Error("terminal sent a malformed option reply", Failure::malformed);
  return value;
}

std::string Session::get_device_name() {
  return guarded([&] { return read_option("~DeviceName").value_or(std::string()); });
}

std::string Session::get_serialnumber() {
  return guarded([&] {
    std::optional<std::string> serial = read_option("~SerialNumber");
    if (!serial) throw Error("terminal has no serial number", Failure::not_offered);
    serial->erase(std::remove(serial->begin(), serial->end(), '='), serial->end());
    return *serial;
  });
}

std::size_t Session::get_attendance_count() {
  return guarded([&] {
    const Packet& sizes = exchange(code::kGetFreeSizes);
    if (sizes.command == code::kAckUnauth) unexpected("reading the counts failed", sizes);
    if (sizes.command != code::kAckOk) return std::size_t{0};
    const RecordCounts counts = decode_record_counts(sizes.data);
    return counts.attendance > 0 ? static_cast<std::size_t>(counts.attendance) : std::size_t{0};
  });
}

Timestamp Session::get_time() {
  return guarded([&] {
    const Packet& reply = exchange(code::kGetTime);
    if (reply.command != code::kAckOk) unexpected("reading the terminal's clock failed", reply);
    if (reply.data.size() < 4) throw Error("terminal sent a short time reply", Failure::malformed);
    const Timestamp time = decode_time(read_u32(reply.data.data()));
    if (!is_real_date(time)) throw Error("terminal clock reads no real date", Failure::malformed);
    return time;
  });
}

std::vector<AttendanceRecord> Session::get_attendance() {
  return guarded([&] {
    // The read limit and the progress belong to this read only.
    struct EndOfRead {
      Session& session;
      ~EndOfRead() {
        session.deadline_ = Clock::time_point::max();
        session.log_ = LogRead{};
      }
    } end_of_read{*this};
    if (read_limit_ms_ > 0) deadline_ = Clock::now() + std::chrono::milliseconds(read_limit_ms_);

    const Packet& sizes = exchange(code::kGetFreeSizes);
    if (sizes.command == code::kAckUnauth) unexpected("reading the counts failed", sizes);
    const RecordCounts counts = sizes.command == code::kAckOk ? decode_record_counts(sizes.data) : RecordCounts{};

    log_.active = true;
    log_.reported_count = counts.attendance;
    log_.total = counts.attendance > 0 ? static_cast<std::size_t>(counts.attendance) : 0;
    if (log_.total > 0) report_progress(0, log_.total);
    std::optional<Bytes> dataset;
    try {
      dataset = buffered_read(kAttendanceQuery);
    } catch (const Error& error) {
      if (error.kind() != Failure::closed) throw;
      throw Error(reason::stopped_after(records_so_far(), log_.total, error.what()), Failure::closed);
    }
    log_.active = false;
    if (!dataset) {
      // An empty log is refused like a failed query; the count tells them apart.
      if (counts.attendance > 0) throw Error("terminal refused to send its attendance log");
      return std::vector<AttendanceRecord>{};
    }

    const RecordBytes records = dataset_records(*dataset);
    UserTable users;
    bool have_users = false;
    AttendanceLog log;
    if (const std::optional<Layout> certain = certain_layout(records.data, records.size, counts.attendance)) {
      log = decode_layout(records.data, records.size, *certain);
    } else {
      // Neither the count nor the records themselves settle the layout: the users do.
      users = read_users(counts.users);
      have_users = true;
      log = decode_attendance(records.data, records.size, counts.attendance, &users);
    }
    Bytes().swap(*dataset);
    const std::size_t read = log.records.size() + log.invalid_dates;
    if (read > 0) report_progress(read, read);

    if (needs_user_table(log) && !have_users) users = read_users(counts.users);
    return resolve_user_ids(std::move(log), users);
  });
}

UserTable Session::read_users(std::int32_t reported_users) {
  std::optional<Bytes> table = buffered_read(kUserQuery);
  if (!table) return UserTable{};
  const RecordBytes user_records = dataset_records(*table);
  return decode_users(user_records.data, user_records.size, reported_users);
}

std::optional<Bytes> Session::buffered_read(const Bytes& query) {
  const Packet& reply = exchange(code::kQueryBuffer, query);
  if (reply.command == code::kAckError) return std::nullopt;
  if (reply.command == code::kData) {
    Bytes dataset = reply.data;
    log_bytes_arrived(dataset.size());
    free_buffer();
    return dataset;
  }
  if (reply.command != code::kAckOk) unexpected("preparing a table failed", reply);
  const BufferDescriptor descriptor = decode_buffer_descriptor(reply.data);
  if (descriptor.compression != 0) throw Error("terminal offered a compressed table");
  if (descriptor.size > kMaxDatasetSize)
    throw Error("terminal announced a table of " + std::to_string(descriptor.size) + " bytes", Failure::malformed);
  if (log_.active) {
    // Now the size is known: the total in records, by the layout the sizes suggest.
    const std::size_t record_bytes = descriptor.size > 4 ? descriptor.size - 4 : 0;
    const int record_size = likely_record_size(record_bytes, log_.reported_count);
    log_.record_size = record_size;
    log_.total = record_bytes / static_cast<std::size_t>(record_size);
    if (log_.total != log_.reported_total) report_progress(0, log_.total);
  }
  Bytes dataset;
  dataset.reserve(descriptor.size);
  const std::uint32_t chunk = transport_->chunk_size();
  for (std::uint32_t offset = 0; offset < descriptor.size; offset += chunk)
    read_chunk(offset, std::min(chunk, descriptor.size - offset), dataset);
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
    if (first.data.size() != length) throw Error("terminal sent a chunk of the wrong size", Failure::malformed);
    dataset.insert(dataset.end(), first.data.begin(), first.data.end());
    log_bytes_arrived(dataset.size());
    return;
  }
  if (first.command != code::kPrepareData) unexpected("reading a chunk failed", first);
  if (first.data.size() < 4 || read_u32(first.data.data()) != length)
    throw Error("terminal announced a chunk of the wrong size", Failure::malformed);
  std::uint32_t received = 0;
  while (received < length) {
    const Packet& fragment = await_reply(silence_);
    if (fragment.command != code::kData) unexpected("chunk transfer broke off", fragment);
    if (fragment.data.empty() || fragment.data.size() > length - received)
      throw Error("terminal sent a fragment that does not fit its chunk", Failure::malformed);
    dataset.insert(dataset.end(), fragment.data.begin(), fragment.data.end());
    received += static_cast<std::uint32_t>(fragment.data.size());
    log_bytes_arrived(dataset.size());
  }
  const Packet& done = await_reply(silence_);
  if (done.command != code::kAckOk) unexpected("chunk transfer did not end", done);
}

void Session::free_buffer() {
  // Any answer will do: the data is already here, only the stream must stay in step.
  exchange(code::kFreeBuffer);
}

std::size_t Session::records_so_far() const {
  if (log_.bytes <= 4 || log_.record_size <= 0) return 0;
  const auto records = static_cast<std::size_t>(static_cast<double>(log_.bytes - 4) / log_.record_size);
  return log_.total > 0 ? std::min(records, log_.total) : records;
}

void Session::log_bytes_arrived(std::size_t dataset_bytes) {
  if (!log_.active) return;
  log_.bytes = dataset_bytes;
  const std::size_t records = records_so_far();
  if (records != log_.reported || log_.total != log_.reported_total) report_progress(records, log_.total);
}

void Session::report_progress(std::size_t records, std::size_t total) {
  log_.reported = records;
  log_.reported_total = total;
  if (on_progress_) on_progress_(records, total);
}

}  // namespace zk
