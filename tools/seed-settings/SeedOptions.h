#pragma once
// Command line of zorvik-seed-settings.
#include <optional>
#include <string>

#include "platform/json/JsonText.h"

struct SeedOptions {
  std::string config_dir;  // the record goes to CONFIG_DIR/Company/Veltrane.conf
  std::optional<std::string> base_url;
  std::optional<std::string> ips;
  std::optional<long long> comm_key;
  std::optional<std::string> last_date;
  std::optional<jsontext::Json> user;  // given together with ins: the record is signed in
  std::optional<jsontext::Json> ins;
};

extern const char* const kSeedUsage;

// Throws std::invalid_argument with a message for the operator.
SeedOptions parse_seed_options(int argc, char** argv);
