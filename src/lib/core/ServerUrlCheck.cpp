/*
 * Turns typed text into a base URL or into a refusal with a sentence for the operator. The checks
 * run from the raw text to the parsed URL, and the first that fails decides the message.
 */
#include "lib/core/ServerUrlCheck.h"

#include <QHostAddress>
#include <QUrl>

namespace {

bool is_this_computer(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

ServerUrlCheck refused(const std::string& why) { return {false, {}, why}; }

}  // namespace

ServerUrlCheck check_server_url(std::string_view typed) {
  const QString text = QString::fromUtf8(typed.data(), static_cast<qsizetype>(typed.size())).trimmed();
  if (text.isEmpty()) return refused("Enter the server's address, for example https://attendance.example.org/");
  for (const QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control) {
      return refused("The server's address must not contain spaces or line breaks");
    }
  }
  const int scheme_end = text.indexOf(QStringLiteral("://"));
  if (scheme_end <= 0) {
    return refused("The server's address must start with https:// (for example https://" + text.toStdString() +
                   (text.endsWith(QLatin1Char('/')) ? "" : "/") + ")");
  }
  const QString scheme = text.left(scheme_end).toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
    return refused("The server's address must start with https:// (not " + scheme.toStdString() + "://)");
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) {
    return refused("The server's address names no server: " + text.toStdString());
  }
  if (!url.userInfo().isEmpty()) {
    return refused("The server's address must not hold a user name or password");
  }
  // With a query or fragment left in, the slash added at the end would land there instead of on
  // the path.
  if (url.hasQuery() || url.hasFragment()) {
    return refused("The server's address must not end in a query (?...) or a fragment (#...)");
  }
  if (scheme == QLatin1String("http") && !is_this_computer(url.host())) {
    return refused("Plain http is allowed only to this computer (localhost, 127.0.0.1); use https://" +
                   url.host().toStdString() + "/");
  }
  QString base = url.toString(QUrl::FullyEncoded);
  // A path of /app becomes /app/, so both spellings are stored as one URL.
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  return {true, base.toStdString(), {}};
}
