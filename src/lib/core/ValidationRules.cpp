#include "lib/core/ValidationRules.h"

#include <QRegularExpression>
#include <QString>

#include <unicode/uchar.h>

namespace validation_rules {

bool passes_required(const std::string& text) { return !text.empty(); }

bool passes_number(const std::string& text) {
  // Malformed UTF-8 decodes to U+FFFD, which is not numeric.
  const QList<uint> code_points = QString::fromStdString(text).toUcs4();
  if (code_points.isEmpty()) return false;
  for (const uint c : code_points) {
    const int type = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE);
    if (type != U_NT_DECIMAL && type != U_NT_DIGIT && type != U_NT_NUMERIC) return false;
  }
  return true;
}

bool passes_email(const std::string& text) {
  // The "|" inside the last class is part of the accepted pattern, not an alternation.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
      QStringLiteral(R"(\b[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Z|a-z]{2,7}\b)")));
  return pattern.match(QString::fromStdString(text)).hasMatch();
}

}  // namespace validation_rules
