/*
 * Checks a form's texts against a rule table and collects the failures. validate() hands each rule
 * of a known kind to its validate method, which passes a test function on to apply(). There a
 * failing text is entered in errors_ and hasErrors_, from which validate() then feeds the labels
 * and builds its result. Both objects only gain entries, so a second run would still report the
 * failures of the first.
 */
#include "plugins/Validations/Validations.h"

#include "lib/core/ValidationRules.h"
#include "lib/errors/DisplayErrors.h"
#include "lib/helpers/Helpers.h"

using jsontext::Json;

Validation::Validation(const Params& params) : params_(params) {}

void Validation::apply(Test test, const Json& rule_value, const Json& data, const std::string& key) {
  const Json& on = rule_value.at("value");
  // Only a boolean true switches a rule on: a 1 or the text "true" counts as off.
  if (!on.is_boolean() || !on.get<bool>()) return;  // a rule switched off never reads the field
  if (test(data.at(key).get<std::string>())) return;
  errors_[key] = Json::array({rule_value.at("msg")});
  hasErrors_[key] = true;
}

void Validation::validateRequired(const Json& rule_value, const Json& data, const std::string& key) {
  apply(&validation_rules::passes_required, rule_value, data, key);
}

void Validation::validateNumber(const Json& rule_value, const Json& data, const std::string& key) {
  apply(&validation_rules::passes_number, rule_value, data, key);
}

void Validation::validateEmail(const Json& rule_value, const Json& data, const std::string& key) {
  apply(&validation_rules::passes_email, rule_value, data, key);
}

ValidationResult Validation::validate() {
  static const Json kEmpty = Json::object();
  const Json* rules_member = params_.json("rules");
  const Json* data_member = params_.json("data");
  const Json& rules = rules_member ? *rules_member : kEmpty;
  const Json& data = data_member ? *data_member : kEmpty;
  const std::vector<std::string> field_names = getInputsFromRules(rules);

  for (const std::string& field : field_names) {
    // The break below leaves only this inner loop, so the next field is still checked.
    for (const auto& [kind, rule_value] : rules[field].items()) {
      if (kind == "required") {
        validateRequired(rule_value, data, field);
      } else if (kind == "number") {
        validateNumber(rule_value, data, field);
      } else if (kind == "email") {
        validateEmail(rule_value, data, field);
      } else {
        break;  // a rule of another kind ends this field
      }
    }
  }

  Json inputs = Json::array();
  for (const std::string& field : field_names) inputs.push_back(field);
  // This runs on success too, with errors empty, because labels that need clearing are found
  // through inputs.
  DisplayErrors(params_.with("errors", errors_).with("inputs", inputs)).bind_error();
  return {hasErrors_.empty(), errors_};
}
