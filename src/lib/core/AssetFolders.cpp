#include "lib/core/AssetFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList asset_folders() {
  QStringList folders{QDir::currentPath()};
  if (QCoreApplication::instance()) {
    folders << QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zorvik"));
  }
  return folders;
}

QString find_asset(const QString& relative, const QStringList& folders) {
  for (const QString& folder : folders) {
    const QFileInfo file(QDir(QDir::cleanPath(folder)), relative);
    if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
  }
  return {};
}
