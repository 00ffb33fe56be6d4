#pragma once
// Which code points count as numbers: Unicode Numeric_Type Decimal, Digit or Numeric.

namespace validation_rules {

bool is_numeric_code_point(char32_t code_point);

}  // namespace validation_rules
