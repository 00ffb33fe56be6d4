#pragma once
// The sign-in: validate the login form, send it to the service, store the signed-in user and
// institution with the typed address list, and switch to the dashboard.
#include "lib/imports/Params.h"

class LoginActions {
 public:
  // params holds `screen` (the registry) and `ui` (the login window).
  explicit LoginActions(const Params& params);
  void on_click_signin();

 private:
  Params params_;
};
