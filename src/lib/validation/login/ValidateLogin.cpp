/*
 * Builds the login form's rule table and runs Validation on the form's params with that table
 * added under "rules".
 */
#include "lib/validation/login/ValidateLogin.h"

using jsontext::Json;

namespace {

// rule("Required") gives {"value": true, "msg": "Required"}; the pairs in braces become an object.
Json rule(const char* message) { return Json{{"value", true}, {"msg", message}}; }

}  // namespace

Json login_rules() {
  Json rules = Json::object();
  rules["service_domain"]["required"] = rule("Required");
  rules["email"]["required"] = rule("Required");
  rules["email"]["number"] = rule("Must be a valid number");
  rules["password"]["required"] = rule("Required");
  rules["ips"]["required"] = rule("Required and must be the exact given format");
  return rules;
}

ValidateLogin::ValidateLogin(const Params& params) : params_(params) {}

ValidationResult ValidateLogin::loginValidation() {
  // The table is built anew on each call.
  return Validation(params_.with("rules", login_rules())).validate();
}
