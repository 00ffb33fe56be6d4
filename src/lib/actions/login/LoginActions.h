#pragma once
// The sign-in: validate the login form, send it to the service, store the signed-in user and
// institution with the typed address list, and switch to the dashboard.
#include <functional>

#include "lib/imports/Params.h"

class LoginActions {
 public:
  // params holds `screen` (the registry) and `ui` (the login window), and `turns` (ClientTurns),
  // whose sign-in turn the exchange holds while it runs.
  explicit LoginActions(const Params& params);

  // Runs on the GUI thread and returns at once: the form is checked here, the exchange runs on
  // a worker thread, and its outcome is applied back on the GUI thread, so the window keeps
  // answering whatever the service does. `done` runs on the GUI thread when the attempt is over,
  // whatever its outcome (also when the form did not pass its checks).
  void on_click_signin(std::function<void()> done = {});

 private:
  Params params_;
};
