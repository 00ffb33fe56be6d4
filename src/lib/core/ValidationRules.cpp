#include "lib/core/ValidationRules.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

#include "lib/core/NumericCodePoints.h"

namespace validation_rules {

bool passes_required(const std::string& text) { return !text.empty(); }

bool passes_number(const std::string& text) {
  // Malformed UTF-8 decodes to U+FFFD, which is not numeric.
  const QList<uint> code_points = QString::fromStdString(text).toUcs4();
  if (code_points.isEmpty()) return false;
  return std::all_of(code_points.begin(), code_points.end(),
                     [](uint c) { return is_numeric_code_point(static_cast<char32_t>(c)); });
}

bool passes_email(const std::string& text) {
  // The "|" inside the last class is part of the accepted pattern, not an alternation.
  static const QRegularExpression pattern(
      QRegularExpression::anchoredPattern(QStringLiteral(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,7}\b)")));
  return pattern.match(QString::fromStdString(text)).hasMatch();
}

}  // namespace validation_rules
