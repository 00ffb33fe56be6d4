#pragma once
// The client on the operator's desktop: the screen registry whose windows are followed, the
// window shown when a later start hands over, and the background mode with its tray icon.
#include <memory>

#include "desktop/BackgroundMode.h"
#include "desktop/CurrentWindow.h"
#include "lib/imports/screens.h"

class DesktopSession {
 public:
  DesktopSession();

  // get_screen()'s windows, each followed once constructed.
  std::shared_ptr<const ScreenRegistry> registry() const { return registry_; }
  CurrentWindow& windows() { return windows_; }
  BackgroundMode& background() { return background_; }

 private:
  CurrentWindow windows_;
  BackgroundMode background_{windows_};
  std::shared_ptr<const ScreenRegistry> registry_;
};
