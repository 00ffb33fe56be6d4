#include "lib/core/StartupChoice.h"

QString first_window_name(const jsontext::Json& record) {
  const bool signed_in = record.is_object() && record.contains("user") && record["user"].is_object() &&
                         !record["user"].empty();
  return signed_in ? QStringLiteral("DashboardScreen") : QStringLiteral("LoginScreen");
}
