/*
 * Passes each window the registry constructs to windows_, then to background_.
 */
#include "desktop/DesktopSession.h"

DesktopSession::DesktopSession()
    : registry_(std::make_shared<const ScreenRegistry>(get_screen()->watched([this](QMainWindow* window) {
        windows_.follow(window);
        background_.follow(window);
      }))) {}
