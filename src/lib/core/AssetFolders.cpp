/*
 * Builds the ordered folder list and returns the first match in it, so earlier folders take
 * precedence.
 */
#include "lib/core/AssetFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList asset_folders() {
  QStringList folders{QDir::currentPath()};
  // The program's folder is known only with an application object; without one, just the working
  // directory is searched.
  if (QCoreApplication::instance()) {
    const QString program_folder = QCoreApplication::applicationDirPath();
    folders << program_folder << QDir::cleanPath(program_folder + QStringLiteral("/../share/zorvik"));
  }
  return folders;
}

QString find_asset(const QString& relative, const QStringList& folders) {
  for (const QString& folder : folders) {
    const QFileInfo file(QDir(QDir::cleanPath(folder)), relative);
    // A directory of that name does not match.
    if (file.isFile()) return QDir::cleanPath(file.absoluteFilePath());
  }
  return {};
}
