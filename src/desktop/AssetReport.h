#pragma once
// `zorvik --print-assets`: where the window icon and the logo were found, and whether the login
// window shows its logo, so that an installed client can be checked from any folder.
#include <ostream>

// Prints "icon: PATH", "logo: PATH" ("(not found)" for a missing file) and "login logo: shown"
// or "login logo: missing"; returns 0 when both files were found and the logo is shown, else 1.
// Needs the application object.
int report_assets(std::ostream& out);
