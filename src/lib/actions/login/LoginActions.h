#pragma once
// The sign-in: validate the login form, send it to the service, store the signed-in user and
// institution with the typed address list, and switch to the dashboard.
#include <functional>
#include <mutex>

#include "lib/imports/Params.h"

class LoginActions {
 public:
  // params holds `screen` (the registry) and `ui` (the login window).
  explicit LoginActions(const Params& params);

  // Runs on the GUI thread and returns at once: the form is checked here, the exchange runs on
  // a worker thread, and its outcome is applied back on the GUI thread, so the window keeps
  // answering whatever the service does. `done` runs on the GUI thread when the attempt is over,
  // whatever its outcome (also when the form did not pass its checks).
  void on_click_signin(std::function<void()> done = {});

 private:
  Params params_;
};

// Held by a sign-in's exchange while it runs, so that the process does not end under it.
std::timed_mutex& sign_in_mutex();
