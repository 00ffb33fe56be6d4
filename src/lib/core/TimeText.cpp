/*
 * Writes a date and time as fixed-width text, to the minute on a 12-hour clock or to the second on
 * a 24-hour one, using the fields as the QDateTime holds them.
 */
#include "lib/core/TimeText.h"

// Formatted by hand rather than through QLocale so that no locale can change digits or markers.

QString operator_time_text(const QDateTime& time) {
  const QDate date = time.date();
  const QTime clock = time.time();
  const int hour = clock.hour();
  // Hours 0 and 12 both show as 12: 0 gives 12 AM, 12 gives 12 PM, 17 gives 05 PM.
  const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
  return QString::asprintf("%04d-%02d-%02d %02d:%02d %s", date.year(), date.month(), date.day(), hour12, clock.minute(),
                           hour < 12 ? "AM" : "PM");
}

QString last_push_text(const QDateTime& time) { return QStringLiteral("Last Push: ") + operator_time_text(time); }

QString watermark_text(const QDateTime& time) {
  const QDate date = time.date();
  const QTime clock = time.time();
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(), clock.hour(),
                           clock.minute(), clock.second());
}
