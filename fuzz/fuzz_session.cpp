// A whole visit (connect, name, serial, attendance or its tail from a record's place, count, clock,
// exit) against a terminal whose TCP byte stream is the fuzz input, delivered in pieces; the client
// must fail with zk::Error, never crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkSession.h"
#include "platform/zk/ZkTransport.h"

namespace {

class ScriptedStream : public zk::ByteStream {
 public:
  ScriptedStream(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  void write(const std::uint8_t*, std::size_t, zk::Clock::time_point) override {}
  std::size_t read(std::uint8_t* buffer, std::size_t capacity, zk::Clock::duration, zk::Clock::time_point, std::size_t,
                   zk::Wait& outcome) override {
    if (at_ >= size_) throw zk::Error("closed", zk::Failure::closed);
    outcome = zk::Wait::done;
    const std::size_t piece = std::min({capacity, size_ - at_, static_cast<std::size_t>(data_[at_] % 200 + 1)});
    std::memcpy(buffer, data_ + at_, piece);
    at_ += piece;
    return piece;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t key = data[0] % 2 ? 5 : 0;
  try {
    zk::Session session(zk::framed_stream(std::make_unique<ScriptedStream>(data + 1, size - 1)), 1000);
    session.open(key);
    (void)session.get_device_name();
    (void)session.get_serialnumber();
    if (data[0] & 2) {
      const bool fingerprint_fits = data[0] & 4;
      (void)session.get_attendance_from(data[0] >> 3,
                                        [fingerprint_fits](const zk::AttendanceRecord&) { return fingerprint_fits; });
    } else {
      (void)session.get_attendance();
    }
    (void)session.get_attendance_count();
    (void)session.get_time();
  } catch (const zk::Error&) {
  }
  return 0;
}
