/*
 * Turns the argument list into a DevOptions. The options are registered first, then
 * ToolCommandLine reads the arguments, and only after that are the values checked and copied. The
 * checks run one after another and the first bad value ends the parsing, so one run reports one
 * problem. Each path that returns nullopt has set `exit_code` before.
 */
#include "DevOptions.h"

#include "cli/ToolCommandLine.h"

std::optional<DevOptions> parse_dev_options(const QStringList& arguments, int& exit_code) {
  ToolCommandLine command_line(QStringLiteral("Development service for sign-in and push (loopback only)"));
  // Both helpers return the registered option itself, which is later the handle for parser.isSet()
  // and parser.value().
  const auto value = [&](const char* name, const char* help) {
    return command_line.value(QString::fromLatin1(name), QString::fromLatin1(help));
  };
  const auto flag = [&](const char* name, const char* help) {
    return command_line.flag(QString::fromLatin1(name), QString::fromLatin1(help));
  };
  const auto listen = value("listen", "loopback address to listen on (default 127.0.0.1)");
  const auto port = value("port", "port, 0 for an ephemeral one (default 0)");
  const auto http = flag("http", "plain http instead of https");
  const auto cert = value("cert", "PEM server certificate (default: a self-signed one made now)");
  const auto key = value("key", "PEM private key of --cert");
  const auto db = value("db", "SQLite file of the stored day summaries");
  const auto dump = flag("dump", "print the stored summaries of --db as JSON lines and exit");
  const auto record = value("record", "append every request received to this file as a JSON line");
  const auto mobile = value("mobile", "mobile number accepted at sign-in");
  const auto password = value("password", "password accepted at sign-in");
  const auto domain = value("domain", "service domain accepted at sign-in");
  const auto name = value("name", "name of the signed-in user");
  const auto service_name = value("service-name", "service_name of the institution (default: the domain)");
  const auto reply_type = value("reply-type", "answer every request with this reply type");
  const auto reply_title = value("reply-title", "title of --reply-type replies");
  const auto reply_status = value("reply-status", "HTTP status of every answer");
  const auto reply_body = value("reply-body", "answer every request with this exact body");
  const auto silent = flag("silent", "never answer");
  const auto reply_after = value("reply-after-ms", "answer every request this many milliseconds after it came");

  // Reading comes after the last registration, since an option unknown by then would be refused.
  // The test is for presence, so a status of 0 ends the parsing too.
  if (const auto status = command_line.read(arguments)) {
    exit_code = *status;
    return std::nullopt;
  }
  const QCommandLineParser& parser = command_line.parser();
  // Prints and sets `exit_code` but does not leave the function: each call needs its own return of
  // nullopt.
  const auto fail = [&](const QString& message) { exit_code = command_line.usage_error(message); };

  DevOptions options;
  if (parser.isSet(listen)) {
    const QHostAddress address(parser.value(listen));
    // Text that is no IP address gives a null QHostAddress, so the name "localhost" is refused
    // just like 0.0.0.0.
    if (address.isNull() || !address.isLoopback()) {
      fail(QStringLiteral("--listen must be a loopback address: ") + parser.value(listen));
      return std::nullopt;
    }
    options.listen = address;
  }
  if (parser.isSet(port)) {
    bool ok = false;
    const uint number = parser.value(port).toUInt(&ok);
    // The range check must precede the cast to 16 bits: 65536 would wrap to 0 and quietly ask for
    // an ephemeral port.
    if (!ok || number > 65535) {
      fail(QStringLiteral("bad --port"));
      return std::nullopt;
    }
    options.port = static_cast<quint16>(number);
  }
  options.plain_http = parser.isSet(http);
  options.cert_file = parser.value(cert);
  options.key_file = parser.value(key);
  // Unequal emptiness means that just one of the two was given. Both empty is valid and leads to a
  // self-signed certificate.
  if (options.cert_file.isEmpty() != options.key_file.isEmpty()) {
    fail(QStringLiteral("--cert and --key go together"));
    return std::nullopt;
  }
  options.db_file = parser.value(db);
  options.dump = parser.isSet(dump);
  // Without a file the store would be a new one in memory, with no rows to print.
  if (options.dump && options.db_file.isEmpty()) {
    fail(QStringLiteral("--dump needs --db"));
    return std::nullopt;
  }
  options.record_file = parser.value(record);
  options.mobile = parser.value(mobile);
  options.password = parser.value(password);
  options.domain = parser.value(domain);
  if (parser.isSet(name)) options.user_name = parser.value(name);
  // Needs options.domain, so it stays below that assignment.
  options.service_name = parser.isSet(service_name) ? parser.value(service_name) : options.domain;
  if (parser.isSet(reply_type) || parser.isSet(reply_body)) {
    CannedReply canned;
    canned.type = parser.value(reply_type);
    canned.title = parser.isSet(reply_title) ? parser.value(reply_title) : QStringLiteral("Dev reply");
    // Kept apart from the body because --reply-body "" is a valid request for an empty answer.
    canned.has_body = parser.isSet(reply_body);
    canned.body = parser.value(reply_body).toUtf8();
    options.canned = canned;
  }
  // A whole number of `option` in [low, high]; nullopt (the usage printed) otherwise.
  const auto number_in = [&](const QCommandLineOption& option, int low, int high) -> std::optional<int> {
    bool ok = false;
    const int number = parser.value(option).toInt(&ok);
    // toInt() yields 0 on failure, and 0 lies within the range of --reply-after-ms, so `ok` has to
    // be tested as well.
    if (ok && number >= low && number <= high) return number;
    fail(QStringLiteral("bad --") + option.names().constFirst());
    return std::nullopt;
  };
  if (parser.isSet(reply_status)) {
    // Both ends count: 599 is taken, 600 is refused. Without the option the status stays empty and
    // the route's own one stands.
    options.status = number_in(reply_status, 100, 599);
    if (!options.status) return std::nullopt;
  }
  if (parser.isSet(reply_after)) {
    const std::optional<int> ms = number_in(reply_after, 0, 600000);
    if (!ms) return std::nullopt;
    options.reply_after_ms = *ms;
  }
  options.silent = parser.isSet(silent);
  exit_code = 0;
  return options;
}
