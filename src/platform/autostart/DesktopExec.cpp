#include "platform/autostart/DesktopExec.h"

namespace autostart {
namespace {

// Characters that make an argument need quotes.
const QString kReserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

}  // namespace

QString desktop_exec(const QString& program) {
  QString argument;
  bool quote = false;
  for (const QChar c : program) {
    if (kReserved.contains(c)) quote = true;
    // Inside quotes, these four take a backslash.
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
      argument += QLatin1Char('\\');
    }
    argument += c;
  }
  if (quote) argument = QLatin1Char('"') + argument + QLatin1Char('"');
  // Field codes start with "%"; a literal one is doubled.
  argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
  // The file format's own escapes come last: a backslash is written twice, a line end as "\n".
  argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
  return argument;
}

}  // namespace autostart
