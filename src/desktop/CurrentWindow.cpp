/*
 * Brings the followed window forward, or does nothing once it has been destroyed.
 */
#include "desktop/CurrentWindow.h"

void CurrentWindow::present() {
  if (!window_) return;
  // Clears just the minimized bit, so a maximized window comes back maximized.
  if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
  window_->show();
  window_->raise();
  window_->activateWindow();
}
