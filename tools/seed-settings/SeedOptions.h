#pragma once
// Command line of zorvik-seed-settings.
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"

struct SeedOptions {
  std::string config_dir;  // the record goes to CONFIG_DIR/Company/Veltrane.conf
  std::optional<std::string> base_url;
  std::optional<std::string> ips;
  std::optional<long long> comm_key;
  std::optional<std::string> last_date;
  std::optional<jsontext::Json> user;  // given together with ins: the record is signed in
  std::optional<jsontext::Json> ins;
  std::optional<int> push_port;                          // the push receiver turned on, on this port
  std::optional<std::vector<std::string>> push_serials;  // the serials accepted for pushing
};

// Parses the arguments; after --help or a usage error (both printed) returns nullopt with the
// status to end with in `exit_code`.
std::optional<SeedOptions> parse_seed_options(const QStringList& arguments, int& exit_code);
