// Linux and other Unix desktops: the lock beside the settings file, the server as a socket file
// in the user's runtime folder ($XDG_RUNTIME_DIR, private to the user; a socket does not belong
// in a settings folder that may sit on a network drive).
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/instance/InstancePlaces.h"
#include "platform/instance/SingleInstance.h"

namespace instance {
namespace {

QString runtime_folder() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString beside_settings(const QString& scope, const char* suffix) {
  return QFileInfo(scope).absoluteFilePath() + QLatin1String(suffix);
}

}  // namespace

QString lock_file_path(const QString& scope) { return beside_settings(scope, ".instance.lock"); }

QString server_note_path(const QString& scope) { return beside_settings(scope, ".instance"); }

QString server_name(const QString& scope) {
  return QDir(runtime_folder()).filePath(instance_key(scope) + QStringLiteral(".socket"));
}

}  // namespace instance
