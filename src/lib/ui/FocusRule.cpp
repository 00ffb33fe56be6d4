#include "lib/ui/FocusRule.h"

#include <QPushButton>

QString with_focus_rule(const QString& sheet) {
  const QString focus = QStringLiteral("QPushButton:focus { %1 }").arg(QLatin1String(kFocusFrame));
  if (sheet.trimmed().isEmpty()) return focus;
  if (sheet.contains(focus)) return sheet;
  // Plain declarations apply to the button itself; once a rule is added they need a selector.
  const QString base = sheet.contains(QLatin1Char('{')) ? sheet : QStringLiteral("QPushButton { %1 }").arg(sheet);
  return base + QLatin1Char('\n') + focus;
}

void make_focus_visible(QWidget* window) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    button->setStyleSheet(with_focus_rule(button->styleSheet()));
  }
}
