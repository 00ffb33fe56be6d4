// Windows: the value "Zorvik" of HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run,
// the quoted path of the program, read by Windows at sign-in.
#include <QDir>
#include <QSettings>

#include "platform/autostart/Autostart.h"

namespace autostart {
namespace {

constexpr char kRunKey[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kValueName[] = "Zorvik";

// setValue() and remove() return nothing, so a failure shows only in status(), once sync() has
// written the pending change out. `what` is the verb put into the message.
void check(QSettings& key, const char* what) {
  key.sync();
  if (key.status() != QSettings::NoError) {
    throw AutostartError(std::string("Cannot ") + what + " the value " + kValueName + " of " + kRunKey);
  }
}

}  // namespace

bool is_on() {
  const QSettings key(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
  // A missing value reads as an invalid QVariant, whose text is empty, so absent and empty both
  // count as off.
  return !key.value(QString::fromLatin1(kValueName)).toString().isEmpty();
}

void turn_on(const QString& program) {
  QSettings key(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
  // The quotes keep a path with spaces in one piece: C:/My Apps/a.exe is stored as "C:\My
  // Apps\a.exe".
  key.setValue(QString::fromLatin1(kValueName),
               QLatin1Char('"') + QDir::toNativeSeparators(program) + QLatin1Char('"'));
  check(key, "write");
}

void turn_off() {
  QSettings key(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
  key.remove(QString::fromLatin1(kValueName));
  check(key, "remove");
}

QString entry_location() { return QString::fromLatin1(kRunKey) + QLatin1Char('\\') + QString::fromLatin1(kValueName); }

}  // namespace autostart
