// Linux and other freedesktop desktops: $XDG_CONFIG_HOME/autostart/zorvik.desktop (~/.config
// when XDG_CONFIG_HOME is unset), read by the session at sign-in.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/autostart/Autostart.h"
#include "platform/autostart/DesktopExec.h"

namespace autostart {
namespace {

QString entry_file() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is treated like an unset one; otherwise the entry's place would
  // depend on the current directory.
  if (config.isEmpty() || !QDir::isAbsolutePath(config)) config = QDir::home().filePath(QStringLiteral(".config"));
  return QDir(config).filePath(QStringLiteral("autostart/zorvik.desktop"));
}

QString entry_text(const QString& program) {
  // The switch is appended after desktop_exec() has quoted the path, so it stays an argument of
  // its own: /opt/z/app gives "Exec=/opt/z/app --background".
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Zorvik\n"
             "Comment=Carries attendance punches from the terminals to the service\n"
             "Exec=%1\n"
             "Icon=zorvik\n"
             "Terminal=false\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(desktop_exec(program) + QLatin1Char(' ') + QLatin1String(kBackgroundSwitch));
}

}  // namespace

bool is_on() {
  QFile file(entry_file());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  // A desktop's own start-up settings may keep the file and switch it off instead.
  while (!file.atEnd()) {
    // readLine() keeps the line end; without trimming, neither comparison would ever match.
    const QByteArray line = file.readLine().trimmed();
    if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
  }
  // A file with neither of these lines counts as on.
  return true;
}

void turn_on(const QString& program) {
  const QString path = entry_file();
  // QSaveFile does not create folders, and mkpath() also succeeds when the folder is already
  // there.
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    throw AutostartError("Cannot create the folder of " + path.toStdString());
  }
  QSaveFile file(path);
  // The text goes to a temporary file that replaces the entry only in commit(), so a failure at
  // any step leaves an older entry whole.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(entry_text(program).toUtf8()) < 0 ||
      !file.commit()) {
    throw AutostartError("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
  }
}

void turn_off() {
  QFile file(entry_file());
  // remove() fails on a missing file, so absence is settled first and is no error.
  if (!file.exists()) return;
  if (!file.remove())
    throw AutostartError("Cannot remove " + file.fileName().toStdString() + ": " + file.errorString().toStdString());
}

QString entry_location() { return entry_file(); }

}  // namespace autostart
