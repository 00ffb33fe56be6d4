/*
 * Finds a code point by binary search: only the last range starting at or before it can hold it,
 * so kNumericRanges must be sorted by `first`, without overlaps.
 */
#include "lib/core/NumericCodePoints.h"

#include <algorithm>
#include <iterator>

#include "lib/core/NumericRanges.h"

namespace validation_rules {

bool is_numeric_code_point(char32_t code_point) {
  const auto after = std::upper_bound(std::begin(kNumericRanges), std::end(kNumericRanges), code_point,
                                      [](char32_t c, const CodePointRange& range) { return c < range.first; });
  return after != std::begin(kNumericRanges) && code_point <= std::prev(after)->last;
}

}  // namespace validation_rules
