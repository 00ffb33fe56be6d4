#pragma once
// The client's icon in the desktop's system tray. Its look and tooltip tell how the last push
// cycle went and when the service last accepted an upload; its menu opens the window, pushes now
// or quits. GUI thread only.
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <optional>

#include "lib/core/CycleOutcome.h"

class StatusTray : public QObject {
  Q_OBJECT

 public:
  explicit StatusTray(QObject* parent = nullptr);

  void show_cycle(const CycleOutcome& cycle);
  // A line about the terminals that push ("Push terminals: 2 accepted, 1 waiting"); "" none.
  void show_push_terminals(const QString& line);
  // The last accepted upload known before any cycle of this run (kept from an earlier one).
  void set_last_accepted(const QDateTime& when);
  // Back to the look before any cycle: a new dashboard starts again.
  void forget_cycles();
  void set_visible(bool visible);
  // A message from the icon (a balloon or the desktop's notification).
  void tell(const QString& title, const QString& text);

  CycleHealth health() const { return health_; }
  const QSystemTrayIcon& icon() const { return icon_; }
  QMenu& menu() { return menu_; }

 signals:
  void openRequested();
  void pushNowRequested();
  void quitRequested();

 private:
  void paint();

  QMenu menu_;  // before the icon, which refers to it
  QSystemTrayIcon icon_;
  CycleHealth health_ = CycleHealth::Incomplete;
  std::optional<CycleOutcome> last_;
  QString push_terminals_;
  std::optional<QDateTime> last_accepted_;
};
