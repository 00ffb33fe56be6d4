/*
 * Reads and writes JSON text around the Json value type. Both parse functions first scan the raw
 * text for a NUL byte or too deep nesting and only then hand it to the library parser; one reports
 * failure by exception, the other by its return value. Three recursive writers append to a string
 * passed down the levels: compact JSON, indented JSON and a mapping literal with True, False and
 * None. The two JSON writers share string escaping that leaves pure ASCII, and all three get
 * floating-point numbers from the same formatter.
 */
#include "platform/json/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>

namespace jsontext {
namespace {

// Decodes one UTF-8 sequence at text[i]; advances i. Malformed input yields U+FFFD.
char32_t next_code_point(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++i;
    return 0xFFFD;
  }
  // i + extra is the index of the last byte the lead promises. When the text ends sooner, only the
  // lead is skipped and the bytes after it are decoded afresh.
  if (i + extra >= text.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) {
      // Only the lead is consumed, because the byte that broke the sequence may be a character in
      // its own right: in C3 22 the quote 0x22 is still seen and escaped by the caller.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  // Smallest code point that needs `extra` continuation bytes. C0 80 decodes to 0, below 0x80, and
  // so becomes U+FFFD, as do surrogates and values above 0x10FFFF. i is already past the whole
  // sequence, so it yields a single replacement.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

void append_u_escape(std::string& out, unsigned unit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u%04x", unit);
  out += buf;
}

// Bytes from 0x80 up fail whether char is signed (negative, below 0x20) or unsigned (above 0x7E),
// so multi-byte sequences go to the decoder.
bool plain_ascii(char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

void append_string(std::string& out, const std::string& text) {
  out += '"';
  std::size_t i = 0;
  while (i < text.size()) {
    // Runs of printable ASCII go over as they are.
    std::size_t run = i;
    while (run < text.size() && plain_ascii(text[run])) ++run;
    if (run > i) {
      out.append(text, i, run - i);
      i = run;
      continue;
    }
    const char32_t cp = next_code_point(text, i);
    // The continue statements belong to the while loop, so a short escape skips the generic
    // handling below.
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      default: break;
    }
    if (cp >= 0x20 && cp <= 0x7E) {
      out += static_cast<char>(cp);
    } else if (cp > 0xFFFF) {
      const char32_t v = cp - 0x10000;
      append_u_escape(out, 0xD800 + (v >> 10));
      append_u_escape(out, 0xDC00 + (v & 0x3FF));
    } else {
      append_u_escape(out, static_cast<unsigned>(cp));
    }
  }
  out += '"';
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: out += "null"; break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    // Kept apart from the signed case because values above the int64_t maximum would not survive
    // being read as signed.
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += number_text(value.get<double>()); break;
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
    // JSON has no binary type, so the content is dropped and null takes its place.
    case Json::value_t::binary: out += "null"; break;
    default: break;
  }
}

// The writers recurse once per level (at most kMaxNesting). Members are walked with iterators:
// items() would keep a proxy with two strings of its own in every level's frame.
void append_compact(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      const Json& member = it.value();
      if (!first) out += ", ";
      first = false;
      append_string(out, key);
      out += ": ";
      append_compact(out, member);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      append_compact(out, element);
    }
    out += ']';
  } else {
    append_scalar(out, value);
  }
}

// `level` is the depth of `value` itself. The caller has already indented the line it starts on,
// so only the members (level + 1) and the closing bracket (level) are indented here. Empty
// containers fail the first two tests and stay on one line.
void append_pretty(std::string& out, const Json& value, int level) {
  const auto indent = [&](int n) { out.append(static_cast<std::size_t>(n) * 4, ' '); };
  if (value.is_object() && !value.empty()) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      const Json& member = it.value();
      out += first ? "\n" : ",\n";
      first = false;
      indent(level + 1);
      append_string(out, key);
      out += ": ";
      append_pretty(out, member, level + 1);
    }
    out += '\n';
    indent(level);
    out += '}';
  } else if (value.is_array() && !value.empty()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      out += first ? "\n" : ",\n";
      first = false;
      indent(level + 1);
      append_pretty(out, element, level + 1);
    }
    out += '\n';
    indent(level);
    out += ']';
  } else if (value.is_object()) {
    out += "{}";
  } else if (value.is_array()) {
    out += "[]";
  } else {
    append_scalar(out, value);
  }
}

