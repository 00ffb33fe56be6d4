/*
 * Drives the desktop by running wmctrl and xdotool as child processes and parsing the text they
 * print. Window queries and tray lookups are built on one helper that blocks until the tool ends.
 * Nothing is cached between calls, so each answer is a fresh snapshot.
 */
#include "DesktopTools.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

namespace desktop {
namespace {

QString output_of(const QString& program, const QStringList& arguments, int* status = nullptr) {
  QProcess process;
  process.start(program, arguments);
  // A tool that hangs is killed after 10 s; the second wait collects it, so the status becomes -1
  // rather than an exit code.
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished(2000);
  }
  if (status) *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return QString::fromLocal8Bit(process.readAllStandardOutput());
}

QStringList windows_of(const QString& wm_class, bool visible_only) {
  QStringList arguments{"search"};
  if (visible_only) arguments << "--onlyvisible";
  arguments << "--class" << wm_class;
  return output_of("xdotool", arguments).split('\n', Qt::SkipEmptyParts);
}

QString geometry_of(const QString& window) {
  for (const QString& line : output_of("xdotool", {"getwindowgeometry", window}).split('\n')) {
    // "Geometry: 22x22" gives "22x22": the label and its space take 10 characters.
    if (line.trimmed().startsWith("Geometry:")) return line.trimmed().mid(10);
  }
  return {};
}

}  // namespace

QStringList window_titles() {
  QStringList titles;
  // "0x00600006  0 host Title with spaces"
  for (const QString& line : output_of("wmctrl", {"-l"}).split('\n', Qt::SkipEmptyParts)) {
    // Skipping empty fields makes the double space after the id count as one separator, so field 3
    // starts the title.
    titles << line.section(' ', 3, -1, QString::SectionSkipEmpty);
  }
  return titles;
}

int windows_titled(const QString& title) { return static_cast<int>(window_titles().count(title)); }

bool close_window(const QString& title) {
  int status = -1;
  output_of("wmctrl", {"-c", title}, &status);
  return status == 0;
}

QStringList tray_icons(const QString& wm_class) {
  QStringList icons;
  for (const QString& window : windows_of(wm_class, false)) {
    if (geometry_of(window) == "22x22") icons << window;
  }
  return icons;
}

bool choose_last_tray_menu_entry(const QString& wm_class) {
  const QStringList icons = tray_icons(wm_class);
  if (icons.size() != 1) return false;
  // Taken before the click, or the menu could count as an old window and never be noticed.
  const QStringList before = windows_of(wm_class, true);
  output_of("xdotool", {"mousemove", "--window", icons[0], "11", "11", "click", "3"});
  // The menu is a new window of the same class; the keys go to it once it is shown.
  const QDeadlineTimer deadline(10000);
  while (true) {
    const QStringList now = windows_of(wm_class, true);
    bool menu = false;
    for (const QString& window : now) menu = menu || !before.contains(window);
    if (menu) break;
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  // With no entry highlighted yet, Up wraps round to the last one.
  output_of("xdotool", {"key", "Up", "Return"});
  return true;
}

}  // namespace desktop
