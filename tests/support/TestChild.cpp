#include "support/TestChild.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#endif

#ifdef _WIN32
namespace {

// One job for the test process, closed by the system when the process ends.
HANDLE children_job() {
  static const HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (made) SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    return made;
  }();
  return job;
}

}  // namespace

void start_test_child(QProcess& process, const QString& program, const QStringList& arguments) {
  process.start(program, arguments);
  if (!process.waitForStarted(5000) || !children_job()) return;
  HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.processId()));
  if (!child) return;
  AssignProcessToJobObject(children_job(), child);
  CloseHandle(child);
}
#else
void start_test_child(QProcess& process, const QString& program, const QStringList& arguments) {
  const pid_t test = getpid();
  // In the child, between fork and exec: only async-signal-safe calls. The signal comes when the
  // thread that started the child ends, so tests start their children from the main thread.
  process.setChildProcessModifier([test] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != test) _exit(127);  // the test ended before the signal was set
  });
  process.start(program, arguments);
}
#endif
