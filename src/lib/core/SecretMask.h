#pragma once
// Keeping secrets out of what the client writes down or hands to someone else (the event log,
// the report for support): passwords, tokens, keys and the like become "***".
#include <string>
#include <string_view>

#include "platform/json/JsonText.h"

inline constexpr char kMasked[] = "***";

// A member name that holds a secret: it contains "password", "passwd", "token", "secret", "key",
// "auth", "cookie" or "session" (any case).
bool is_secret_name(std::string_view name);

// `text` with the values after secret names masked: JSON members ("password": "x"), assignments
// (token=x, Password: x) and bearer credentials (Bearer x).
std::string mask_secrets(std::string_view text);

// `value` with every member of a secret name, at any depth, replaced by "***".
jsontext::Json mask_secret_members(const jsontext::Json& value);
