#pragma once
// How a test answers a message box, and what the box showed, for both box answerers.
#include <QMessageBox>
#include <QString>

struct BoxAnswers {
  // `Close` closes the box without pressing one of its buttons.
  enum Answer { Yes, No, Ok, Close };
};

struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
};
