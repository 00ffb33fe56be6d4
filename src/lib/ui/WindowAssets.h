#pragma once
// The two image files both windows show, read relative to the working directory. A missing or
// unreadable file leaves the default window icon or an empty logo label, without a message.
#include <QLabel>
#include <QWidget>

inline constexpr char kIconPath[] = "assets/common/icon.ico";
inline constexpr char kLogoPath[] = "assets/common/logo.jpg";

void apply_window_icon(QWidget* window);
void apply_logo(QLabel* label);
