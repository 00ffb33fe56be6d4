#pragma once
// One client process per user and settings location. The first process to start holds a lock
// file kept with its settings and listens on a local server whose name it notes beside the lock;
// a later start finds the lock held and asks the holder, through that server, to show its window
// (or, for an installer, to quit). A lock left behind by a process that is gone (a crash, a kill)
// is removed by the next start.
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
  enum class QuitOutcome {
    ended,          // it was running, quit when asked and its process is gone
    none_running,   // no process held the lock
    still_running,  // it did not answer, or did not end in time
  };

  // `scope` names what the instance owns: the location of the settings it pushes with (on Linux
  // the settings file, on Windows the registry key).
  explicit SingleInstance(const QString& scope, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Takes the lock (removing a stale one) and, when it got it, starts listening. Call once, on
  // the thread whose event loop serves the later starts.
  Claim claim();

  // For a process whose claim found the lock held: lets the running instance take the foreground
  // and asks it to show its window. True once it confirmed; false when it did not answer within
  // `timeout_ms` (it may be starting up still: connecting is retried until then). Blocks; needs no
  // event loop.
  bool ask_running_to_show(int timeout_ms = 5000) const;

  // Without claiming: asks the running instance, if any, to quit as its Quit does, and waits until
  // its process has ended, all within `timeout_ms`. Blocks; needs no event loop.
  QuitOutcome ask_running_to_quit(int timeout_ms) const;

  QString error() const { return error_; }
  QString lock_file() const;
  // The process id the lock file names, 0 when unknown.
  qint64 holder_pid() const;

 signals:
  // A later start asked for the window; emitted on the thread that claimed.
  void showRequested();
  // Someone asked this instance to quit; emitted on the thread that claimed, once the answer has
  // gone out.
  void quitRequested();

 private:
  void serve_next();
  void write_server_note() const;
  // The server a later start connects to: the one noted by the running instance, else the name
  // this start would use.
  QString running_server() const;
  // Sends one request line and returns the answer line; nothing when none came in time, or when
  // `gone` (if given) says, between attempts to connect, that there is no one left to answer.
  std::optional<QByteArray> exchange(const char* request, qint64 timeout_ms,
                                     const std::function<bool()>& gone = {}) const;

  const QString scope_;
  QLockFile lock_;
  std::unique_ptr<QLocalServer> server_;
  QString error_;
};

}  // namespace instance
