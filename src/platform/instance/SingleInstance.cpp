#include "platform/instance/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include "platform/instance/InstancePlaces.h"

namespace instance {
namespace {

// What a later start says and what the instance answers once the window is on its way.
constexpr char kShowRequest[] = "show\n";
constexpr char kShowAnswer[] = "shown\n";

}  // namespace

QString instance_key(const QString& scope) {
  const QByteArray hash = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("zorvik-") + QString::fromLatin1(hash.left(16));
}

SingleInstance::SingleInstance(const QString& scope, QObject* parent)
    : QObject(parent), key_(instance_key(scope)), lock_(lock_file_path(key_)) {
  // The instance runs for days: only a lock whose process is gone is stale, never an old one.
  lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::lock_file() const { return lock_file_path(key_); }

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
  const QString name = server_name(key_);
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Without the server the instance still runs alone; later starts then find nobody to hand
  // over to and end without pushing.
  if (server_->listen(name)) {
    connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::serve_next);
  } else {
    error_ = QStringLiteral("cannot listen on %1: %2").arg(name, server_->errorString());
  }
  return Claim::Claimed;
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
        socket->flush();
      }
      socket->disconnectFromServer();
    });
  }
}

bool SingleInstance::ask_running_to_show(int timeout_ms) const {
  const QDeadlineTimer deadline(timeout_ms);
  const QString name = server_name(key_);
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) {
      socket.write(kShowRequest);
      if (!socket.waitForBytesWritten(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) return false;
      while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())))) return false;
      }
      return socket.readLine() == kShowAnswer;
    }
    // Not listening yet: the instance may have taken the lock a moment ago.
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
}

}  // namespace instance
