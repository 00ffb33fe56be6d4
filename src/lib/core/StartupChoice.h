#pragma once
#include <QString>

#include "platform/json/JsonText.h"

// "DashboardScreen" when the record holds a signed-in user (a non-empty `user` object),
// "LoginScreen" otherwise, also for a record without `user` or with a `user` of another type.
QString first_window_name(const jsontext::Json& record);
