#pragma once
// Runs a rule table against a form's texts, shows the outcome in the form's error labels and
// reports it. One object serves one validation.
#include <string>

#include "lib/imports/Params.h"
#include "platform/json/JsonText.h"

struct ValidationResult {
  bool success = true;
  jsontext::Json errors = jsontext::Json::object();  // field -> [message]
};

class Validation {
 public:
  // params holds `rules` (field -> rule kind -> {value, msg}), `data` (field -> text) and `ui`.
  explicit Validation(const Params& params);

  // Every rule of a known kind runs, so a field keeps the message of its last failing rule; a
  // rule of another kind ends its field. Every field's label is then set or cleared.
  ValidationResult validate();

  void validateRequired(const jsontext::Json& rule_value, const jsontext::Json& data, const std::string& key);
  void validateNumber(const jsontext::Json& rule_value, const jsontext::Json& data, const std::string& key);
  void validateEmail(const jsontext::Json& rule_value, const jsontext::Json& data, const std::string& key);

 private:
  using Test = bool (*)(const std::string&);
  void apply(Test test, const jsontext::Json& rule_value, const jsontext::Json& data, const std::string& key);

  Params params_;
  jsontext::Json errors_ = jsontext::Json::object();
  jsontext::Json hasErrors_ = jsontext::Json::object();
};
