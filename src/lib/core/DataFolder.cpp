/*
 * Locates the client's data folder and creates folders level by level, so that each new level gets
 * owner-only permissions.
 */
#include "lib/core/DataFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

std::string data_folder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(base).filePath(QStringLiteral("Company/Veltrane")).toStdString();
}

bool make_private_folder(const std::string& folder) {
  QStringList missing;
  // Climbs to the nearest existing ancestor; prepending puts the outermost missing folder first,
  // the order in which mkdir can create them.
  for (QString path = QDir::cleanPath(QString::fromStdString(folder)); !QFileInfo::exists(path);) {
    missing.prepend(path);
    const QString parent = QFileInfo(path).path();
    if (parent == path) break;
    path = parent;
  }
  constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  for (const QString& path : missing) {
    if (!QDir().mkdir(path, kOwnerOnly)) return false;
  }
  return QFileInfo(QString::fromStdString(folder)).isDir();
}
