#include "platform/icmp/PingCommandEcho.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/icmp/AddressText.h"
#include "platform/icmp/Deadline.h"

namespace icmp {
namespace {

// Time for the program to start and to end after its own time-out before we stop it.
constexpr double kStartAndExitGrace = 0.5;

std::string seconds_argument(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "-W%.3f", std::isfinite(seconds) ? std::clamp(seconds, 0.001, 3600.0) : 0.001);
  return text;
}

// A descriptor that becomes readable when the child ends; -1 where the kernel lacks pidfd.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

enum class Waited { ended, timed_out, lost };

// Waits for the child until the deadline and reaps it into `status` when it ends. `lost` when it
// was reaped elsewhere (SIGCHLD ignored, for instance): its exit status is then unknown.
Waited wait_until(pid_t pid, const Deadline& deadline, int& status) {
  const int pidfd = open_pidfd(pid);
  Waited outcome = Waited::timed_out;
  while (true) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      outcome = Waited::ended;
      break;
    }
    if (done < 0 && errno != EINTR) {
      outcome = Waited::lost;
      break;
    }
    if (deadline.passed()) break;
    if (pidfd >= 0) {
      pollfd ended{pidfd, POLLIN, 0};
      const timespec left = deadline.remaining_timespec();
      ::ppoll(&ended, 1, &left, nullptr);
    } else {
      std::this_thread::sleep_for(
          std::min<Deadline::Clock::duration>(deadline.remaining(), std::chrono::milliseconds(2)));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  return outcome;
}

// The child starts with no blocked signals and default handlers, whatever our threads use.
void reset_signals(posix_spawnattr_t& attributes) {
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

std::optional<int> run_ping_once(const std::string& program, const std::string& numeric_address,
                                 double timeout_seconds) {
  const Deadline deadline(timeout_seconds + kStartAndExitGrace);
  std::string path = program, count = "-c1", wait = seconds_argument(timeout_seconds), numeric = "-n";
  std::string target = numeric_address;
  std::vector<char*> argv{path.data(), count.data(), wait.data(), numeric.data(), target.data(), nullptr};
  char locale[] = "LC_ALL=C";
  char* envp[] = {locale, nullptr};

  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  reset_signals(attributes);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &files, &attributes, argv.data(), envp);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) return std::nullopt;

  int status = 0;
  const Waited waited = wait_until(pid, deadline, status);
  if (waited == Waited::lost) return std::nullopt;
  if (waited == Waited::timed_out) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

std::optional<double> PingCommandEcho::echo(const std::string& address, double timeout_seconds) {
  // Only a checked address text goes on, and ping is handed its numeric form, never a name.
  const std::optional<Ipv4Address> target = resolve_ipv4(address);
  if (!target) return std::nullopt;
  const Deadline measured(0);  // only its clock is used
  const std::optional<int> exit_status = run_ping_once(program_, numeric_text(*target), timeout_seconds);
  if (exit_status != 0) return std::nullopt;
  return measured.elapsed_seconds();
}

}  // namespace icmp
