/*
 * Finds the icon and logo files and puts them on a window or label. An empty path ends the work
 * before loading, and an image that loads as null is not set, so the widget keeps what it had.
 */
#include "lib/ui/WindowAssets.h"

#include <QIcon>
#include <QPixmap>

#include "lib/core/AssetFolders.h"

QString window_icon_file() { return find_asset(QString::fromLatin1(kIconPath)); }

QString logo_file() { return find_asset(QString::fromLatin1(kLogoPath)); }

void apply_window_icon(QWidget* window) {
  const QString file = window_icon_file();
  if (file.isEmpty()) return;
  QIcon icon;
  icon.addFile(file, QSize(), QIcon::Normal, QIcon::Off);
  if (!icon.isNull()) window->setWindowIcon(icon);
}

void apply_logo(QLabel* label) {
  const QString file = logo_file();
  if (file.isEmpty()) return;
  const QPixmap logo(file);
  if (!logo.isNull()) label->setPixmap(logo);
}
