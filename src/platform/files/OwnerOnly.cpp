/*
 * Walks up from the wanted folder to the nearest existing one, then creates the missing ones
 * downwards.
 */
#include "platform/files/OwnerOnly.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace files {

QString create_owner_only_folders(const QString& folder) {
  QStringList missing;
  for (QString path = QDir::cleanPath(folder); !QFileInfo::exists(path);) {
    missing.prepend(path);
    const QString parent = QFileInfo(path).path();
    // A root is its own parent: without this stop, a missing drive would loop forever.
    if (parent == path) break;
    path = parent;
  }
  for (const QString& path : missing) {
    // Made meanwhile by another process: there all the same.
    if (!QDir().mkdir(path, kOwnerOnlyFolder) && !QFileInfo(path).isDir()) return path;
  }
  return QString();
}

}  // namespace files
