#pragma once
// Keyboard focus that shows on every button of a window, also on the flat coloured ones whose
// own style sheet ("border: none") would hide the desktop's focus frame.
#include <QString>
#include <QWidget>

inline constexpr char kFocusFrame[] = "border: 3px solid #1b4f72;";

// Each push button under `window` gets a focus rule in its own style sheet, beside what the
// form gave it.
void make_focus_visible(QWidget* window);

// `sheet` (a button's own style sheet, plain declarations or rules) with the focus rule added.
QString with_focus_rule(const QString& sheet);
