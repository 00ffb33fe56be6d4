#include "SeedOptions.h"

#include <charconv>
#include <stdexcept>

const char* const kSeedUsage =
    "usage: zorvik-seed-settings --config-dir DIR [--base-url URL] [--ips LIST] [--comm-key N]\n"
    "       [--last-date \"YYYY-MM-DD HH:MM:SS\"] [--user JSON --ins JSON]\n"
    "Creates the stored record in DIR/Company/Veltrane.conf when it is missing (the client reads it\n"
    "with XDG_CONFIG_HOME=DIR) and sets the members given; the others stay as they are.\n"
    "Without --user/--ins a new record is not signed in and the client opens its login window.\n";

namespace {

jsontext::Json object_argument(const std::string& flag, const std::string& text) {
  jsontext::Json value;
  if (!jsontext::try_parse(text, value) || !value.is_object())
    throw std::invalid_argument(flag + " wants a JSON object");
  return value;
}

long long integer_argument(const std::string& flag, const std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::invalid_argument(flag + " wants an integer");
  return value;
}

}  // namespace

SeedOptions parse_seed_options(int argc, char** argv) {
  SeedOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--config-dir") options.config_dir = value();
    else if (flag == "--base-url") options.base_url = value();
    else if (flag == "--ips") options.ips = value();
    else if (flag == "--comm-key") options.comm_key = integer_argument(flag, value());
    else if (flag == "--last-date") options.last_date = value();
    else if (flag == "--user") options.user = object_argument(flag, value());
    else if (flag == "--ins") options.ins = object_argument(flag, value());
    else throw std::invalid_argument("unknown option " + flag);
  }
  if (options.config_dir.empty()) throw std::invalid_argument("--config-dir is required");
  if (options.base_url && (options.base_url->empty() || options.base_url->back() != '/'))
    throw std::invalid_argument("--base-url ends in \"/\"");
  if (options.user.has_value() != options.ins.has_value())
    throw std::invalid_argument("--user and --ins go together");
  return options;
}
