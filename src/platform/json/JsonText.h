#pragma once
// The JSON text forms this client reads and writes. Member order is kept as read or inserted
// (ordered_json); integers and doubles stay apart as the parser found them.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace jsontext {

using Json = nlohmann::ordered_json;
using ParseError = nlohmann::json::parse_error;

// Parses a whole text; throws ParseError (a std::exception) on anything that is not one JSON value.
Json parse(std::string_view text);
// Parses without throwing; returns false and leaves `out` untouched on failure.
bool try_parse(std::string_view text, Json& out);

// One line: ", " between members and elements, ": " after keys, "{}" / "[]" when empty,
// ASCII only (\uXXXX, lowercase, surrogate pairs beyond the BMP), "/" not escaped.
// This is the stored record's form and the request body's form.
std::string compact(const Json& value);

// Four spaces per level, "[]" / "{}" for empty containers, no trailing newline, same escapes.
// This is the form of the upload's `att` and `ins` texts.
std::string pretty(const Json& value);

// Appends `text` as a JSON string in the escapes of both forms above.
void append_quoted(std::string& out, const std::string& text);

// A double in its shortest round-trip form: fixed with at least one fraction digit when the
// decimal exponent lies in [-4, 15] (100.0, 0.0001), exponent form otherwise (1e+16, 1e-05).
std::string number_text(double value);

// The reply written as a mapping literal, for showing a reply to the operator:
// {'type': 'view', 'title': 'x'}; lists in [], True / False / None.
std::string mapping_literal(const Json& value);

}  // namespace jsontext
