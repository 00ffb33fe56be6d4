#include "lib/core/NumericCodePoints.h"

#include <algorithm>
#include <iterator>

namespace validation_rules {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint, inclusive ranges; generated from ICU by tools/numeric-ranges.
constexpr CodePointRange kNumericRanges[] = {
#include "lib/core/NumericRanges.inc"
};

}  // namespace

bool is_numeric_code_point(char32_t code_point) {
  const auto after = std::upper_bound(std::begin(kNumericRanges), std::end(kNumericRanges), code_point,
                                      [](char32_t c, const CodePointRange& range) { return c < range.first; });
  return after != std::begin(kNumericRanges) && code_point <= std::prev(after)->last;
}

}  // namespace validation_rules
