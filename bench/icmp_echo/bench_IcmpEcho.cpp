// Cost of one answered echo on loopback for each way of sending, and of a refused address text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/icmp/EchoMethods.h"
#include "platform/icmp/SocketEcho.h"

namespace {

void echo_loopback(benchmark::State& state, icmp::EchoMethod method) {
  // Tries the kind of socket the method needs before timing starts, so that a refused socket is
  // reported as such and not as a missing reply. The ping command has no socket to try here.
  if (method != icmp::EchoMethod::ping_command) {
    const int fd = icmp::open_icmp_socket(method == icmp::EchoMethod::raw_socket);
    if (fd < 0) {
      state.SkipWithError("socket refused here");
      return;
    }
    ::close(fd);
  }
  const auto facility = icmp::make_echo_facility(method);
  for (auto _ : state) {
    if (!facility->echo("127.0.20.1", 0.3)) {
      // SkipWithError() does not leave a range-for loop by itself; the return does.
      state.SkipWithError("no reply from 127.0.20.1");
      return;
    }
  }
}

void refused_text(benchmark::State& state) {
  const auto facility = icmp::make_echo_facility(icmp::EchoMethod::raw_socket);
  for (auto _ : state) benchmark::DoNotOptimize(facility->echo("127.0.20.1 ", 0.3));
}

}  // namespace

// The middle argument only names the case in the output, as echo_loopback/datagram_socket; the
// last one is passed to the function.
BENCHMARK_CAPTURE(echo_loopback, datagram_socket, icmp::EchoMethod::datagram_socket)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(echo_loopback, raw_socket, icmp::EchoMethod::raw_socket)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(echo_loopback, ping_command, icmp::EchoMethod::ping_command)->Unit(benchmark::kMicrosecond);
BENCHMARK(refused_text)->Unit(benchmark::kMicrosecond);
