// A standalone check of icmp::WindowsEcho (src/platform/icmp/WindowsEcho.cpp), built as a static
// Windows console program and run under wine by scripts/windows/check-icmp.sh.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/icmp/IcmpEcho.h"
#include "platform/icmp/WindowsEcho.h"

namespace {

// Plain integers are enough, since check is called from the main thread alone; the worker threads
// count in an atomic of their own.
int passed = 0;
int failed = 0;

// A failed check is printed and counted, but the program goes on, so one run reports every result.
void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
  ++(ok ? passed : failed);
}

// Answers are in seconds: 0.0005 is printed as "0.500000 ms".
std::string shown(const std::optional<double>& answer) {
  return answer ? std::to_string(*answer * 1000.0) + " ms" : std::string("no reply");
}

}  // namespace

int main() {
  icmp::EchoFacility& echo = icmp::system_echo();

  const auto loopback = echo.echo("127.0.0.1", 2.0);
  // The first operand tests for an answer, so the dereferences after it are not reached without
  // one.
  check(loopback && *loopback >= 0.0 && *loopback < 2.0, "127.0.0.1 answers (" + shown(loopback) + ")");

  const auto named = echo.echo("localhost", 2.0);
  check(named.has_value(), "localhost resolves and answers (" + shown(named) + ")");

  check(!echo.echo("127.0.0.1 ", 1.0), "a text with a trailing space is refused, not trimmed");
  check(!echo.echo("-127.0.0.1", 1.0), "a text starting with '-' is refused");
  check(!echo.echo("", 1.0), "an empty text is refused");
  check(!echo.echo("no-such-host.invalid", 1.0), "a name that does not resolve gives no reply");

  // ZORVIK_SILENT_ADDRESS: an address that never answers (check-icmp.sh drops echoes to it in a
  // network namespace of its own); the wait ends near the time-out.
  const char* silent_address = std::getenv("ZORVIK_SILENT_ADDRESS");
  if (silent_address != nullptr && *silent_address != '\0') {
    // An object of its own, apart from the process-wide facility used by the other checks.
    icmp::WindowsEcho own;
    const auto started = std::chrono::steady_clock::now();
    const auto silent = own.echo(silent_address, 0.5);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The lower limit sits below the 0.5 s time-out to allow for coarse timers; an immediate
    // failure still falls under it.
    check(!silent && waited >= 0.4 && waited < 3.0,
          std::string(silent_address) + " gives no reply after the time-out (waited " + std::to_string(waited) + " s)");
  } else {
    std::printf("SKIP: no silent address (ZORVIK_SILENT_ADDRESS unset)\n");
  }

  std::atomic<int> answered{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // All eight threads call the same facility object, so replies handed to the wrong caller or
    // lost would lower the count.
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (echo.echo("127.0.0.1", 2.0)) ++answered;
      }
    });
  }
  // Joined before the count is read, so that all 40 echoes have finished.
  for (auto& thread : threads) thread.join();
  check(answered == 40, "8 threads x 5 echoes at once all answered (" + std::to_string(answered.load()) + "/40)");

  std::printf("%d passed, %d failed\n", passed, failed);
  // The exit status tells the calling script whether any check failed; a skipped silent-address
  // check does not count as a failure.
  return failed == 0 ? 0 : 1;
}
