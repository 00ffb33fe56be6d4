/*
 * Turns the record's signed-in test into the name of a window.
 */
#include "lib/core/StartupChoice.h"

#include "lib/core/StoredRecord.h"

QString first_window_name(const jsontext::Json& record) {
  return StoredRecord(record).signed_in() ? QStringLiteral("DashboardScreen") : QStringLiteral("LoginScreen");
}
