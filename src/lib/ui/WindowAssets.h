#pragma once
// The two image files both windows show, found through find_asset: in the working directory (a
// checkout), else in the data folder of an installed client. A missing or unreadable file leaves
// the default window icon or an empty logo label, without a message.
#include <QLabel>
#include <QString>
#include <QWidget>

inline constexpr char kIconPath[] = "assets/common/icon.ico";
inline constexpr char kLogoPath[] = "assets/common/logo.jpg";

// The files found, empty when there is none.
QString window_icon_file();
QString logo_file();

void apply_window_icon(QWidget* window);
void apply_logo(QLabel* label);
