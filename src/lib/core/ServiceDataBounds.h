#pragma once
// Bounds on what the service hands the client to keep (the signed-in user `u` and the institution
// `ins` of the sign-in reply, stored as `user` and `ins`): every upload carries `ins`, so an
// outsized one would be sent again and again.
#include <cstddef>
#include <string>

#include "platform/json/JsonText.h"

inline constexpr int kMaxServiceDataDepth = 32;
inline constexpr std::size_t kMaxServiceDataBytes = 256 * 1024;

inline constexpr char kSignInReplyTooLarge[] = "Sign-in failed: the service's reply is too large";

// Levels of arrays and objects inside one another: 0 for a text or number, 1 for {"a": 1}.
int nesting_depth(const jsontext::Json& value);

// True when `value` nests at most kMaxServiceDataDepth levels and its compact text is at most
// kMaxServiceDataBytes.
bool within_service_data_bounds(const jsontext::Json& value);

// The members of a stored record past these bounds, in words ("ins (nested deeper than 32
// levels)"); "" when `user` and `ins` are within them.
std::string stored_members_out_of_bounds(const jsontext::Json& record);
