#pragma once
// The rule kinds of the form validator, as pure tests on a field's text (UTF-8).
#include <string>

namespace validation_rules {

// "required": fails only on the empty text (spaces pass).
bool passes_required(const std::string& text);
// "number": at least one code point, each of Unicode Numeric_Type Decimal, Digit or Numeric.
bool passes_number(const std::string& text);
// "email": the whole text matches \b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,7}\b.
bool passes_email(const std::string& text);

}  // namespace validation_rules
