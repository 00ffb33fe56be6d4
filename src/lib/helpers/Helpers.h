#pragma once
// The stored record `UserData`, the address list and the sweep, and the rule table's fields.
#include <QSettings>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/json/JsonText.h"

namespace icmp {
class EchoFacility;
}

using Json = jsontext::Json;

inline constexpr char kDefaultWatermark[] = "1990-01-01 01:01:01";
inline constexpr char kOrganisation[] = "Company";
inline constexpr char kApplication[] = "Veltrane";
inline constexpr char kUserDataKey[] = "UserData";

// The stored text is absent or is not JSON. The message says so and where the store lives.
class StoredRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The base URL a new record carries (a build setting).
std::string default_base_url();
// The default record: user {}, ins {}, config {base_url, ips "", last_date, reset "no"}.
Json default_user_data(const std::string& last_update = kDefaultWatermark);
// Where the settings store keeps the record, for messages to the operator.
QString settings_location();

// Makes sure a record exists; never changes an existing one. A stored text that does not parse
// (an empty text included) throws StoredRecordError and is left as it is.
void set_env_data(QSettings& settings, const std::string& last_update = kDefaultWatermark);

// Every access to the store below runs under one process-wide lock, so that a read-modify-write
// on the GUI thread and one on a push thread never interleave.

// set_env_data on a fresh handle, under the lock (start-up).
void ensure_user_data(const std::string& last_update = kDefaultWatermark);
// Reads and parses the record afresh; throws StoredRecordError when absent or not JSON.
Json read_user_data();
// Read-modify-write: reads the record, lets `change` assign its members, writes the whole
// record back in the stored text form. Throws StoredRecordError before calling `change` when
// the stored text cannot be read.
void update_user_data(const std::function<void(Json& record)>& change);
// Logout: reads `config.last_date`, removes the key and re-creates the default record with that
// watermark, all as one step. The server (`config.base_url`), the address list (`config.ips`),
// the terminals' communication key
// (`config.comm_key`), their own marks (`config.marks`) and the choice of starting with the
// computer (`config.autostart`) stay when present and of their kind.
// Returns the watermark carried over.
std::string reset_user_data_keeping_watermark();

// Takes the store's lock and never gives it back: called right before the process ends while a
// worker may still run, so that a record write either has completed or never starts. Safe to call
// from several threads, and more than once.
void hold_user_data_for_exit();

// Splits the stored address list on every "=": pieces untrimmed, empty pieces kept.
std::vector<std::string> split_ips(const std::string& ips);

// The reachability sweep: each piece that is a terminal's address (lib/core/TerminalAddress.h)
// has its host echoed, `num_pings` rounds; a round sends the echoes of every host at once and
// waits `timeout` in all. Returns each piece once per answered echo of its host, in list order;
// a piece that is no address is never echoed. Errors of the echo facility propagate.
std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings = 1, double timeout = 0.3);
std::vector<std::string> ping_ip(const std::vector<std::string>& ips, int num_pings, double timeout,
                                 icmp::EchoFacility& facility);

// The rule table's field names, in table order.
std::vector<std::string> getInputsFromRules(const Json& rules);
