#include "desktop/TrayArt.h"

#include <QPainter>
#include <QPixmap>

namespace {

// The outline and the hands, a darker shade of the fill, as in the window icon.
QColor outline_of(CycleHealth health) { return tray_colour(health).darker(160); }

// The window icon's clock at four o'clock, on a canvas of `size` pixels.
QPixmap badge(CycleHealth health, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 256.0, size / 256.0);
  const QPointF centre(128, 128);
  painter.setPen(QPen(outline_of(health), 10));
  painter.setBrush(tray_colour(health));
  painter.drawEllipse(centre, 118, 118);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, 84, 84);
  painter.setPen(QPen(outline_of(health), 14, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(centre, QPointF(128, 70));
  painter.setPen(QPen(outline_of(health), 12, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(centre, QPointF(172, 150));
  painter.setPen(Qt::NoPen);
  painter.setBrush(outline_of(health));
  painter.drawEllipse(centre, 12, 12);
  return pixmap;
}

}  // namespace

QColor tray_colour(CycleHealth health) {
  switch (health) {
    case CycleHealth::Healthy: return QColor(0x27, 0xae, 0x60);
    case CycleHealth::Incomplete: return QColor(0xf1, 0xc4, 0x0f);
    case CycleHealth::Failing: return QColor(0xc0, 0x39, 0x2b);
  }
  return Qt::gray;
}

QIcon tray_icon(CycleHealth health) {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64}) icon.addPixmap(badge(health, size));
  return icon;
}
