#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <signal.h>

#include <cerrno>

#include "platform/instance/HolderProcess.h"

namespace instance {
namespace {

// A process that has ended but whose parent has not collected it yet counts as gone.
bool is_zombie(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QByteArray line = stat.readAll();
  const qsizetype name_end = line.lastIndexOf(')');
  return name_end >= 0 && line.size() > name_end + 2 && line.at(name_end + 2) == 'Z';
}

bool has_ended(qint64 pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  return is_zombie(pid);
}

}  // namespace

void allow_to_take_foreground(qint64) {}

bool wait_for_end(qint64 pid, int timeout_ms) {
  // Not a child of this process: there is nothing to wait on but its existence.
  const QDeadlineTimer deadline(timeout_ms);
  while (!has_ended(pid)) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

}  // namespace instance