void append_literal_string(std::string& out, const std::string& text) {
  // Single quotes unless the text holds one and no double quote, as a mapping literal would.
  const bool has_single = text.find('\'') != std::string::npos;
  const bool has_double = text.find('"') != std::string::npos;
  // it's is written as "it's" without escapes; a text with both kinds of quote stays in single
  // quotes and has its single quotes escaped.
  const char quote = (has_single && !has_double) ? '"' : '\'';
  out += quote;
  std::size_t i = 0;
  while (i < text.size()) {
    // Remembers where the character began, so that one needing no escape is copied as its source
    // bytes. Non-ASCII text stays readable, and a malformed byte passes through unchanged instead
    // of becoming U+FFFD.
    const std::size_t start = i;
    const char32_t cp = next_code_point(text, i);
    if (cp == static_cast<char32_t>(quote) || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\n') out += "\\n";
    else if (cp == '\r') out += "\\r";
    else if (cp == '\t') out += "\\t";
    else if (cp < 0x20 || cp == 0x7F) {
      // Exactly room for the backslash, x, two hex digits and the terminating NUL; cp is at most
      // 0x7F here.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
      out += buf;
    } else out.append(text, start, i - start);
  }
  out += quote;
}

void append_literal(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      const std::string& key = it.key();
      const Json& member = it.value();
      if (!first) out += ", ";
      first = false;
      append_literal_string(out, key);
      out += ": ";
      append_literal(out, member);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    bool first = true;
    for (const auto& element : value) {
      if (!first) out += ", ";
      first = false;
      append_literal(out, element);
    }
    out += ']';
  } else if (value.is_string()) {
    append_literal_string(out, value.get_ref<const std::string&>());
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "True" : "False";
  } else if (value.is_null()) {
    out += "None";
  } else {
    append_scalar(out, value);
  }
}

constexpr std::size_t kWithinLimit = std::string_view::npos;

// The offset of the bracket that opens level kMaxNesting + 1, or kWithinLimit. The parser itself
// keeps its levels on the heap; this runs first so that no value that deep is ever built.
std::size_t first_too_deep_opening(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > kMaxNesting) return i;
        break;
      case ']':
      // Kinds are not matched and the depth may fall below zero. That does not let deep values
      // through: the parser stops at the first closing bracket that does not fit.
      case '}': --depth; break;
      default: break;
    }
  }
  return kWithinLimit;
}

// Why the parser must not see `text`, and where; nothing when it may. A NUL byte is never part of
// a JSON text, but the parser takes it for the end and would accept what came before it.
struct Refusal {
  std::size_t offset;
  std::string reason;
};
std::optional<Refusal> refusal_of(std::string_view text) {
  // Checked first, so a NUL is the reason reported even when a bracket before it is also too deep.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) return Refusal{nul, "NUL byte"};
  if (const std::size_t too_deep = first_too_deep_opening(text); too_deep != kWithinLimit) {
    return Refusal{too_deep, "nested deeper than " + std::to_string(kMaxNesting) + " levels"};
  }
  return std::nullopt;
}

}  // namespace

bool nested_too_deep(std::string_view text) { return first_too_deep_opening(text) != kWithinLimit; }

Json parse(std::string_view text) {
  if (const auto refusal = refusal_of(text)) {
    // Offsets count from 0 and the reported position from 1, so a NUL at the very start is
    // reported at 1.
    throw ParseError::create(101, refusal->offset + 1, refusal->reason, nullptr);
  }
  return Json::parse(text.begin(), text.end());
}

bool try_parse(std::string_view text, Json& out) {
  if (refusal_of(text)) return false;
  // With exceptions turned off, a syntax error comes back as a discarded value. Parsing into a
  // local leaves `out` untouched on failure.
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
  if (parsed.is_discarded()) return false;
  out = std::move(parsed);
  return true;
}

std::string compact(const Json& value) {
  std::string out;
  append_compact(out, value);
  return out;
}

std::string pretty(const Json& value) {
  std::string out;
  append_pretty(out, value, 0);
  return out;
}

void append_quoted(std::string& out, const std::string& text) { append_string(out, text); }

// Takes the shortest digits that read back as the same double, then places the decimal point
// itself. The result has a decimal point or an exponent, so a finite whole number still reads as
// floating-point: 5.0 gives "5.0", not "5".
std::string number_text(double value) {
  // Non-finite values must leave here: their to_chars text has no exponent, and std::stoi below
  // would throw on it.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // e.g. "-1.2345e+02"
  const auto e_pos = sci.find('e');
  const int exponent = std::stoi(sci.substr(e_pos + 1));
  std::string mantissa = sci.substr(0, e_pos);
  std::string sign;
  if (!mantissa.empty() && mantissa[0] == '-') {
    sign = "-";
    mantissa.erase(0, 1);
  }
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  // Plain notation covers 0.0001 up to just below 1e16; outside that range the exponent form is
  // used.
  if (exponent >= -4 && exponent <= 15) {
    std::string out;
    if (exponent < 0) {
      // 0.00012 has digits "12" and exponent -4, so three zeros go between the point and the
      // digits.
      out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
      const auto int_len = static_cast<std::size_t>(exponent) + 1;
      // Too few digits to reach the point are padded: 1200 has digits "12" and int_len 4, giving
      // "1200.0". With 123.45, int_len 3 splits "12345" into "123" and "45".
      if (digits.size() <= int_len) {
        out = digits + std::string(int_len - digits.size(), '0') + ".0";
      } else {
        out = digits.substr(0, int_len) + "." + digits.substr(int_len);
      }
    }
    return sign + out;
  }
  std::string out = digits.substr(0, 1);
  if (digits.size() > 1) out += "." + digits.substr(1);
  char exp_buf[16];
  // The exponent has at least two digits: 1.5e-7 gives "1.5e-07", 1e100 gives "1e+100".
  std::snprintf(exp_buf, sizeof exp_buf, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return sign + out + exp_buf;
}

std::string mapping_literal(const Json& value) {
  std::string out;
  append_literal(out, value);
  return out;
}

}  // namespace jsontext
