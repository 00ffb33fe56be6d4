#include "platform/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSaveFile>
#include <QThread>

#include <memory>

#include "platform/instance/HolderProcess.h"
#include "platform/instance/InstancePlaces.h"

namespace instance {
namespace {

// What a later start (or an installer) says, and what the instance answers.
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "shown\n";
constexpr char kQuitRequest[] = "quit\n";
constexpr char kQuitAnswer[] = "quitting\n";

int remaining_ms(const QDeadlineTimer& deadline) { return static_cast<int>(qMax<qint64>(1, deadline.remainingTime())); }

}  // namespace

QString instance_key(const QString& scope) {
  const QByteArray hash = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("zorvik-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::SingleInstance(const QString& scope, QObject* parent)
    : QObject(parent), scope_(scope), lock_(lock_file_path(scope)) {
  // The instance runs for days: only a lock whose process is gone is stale, never an old one.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (!server_) return;
  server_->close();
  QFile::remove(server_note_path(scope_));
}

QString SingleInstance::lock_file() const { return lock_file_path(scope_); }

qint64 SingleInstance::holder_pid() const {
  qint64 pid = 0;
  QString host, application;
  return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

SingleInstance::Claim SingleInstance::claim() {
  if (!lock_.tryLock(0)) {
    if (lock_.error() == QLockFile::LockFailedError) return Claim::HeldByOther;
    error_ = QStringLiteral("cannot create the lock file %1").arg(lock_file());
    return Claim::Failed;
  }
  // Holding the lock, any socket file of that name is a leftover of a process that is gone.
  const QString name = server_name(scope_);
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Without the server the instance still runs alone; later starts then find nobody to hand
  // over to and end without pushing.
  if (server_->listen(name)) {
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::serve_next);
    write_server_note();
  } else {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(name, server_->errorString());
  }
  return Claim::Claimed;
}

void SingleInstance::write_server_note() const {
  QSaveFile note(server_note_path(scope_));
  if (note.open(QIODevice::WriteOnly)) {
    note.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    note.write(server_->fullServerName().toUtf8());
    if (note.commit()) return;
  }
  // Later starts of the same runtime folder still find the server by its name.
}

QString SingleInstance::running_server() const {
  QFile note(server_note_path(scope_));
  if (note.open(QIODevice::ReadOnly)) {
    const QString noted = QString::fromUtf8(note.read(4096)).trimmed();
    if (!noted.isEmpty()) return noted;
  }
  return server_name(scope_);
}

void SingleInstance::serve_next() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      if (line == kShowRequest) {
        emit showRequested();
        socket->write(kShowAnswer);
      } else if (line == kQuitRequest) {
        // The asker waits for the answer, so the process ends only once it went out; an asker
        // that gave up before (the answer cannot be written) has already told its operator so.
        const auto answered = std::make_shared<bool>(false);
        connect(socket, &QLocalSocket::bytesWritten, socket, [answered] { *answered = true; });
        connect(socket, &QLocalSocket::disconnected, this, [this, answered] {
          if (*answered) emit quitRequested();
        });
        socket->write(kQuitAnswer);
      }
      socket->disconnectFromServer();  // after what was written has gone out
    });
  }
}

std::optional<QByteArray> SingleInstance::exchange(const char* request, qint64 timeout_ms,
                                                   const std::function<bool()>& gone) const {
  const QDeadlineTimer deadline(timeout_ms);
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(running_server());
    if (socket.waitForConnected(remaining_ms(deadline))) {
      socket.write(request);
      if (!socket.waitForBytesWritten(remaining_ms(deadline))) return std::nullopt;
      while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(remaining_ms(deadline))) return std::nullopt;
      }
      return socket.readLine();
    }
    // Not listening yet: the instance may have taken the lock a moment ago. Or no longer: it is
    // ending, or has ended.
    if (deadline.hasExpired() || (gone && gone())) return std::nullopt;
    QThread::msleep(50);
  }
}

bool SingleInstance::ask_running_to_show(int timeout_ms) const {
  if (const qint64 pid = holder_pid()) allow_to_take_foreground(pid);
  return exchange(kShowRequest, timeout_ms) == QByteArray(kShowAnswer);
}

SingleInstance::QuitOutcome SingleInstance::ask_running_to_quit(int timeout_ms) const {
  const QDeadlineTimer deadline(timeout_ms);
  QLockFile probe(lock_file());
  probe.setStaleLockTime(0);
  if (probe.tryLock(0)) {
    probe.unlock();
    return QuitOutcome::none_running;
  }
  if (probe.error() != QLockFile::LockFailedError) return QuitOutcome::none_running;  // no lock can be there
  const qint64 pid = holder_pid();
  if (pid == 0) return QuitOutcome::still_running;
  // An instance that ends before it answers (it was quitting already, or was ended) has quit too.
  const auto ended = [pid] { return wait_for_end(pid, 0); };
  if (exchange(kQuitRequest, deadline.remainingTime(), ended) != QByteArray(kQuitAnswer)) {
    return ended() ? QuitOutcome::ended : QuitOutcome::still_running;
  }
  return wait_for_end(pid, remaining_ms(deadline)) ? QuitOutcome::ended : QuitOutcome::still_running;
}

}  // namespace instance
