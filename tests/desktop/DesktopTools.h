#pragma once
// The desktop as an operator's hands reach it, through the window manager (wmctrl) and the X
// server's input (xdotool), for tests that run under tests/desktop/with-desktop.sh.
#include <QString>
#include <QStringList>

namespace desktop {

// The titles of the windows the window manager shows now (hidden windows are not among them).
QStringList window_titles();
int windows_titled(const QString& title);
// Asks the window manager to close the window whose title contains `title`, as its close
// button does. False when no such window is shown.
bool close_window(const QString& title);

// The X window ids of `wm_class` that are tray icons (22 x 22 pixels, embedded in the tray).
QStringList tray_icons(const QString& wm_class = QStringLiteral("zorvik"));
// Right-clicks the one tray icon of `wm_class`, waits for its menu and chooses its last entry
// with the keyboard. False when there was no icon or no menu opened.
bool choose_last_tray_menu_entry(const QString& wm_class = QStringLiteral("zorvik"));

}  // namespace desktop
