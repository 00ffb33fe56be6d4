// Linux and other Unix desktops: both in the user's runtime folder ($XDG_RUNTIME_DIR, private to
// the user), the server as a socket file there rather than in the shared /tmp.
#include <QDir>
#include <QStandardPaths>

#include "platform/instance/InstancePlaces.h"

namespace instance {
namespace {

QString runtime_folder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QDir::tempPath() : folder;
}

}  // namespace

QString lock_file_path(const QString& key) { return QDir(runtime_folder()).filePath(key + QStringLiteral(".lock")); }

QString server_name(const QString& key) { return QDir(runtime_folder()).filePath(key + QStringLiteral(".socket")); }

}  // namespace instance
