/*
 * Looks up both image files and constructs a login window to see whether its label really holds a
 * pixmap, which a file's mere presence would not prove.
 */
#include "desktop/AssetReport.h"

#include "lib/ui/WindowAssets.h"
#include "screens/LoginScreen/LoginScreen.h"

namespace {

std::string found(const QString& path) { return path.isEmpty() ? std::string("(not found)") : path.toStdString(); }

}  // namespace

int report_assets(std::ostream& out) {
  const QString icon = window_icon_file();
  const QString logo = logo_file();
  const LoginScreen login{Params()};
  const bool shown = !login.label->pixmap().isNull();
  out << "icon: " << found(icon) << "\nlogo: " << found(logo) << "\nlogin logo: " << (shown ? "shown" : "missing")
      << std::endl;
  // The conditional takes the whole && chain, so one failed check gives 1.
  return !icon.isEmpty() && !logo.isEmpty() && shown ? 0 : 1;
}
