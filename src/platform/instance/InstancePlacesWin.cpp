// Windows: the lock file in the user's own temporary folder, the server as a named pipe. Pipe
// names are seen by every session of the machine and the settings location (a registry path
// under HKEY_CURRENT_USER) reads the same for every user, so the pipe also carries the user.
#include <QCryptographicHash>
#include <QDir>

#include "platform/instance/InstancePlaces.h"

namespace instance {

QString lock_file_path(const QString& key) { return QDir(QDir::tempPath()).filePath(key + QStringLiteral(".lock")); }

QString server_name(const QString& key) {
  const QString user = qEnvironmentVariable("USERDOMAIN") + QLatin1Char('\\') + qEnvironmentVariable("USERNAME");
  const QByteArray hash = QCryptographicHash::hash(user.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
  return key + QLatin1Char('-') + QString::fromLatin1(hash);
}

}  // namespace instance
