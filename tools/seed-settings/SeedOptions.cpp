/*
 * Turns the command line into a SeedOptions, checking each value before anything is stored. The
 * options are declared first, the shared ToolCommandLine then reads the arguments, and only after
 * that are values fetched and converted. The helpers report a bad value by throwing
 * std::invalid_argument, which parse_seed_options catches in one place and turns into a usage
 * error with its exit status. A member that was not given stays empty, which tells the caller to
 * leave that part of the record as it is.
 */
#include "SeedOptions.h"

#include <charconv>
#include <stdexcept>

#include "cli/ToolCommandLine.h"
#include "lib/push/PushReceiver.h"

namespace {

// Text that is no JSON and JSON of another kind, such as [1] or 7, get the same message; `flag`
// only names the option in it.
jsontext::Json object_argument(const std::string& flag, const std::string& text) {
  jsontext::Json value;
  if (!jsontext::try_parse(text, value) || !value.is_object())
    throw std::invalid_argument(flag + " wants a JSON object");
  return value;
}

// The whole text has to be the number: an empty text, "12x", " 12", "+12" and a value beyond long
// long are all refused. "-5" passes, so a narrower range is for the caller to check, as the port
// branch does.
long long integer_argument(const std::string& flag, const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) throw std::invalid_argument(flag + " wants an integer");
  return value;
}

// "SN1,SN2": each a serial as terminals send it (1 to 32 letters, digits, '-' or '_').
std::vector<std::string> serial_list(const std::string& text) {
  std::vector<std::string> serials;
  std::size_t begin = 0;
  // The <= lets a begin equal to the size make one more round, so "A1," yields an empty last piece
  // that is_serial gets to judge instead of the comma being dropped. For "A1,B2" the pieces are 0
  // to 2 and 3 to 5; begin then becomes 6, past the size of 5, and the loop ends.
  while (begin <= text.size()) {
    std::size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::string serial = text.substr(begin, end - begin);
    if (!push::is_serial(serial))
      throw std::invalid_argument("--push-serials wants serials (letters, digits, - or _) joined by ,");
    serials.push_back(serial);
    begin = end + 1;
  }
  return serials;
}

}  // namespace

// Sets `exit_code` on each way out: the status of read() or of the usage error along with nullopt,
// or 0 along with the options.
std::optional<SeedOptions> parse_seed_options(const QStringList& arguments, int& exit_code) {
  ToolCommandLine command_line(
      QStringLiteral("Creates the stored record in DIR/Company/Veltrane.conf when it is missing (the client reads it\n"
                     "with XDG_CONFIG_HOME=DIR) and sets the members given; the others stay as they are.\n"
                     "Without --user/--ins a new record is not signed in and the client opens its login window."));
  // Each option is kept as an object, used below to look up its value, so its name is spelled only
  // once for the parser.
  const auto config_dir = command_line.value(QStringLiteral("config-dir"),
                                             QStringLiteral("settings directory (required)"), QStringLiteral("DIR"));
  const auto base_url = command_line.value(QStringLiteral("base-url"), QStringLiteral("service base URL, ending in /"),
                                           QStringLiteral("URL"));
  const auto ips = command_line.value(QStringLiteral("ips"), QStringLiteral("terminal addresses joined by ="),
                                      QStringLiteral("LIST"));
  const auto comm_key = command_line.value(QStringLiteral("comm-key"), QStringLiteral("communication key (integer)"),
                                           QStringLiteral("N"));
  const auto last_date = command_line.value(QStringLiteral("last-date"), QStringLiteral("common watermark"),
                                            QStringLiteral("YYYY-MM-DD HH:MM:SS"));
  const auto user = command_line.value(QStringLiteral("user"),
                                       QStringLiteral("signed-in user (JSON object, with --ins)"),
                                       QStringLiteral("JSON"));
  const auto ins = command_line.value(QStringLiteral("ins"), QStringLiteral("institution (JSON object, with --user)"),
                                      QStringLiteral("JSON"));

  const auto push_port = command_line.value(QStringLiteral("push-port"),
                                            QStringLiteral("turns the push receiver on, on this port (1-65535)"),
                                            QStringLiteral("PORT"));
  const auto push_serials = command_line.value(QStringLiteral("push-serials"),
                                               QStringLiteral(
                                                   "serials of the terminals accepted for pushing, joined by ,"),
                                               QStringLiteral("SN1,SN2"));

  // A status here means the run ends now; the values are not looked at.
  if (const auto status = command_line.read(arguments)) {
    exit_code = *status;
    return std::nullopt;
  }
  const QCommandLineParser& parser = command_line.parser();
  // Keeps an option that was not given (nullopt) apart from one given with an empty value ("");
  // the caller changes the record for the second but not for the first. When an option is
  // repeated, the parser returns the last value.
  const auto text = [&](const QCommandLineOption& option) -> std::optional<std::string> {
    if (!parser.isSet(option)) return std::nullopt;
    return parser.value(option).toStdString();
  };

  try {
    SeedOptions options;
    // A missing option and an empty value both become "", so the one check further down refuses
    // both.
    options.config_dir = text(config_dir).value_or("");
    options.base_url = text(base_url);
    options.ips = text(ips);
    if (const auto key = text(comm_key)) options.comm_key = integer_argument("--comm-key", *key);
    options.last_date = text(last_date);
    if (const auto json = text(user)) options.user = object_argument("--user", *json);
    if (const auto json = text(ins)) options.ins = object_argument("--ins", *json);

    if (const auto port = text(push_port)) {
      const long long value = integer_argument("--push-port", *port);
      // Checked while the value is still a long long. The caller narrows the port to 16 bits,
      // where 65537 would turn into 1.
      if (value < 1 || value > 65535) throw std::invalid_argument("--push-port wants a port from 1 to 65535");
      options.push_port = static_cast<int>(value);
    }
    if (const auto serials = text(push_serials)) options.push_serials = serial_list(*serials);

    if (options.config_dir.empty()) throw std::invalid_argument("--config-dir is required");
    // The empty test has to come first, as back() on an empty string is undefined.
    if (options.base_url && (options.base_url->empty() || options.base_url->back() != '/'))
      throw std::invalid_argument("--base-url ends in \"/\"");
    // Unequal only when exactly one of the two was given; both or neither pass.
    if (options.user.has_value() != options.ins.has_value())
      throw std::invalid_argument("--user and --ins go together");
    exit_code = 0;
    return options;
  } catch (const std::invalid_argument& error) {
    exit_code = command_line.usage_error(QString::fromUtf8(error.what()));
    return std::nullopt;
  }
}
