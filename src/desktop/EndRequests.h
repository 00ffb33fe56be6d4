#pragma once
// Requests from outside to end the client: SIGTERM, SIGINT and SIGHUP (a desktop's logout, a
// service manager, Ctrl-C) and the desktop session's end. Each becomes endRequested on the GUI
// thread, so that the client ends as the tray's Quit ends it (countdown stopped, an upload in
// flight given its few seconds, lock files removed). One per process. GUI thread only.
#include <QObject>
#include <QSocketNotifier>

#include <memory>

class EndRequests : public QObject {
  Q_OBJECT

 public:
  explicit EndRequests(QObject* parent = nullptr);
  ~EndRequests() override;

  // Why the last request came, for the event log ("SIGTERM", "the desktop session ends").
  const QString& last_reason() const { return reason_; }

 signals:
  void endRequested();

 private:
  void take_signal();

  std::unique_ptr<QSocketNotifier> notifier_;
  QString reason_;
};
