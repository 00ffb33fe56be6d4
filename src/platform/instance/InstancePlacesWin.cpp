// Windows: the settings are a registry key (\HKEY_CURRENT_USER\Software\<organisation>\<name>),
// so the lock goes to the user's local application data folder of the same name. The server is a
// named pipe; pipe names are seen by every session of the machine and the registry path reads
// the same for every user, so the pipe's name also carries the user.
#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include "platform/instance/InstancePlaces.h"
#include "platform/instance/SingleInstance.h"

namespace instance {
namespace {

constexpr char kUserSoftware[] = "\\HKEY_CURRENT_USER\\Software\\";

// "<local application data>\<organisation>\<name>" for a key of the user's Software branch, the
// local application data folder itself for any other scope.
QString data_folder(const QString& scope) {
  const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString prefix = QString::fromLatin1(kUserSoftware);
  if (!scope.startsWith(prefix, Qt::CaseInsensitive)) return local;
  return QDir(local).filePath(QDir::fromNativeSeparators(scope.mid(prefix.size())));
}

QString in_data_folder(const QString& scope, const QString& name) {
  const QString folder = data_folder(scope);
  QDir().mkpath(folder);
  return QDir(folder).filePath(name);
}

}  // namespace

QString lock_file_path(const QString& scope) {
  return in_data_folder(scope, instance_key(scope) + QStringLiteral(".lock"));
}

QString server_note_path(const QString& scope) {
  return in_data_folder(scope, instance_key(scope) + QStringLiteral(".instance"));
}

QString server_name(const QString& scope) {
  const QString user = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
  const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
  return instance_key(scope) + QLatin1Char('-') + QString::fromLatin1(hash);
}

}  // namespace instance
