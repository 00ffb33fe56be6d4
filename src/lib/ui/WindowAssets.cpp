#include "lib/ui/WindowAssets.h"

#include <QIcon>
#include <QPixmap>

void apply_window_icon(QWidget* window) {
  QIcon icon;
  icon.addFile(QString::fromLatin1(kIconPath), QSize(), QIcon::Normal, QIcon::Off);
  if (!icon.isNull()) window->setWindowIcon(icon);
}

void apply_logo(QLabel* label) {
  const QPixmap logo(QString::fromLatin1(kLogoPath));
  if (!logo.isNull()) label->setPixmap(logo);
}
