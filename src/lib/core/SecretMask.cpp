/*
 * Masks secrets in two ways: free text goes through three patterns in turn, each keeping what
 * stands before the value, while a JSON value is rebuilt member by member, down through arrays and
 * objects. Both ways match a word anywhere inside a name, so "api_key_id" counts as secret.
 */
#include "lib/core/SecretMask.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 8> kSecretWords = {"password", "passwd", "token",  "secret",
                                                          "key",      "auth",   "cookie", "session"};

// The same words as kSecretWords, as a regex alternation; a word added to one must go into the
// other, or text and JSON members are masked differently.
const QString kWords = QStringLiteral("password|passwd|token|secret|key|auth|cookie|session");

// "name": "value" or "name": value, where the name holds a secret word.
const QRegularExpression& json_member() {
  // A quoted value is matched past escaped quotes, so "a\"b" goes whole; a bare one ends at a
  // comma, closing bracket or space.
  static const QRegularExpression pattern(
      QStringLiteral(R"(("[^"]*(?:%1)[^"]*"\s*:\s*)("(?:[^"\\]|\\.)*"|[^,}\]\s]+))").arg(kWords),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// name=value or name: value in plain words.
const QRegularExpression& assignment() {
  // The value also stops at & and ;, so "token=abc&id=7" becomes "token=***&id=7".
  static const QRegularExpression pattern(QStringLiteral(R"((\b\w*(?:%1)\w*\s*[=:]\s*)([^\s"',;&]+))").arg(kWords),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

const QRegularExpression& bearer() {
  static const QRegularExpression pattern(QStringLiteral(R"(\b(Bearer|Basic)\s+[A-Za-z0-9._~+/=-]+)"),
                                          QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

}  // namespace

bool is_secret_name(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return std::any_of(kSecretWords.begin(), kSecretWords.end(),
                     [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

std::string mask_secrets(std::string_view text) {
  QString out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // The mask is quoted even where the value was bare: "key": 12 becomes "key": "***", which is
  // still JSON.
  out.replace(json_member(), QStringLiteral("\\1\"%1\"").arg(QLatin1String(kMasked)));
  out.replace(assignment(), QStringLiteral("\\1%1").arg(QLatin1String(kMasked)));
  out.replace(bearer(), QStringLiteral("\\1 %1").arg(QLatin1String(kMasked)));
  return out.toStdString();
}

jsontext::Json mask_secret_members(const jsontext::Json& value) {
  if (value.is_array()) {
    jsontext::Json out = jsontext::Json::array();
    for (const auto& item : value) out.push_back(mask_secret_members(item));
    return out;
  }
  if (!value.is_object()) return value;
  jsontext::Json out = jsontext::Json::object();
  for (const auto& [name, member] : value.items()) {
    // A secret name hides its whole value, objects and arrays included.
    out[name] = is_secret_name(name) ? jsontext::Json(kMasked) : mask_secret_members(member);
  }
  return out;
}
