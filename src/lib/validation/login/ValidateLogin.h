#pragma once
// The login form's rule table and its validation.
#include "lib/imports/Params.h"
#include "plugins/Validations/Validations.h"

// service_domain required; email (the mobile number) required then number; password required;
// ips required (only its emptiness is tested).
jsontext::Json login_rules();

class ValidateLogin {
 public:
  // params holds `ui` (the login window) and `data` (the login body).
  explicit ValidateLogin(const Params& params);
  ValidationResult loginValidation();

 private:
  Params params_;
};
