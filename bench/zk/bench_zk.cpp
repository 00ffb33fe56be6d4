// Reading a 100,000-punch log from the simulator on loopback, next to moving the same number of
// bytes through a plain TCP socket, and the peak memory of the log read; and a terminal at a
// terminal's pace whose log grew by one punch: its tail read from the mark against the whole
// read. Every figure names the simulator's pace it was taken at (sim_records_per_s 0: log data as
// fast as the link goes; sim_frame_gap_ms: the pause after each frame).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>

#include "SimChild.h"
#include "platform/zk/ZkClient.h"
#include "platform/zk/ZkSession.h"
#include "platform/zk/ZkTransport.h"

namespace {

constexpr int kPunches = 100000;  // 1000 users, 20 days, 5 punches a day
constexpr std::size_t kLogBytes = 4 + 40 * static_cast<std::size_t>(kPunches);

double peak_rss_mb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The simulator's pace: records a second (0: as fast as the link goes) and the pause between frames.
struct Pace {
  double records_per_s = 0;
  int frame_gap_ms = 0;
};
constexpr Pace kTerminalPace{1000, 20};

std::vector<std::string> pace_switches(const Pace& pace) {
  std::vector<std::string> switches = {"--frame-gap-ms", std::to_string(pace.frame_gap_ms)};
  if (pace.records_per_s > 0) switches.insert(switches.end(), {"--rate", std::to_string(pace.records_per_s)});
  else switches.push_back("--full-speed");
  return switches;
}

void report_pace(benchmark::State& state, const Pace& pace) {
  state.counters["sim_records_per_s"] = pace.records_per_s;
  state.counters["sim_frame_gap_ms"] = pace.frame_gap_ms;
}

SimChild started_sim(const char* address, const Pace& pace, const std::vector<std::string>& extra) {
  std::vector<std::string> arguments = {"--listen", address, "--port", "0", "--generate", "1000,20,5,1"};
  const std::vector<std::string> pacing = pace_switches(pace);
  arguments.insert(arguments.end(), pacing.begin(), pacing.end());
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return SimChild(ZORVIK_BIN_DIR "/zorvik-termsim", arguments);
}

void read_log(benchmark::State& state, const char* address, const Pace& pace, const std::vector<std::string>& extra) {
  SimChild sim = started_sim(address, pace, extra);
  zk::Options options;
  options.address = address;
  options.port = sim.port();
  std::size_t records = 0;
  for (auto _ : state) {
    auto connection = zk::tcp_connector()(options);
    records = connection->get_attendance().size();
    benchmark::DoNotOptimize(records);
  }
  if (records != kPunches) state.SkipWithError("log incomplete");
  state.SetItemsProcessed(state.iterations() * kPunches);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLogBytes));
  state.counters["punches_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * kPunches),
                                                       benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = peak_rss_mb();
  report_pace(state, pace);
}

// Frames back to back: the client's own cost. The paced read shows what a terminal's gap
// between frames adds on top.
void BM_LogRead(benchmark::State& state) { read_log(state, "127.0.11.1", {}, {}); }
void BM_LogRead1008ByteFragments(benchmark::State& state) {
  read_log(state, "127.0.11.3", {}, {"--fragment-size", "1008"});
}
void BM_LogReadPacedFrames(benchmark::State& state) { read_log(state, "127.0.11.4", {0, 20}, {}); }

// A terminal at a terminal's pace whose 100,000-record log grew by one punch since its mark: the
// read from the mark's record (one chunk) against the whole log again.
void changed_terminal(benchmark::State& state, const char* address, bool tail) {
  SimChild sim = started_sim(address, kTerminalPace, {});
  zk::Options options;
  options.address = address;
  options.port = sim.port();
  zk::TransportCounts wire;
  std::size_t records = 0;
  for (auto _ : state) {
    wire = {};
    zk::Session session(zk::counted(zk::connect_tcp(address, sim.port(), 5000), wire), options);
    session.open(0);
    if (tail) {
      records =
          session.get_attendance_from(kPunches - 2, [](const zk::AttendanceRecord&) { return true; }).records.size();
    } else {
      records = session.get_attendance().size();
    }
    benchmark::DoNotOptimize(records);
  }
  if (records != (tail ? 2 : kPunches)) state.SkipWithError("log incomplete");
  state.counters["records_read"] = static_cast<double>(records);
  state.counters["wire_bytes"] = static_cast<double>(wire.bytes_received);
  state.counters["chunk_reads"] = wire.chunk_reads;
  report_pace(state, kTerminalPace);
}

void BM_ChangedTerminalTailRead(benchmark::State& state) { changed_terminal(state, "127.0.11.5", true); }
void BM_ChangedTerminalWholeRead(benchmark::State& state) { changed_terminal(state, "127.0.11.6", false); }

// One request byte, then kLogBytes back: the same volume through a bare socket.
void BM_PlainTcpTransfer(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.11.2", &where.sin_addr);
  ::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where);
  ::listen(listener, 1);
  socklen_t length = sizeof where;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &length);
  std::thread server([listener] {
    const int fd = ::accept(listener, nullptr, nullptr);
    std::vector<char> payload(kLogBytes, 'x');
    char request;
    while (::recv(fd, &request, 1, 0) == 1) {
      for (std::size_t at = 0; at < payload.size();) {
        const ssize_t sent = ::send(fd, payload.data() + at, payload.size() - at, 0);
        if (sent <= 0) return;
        at += static_cast<std::size_t>(sent);
      }
    }
    ::close(fd);
  });
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&where), sizeof where);
  std::vector<char> buffer(256 * 1024);
  for (auto _ : state) {
    const char request = 1;
    ::send(client, &request, 1, 0);
    std::size_t received = 0;
    while (received < kLogBytes) {
      const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      received += static_cast<std::size_t>(got);
    }
    benchmark::DoNotOptimize(received);
  }
  ::close(client);
  server.join();
  ::close(listener);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLogBytes));
}

}  // namespace

BENCHMARK(BM_LogRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogRead1008ByteFragments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LogReadPacedFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainTcpTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChangedTerminalTailRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ChangedTerminalWholeRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK_MAIN();

#include "platform/zk/ZkRecords.h"
#include "platform/zk/ZkTime.h"
namespace {
void BM_DecodeOnly(benchmark::State& state) {
  zk::Bytes records(40 * static_cast<std::size_t>(kPunches), 0);
  for (int i = 0; i < kPunches; ++i) {
    std::uint8_t* r = records.data() + 40 * i;
    const std::string id = std::to_string(1001 + i % 1000);
    std::memcpy(r + 2, id.data(), id.size());
    const std::uint32_t t = zk::encode_time({2024, 1 + i % 12, 1 + i % 28, 8, 0, 0});
    std::memcpy(r + 27, &t, 4);
  }
  for (auto _ : state) {
    auto log = zk::decode_attendance(records.data(), records.size(), kPunches);
    auto result = zk::resolve_user_ids(std::move(log), zk::UserTable{});
    benchmark::DoNotOptimize(result.data());
  }
}
}  // namespace
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond);
