#pragma once
// The JSON text forms this client reads and writes. Member order is kept as read or inserted
// (ordered_json); integers and doubles stay apart as the parser found them.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace jsontext {

using Json = nlohmann::ordered_json;
using ParseError = nlohmann::json::parse_error;

// Arrays and objects nested deeper than this are refused by parse and try_parse. The client's own
// texts need a handful of levels; the limit keeps every later walk over a parsed value (copies,
// comparisons, the writers below, which recurse once per level) far from the end of a stack.
inline constexpr int kMaxNesting = 512;

// Parses a whole text; throws ParseError (a std::exception) on anything that is not one JSON value
// (a text holding a NUL byte included), or that nests deeper than kMaxNesting.
Json parse(std::string_view text);
// Parses without throwing; returns false and leaves `out` untouched on failure (too deep included).
bool try_parse(std::string_view text, Json& out);
// True when `text` opens more than kMaxNesting arrays or objects inside one another. Looks at
// brackets outside strings only, in one pass without recursion; exact for any JSON text.
bool nested_too_deep(std::string_view text);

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
