/*
 * Keeps the last cycle, its health, the last accepted time and the terminals' line, and redraws
 * icon and tooltip from them in paint(). Each setter changes its part of that state first and then
 * paints. Menu choices and clicks leave only as signals; the owner decides what they do.
 */
#include "desktop/StatusTray.h"

#include "desktop/TrayArt.h"

StatusTray::StatusTray(QObject* parent) : QObject(parent) {
  connect(menu_.addAction(QStringLiteral("Open Zorvik")), &QAction::triggered, this, &StatusTray::openRequested);
  connect(menu_.addAction(QStringLiteral("Push now")), &QAction::triggered, this, &StatusTray::pushNowRequested);
  connect(menu_.addAction(QStringLiteral("Quit")), &QAction::triggered, this, &StatusTray::quitRequested);
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit openRequested();
  });
  paint();
}

void StatusTray::show_cycle(const CycleOutcome& cycle) {
  last_ = cycle;
  // Other results leave the time alone, so after a failed cycle the tooltip can still draw on the
  // earlier upload.
  if (cycle.result == CycleResult::Uploaded) last_accepted_ = cycle.finished;
  health_ = health_of(cycle);
  paint();
}

void StatusTray::show_push_terminals(const QString& line) {
  if (line == push_terminals_) return;
  push_terminals_ = line;
  paint();
}

void StatusTray::set_last_accepted(const QDateTime& when) {
  last_accepted_ = when;
  paint();
}

// The last accepted time and the terminals' line survive this; only the cycle and its health are
// reset.
void StatusTray::forget_cycles() {
  last_.reset();
  health_ = CycleHealth::Incomplete;
  paint();
}

void StatusTray::set_visible(bool visible) { icon_.setVisible(visible); }

void StatusTray::tell(const QString& title, const QString& text) {
  // The message is asked to stay for 10000 ms, ten seconds.
  icon_.showMessage(title, text, tray_icon(health_), 10000);
}

void StatusTray::paint() {
  icon_.setIcon(tray_icon(health_));
  const QString summary = health_summary(last_accepted_, last_);
  icon_.setToolTip(push_terminals_.isEmpty() ? summary : summary + QLatin1Char('\n') + push_terminals_);
}
