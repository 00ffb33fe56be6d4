#pragma once
// Reading a text member of the stored record for display, without failing on a record that
// lacks it.
#include <QString>

#include <initializer_list>

#include "platform/json/JsonText.h"

// The text at `path` (e.g. {"user", "name"}), or "" when a step is missing, a step is not an
// object, or the value found is not a text.
QString member_text(const jsontext::Json& record, std::initializer_list<const char*> path);
