#pragma once
// One client process per user and settings location. The first process to start holds a lock
// file and listens on a local server; a later start finds the lock held, asks the holder to show
// its window, and ends. A lock left behind by a process that is gone (a crash, a kill) is removed
// by the next start.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace instance {

// "zorvik-" and the start of a SHA-256 of `scope`: the same scope gives the same key in every
// process; different settings locations never share one.
QString instance_key(const QString& scope);

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  enum class Claim {
    Claimed,      // this process is the instance; it listens for later starts
    HeldByOther,  // a running process holds the lock
    Failed,       // the lock file cannot be made; `error()` says why
  };

  // `scope` names what the instance owns: the location of the settings it pushes with.
  explicit SingleInstance(const QString& scope, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock (removing a stale one) and, when it got it, starts listening. Call once, on
  // the thread whose event loop serves the later starts.
  Claim claim();

  // For a process whose claim found the lock held: asks the running instance to show its window.
  // True once it confirmed; false when it did not answer within `timeout_ms` (it may be starting
  // up still: connecting is retried until then). Blocks; needs no event loop.
  bool ask_running_to_show(int timeout_ms = 5000) const;

  QString error() const { return error_; }
  QString lock_file() const;
  // The process id the lock file names, 0 when unknown.
  qint64 holder_pid() const;

 signals:
  // A later start asked for the window; emitted on the thread that claimed.
  void showRequested();

 private:
  void serve_next();

  const QString key_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
  QString error_;
};

}  // namespace instance
