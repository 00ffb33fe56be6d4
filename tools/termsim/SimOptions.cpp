/*
 * Reads argv by hand into a SimOptions, in one pass over the flags followed by the checks that
 * involve the finished values, so the order of flags does not matter. When a flag is repeated, the
 * last value stays. Failures leave as std::invalid_argument. It knows fewer flags than the table
 * in SimCommandLine.cpp: --udp, for one, is unknown here.
 */
#include "SimOptions.h"

#include <charconv>
#include <stdexcept>
#include <vector>

// Kept in step with the branches of parse_options by hand.
const char* const kUsage =
    "usage: zorvik-termsim --listen ADDR [--port N] [--name TEXT] [--serial TEXT] [--comm-key N]\n"
    "       [--record-size 40|49|16|8] [--fragment-size N] [--direct-threshold N]\n"
    "       [--punches FILE | --generate USERS,DAYS,PUNCHES_PER_DAY,SEED]\n"
    "       [--refuse] [--drop-after-bytes N] [--delay-ms N] [--split-writes] [--coalesce]\n"
    "       [--zero-counts] [--first-frame-timeout-ms N]\n";

namespace {

// from_chars accepts neither blanks nor a sign here and stops at the first character that does not
// fit. The comparison with the end of the text therefore refuses "12x", and empty or overflowing
// text comes back as an error.
std::uint64_t number(const std::string& flag, const std::string& text, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max)
    throw std::invalid_argument(flag + ": not a number in range: " + text);
  return value;
}

// Starts with one empty part and opens another at each comma, so three commas give four parts. An
// empty part counts too and is then refused by number().
PunchPlan generate_spec(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') parts.emplace_back();
    else parts.back().push_back(c);
  }
  if (parts.size() != 4) throw std::invalid_argument("--generate wants USERS,DAYS,PUNCHES_PER_DAY,SEED");
  PunchPlan plan;
  plan.users = static_cast<int>(number("--generate", parts[0], 60000));
  plan.days = static_cast<int>(number("--generate", parts[1], 36500));
  plan.punches_per_day = static_cast<int>(number("--generate", parts[2], 48));
  plan.seed = number("--generate", parts[3], UINT64_MAX);
  return plan;
}

}  // namespace

SimOptions parse_options(int argc, char** argv) {
  SimOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    // Steps i past the value, so a branch must call it just once. The next argument is taken
    // whatever it looks like: "--name --port" sets the name to "--port".
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
      return argv[++i];
    };
    if (flag == "--listen") options.listen_address = value();
    else if (flag == "--port") options.port = static_cast<std::uint16_t>(number(flag, value(), 65535));
    else if (flag == "--name") options.device_name = value();
    else if (flag == "--serial") options.serial_number = value();
    else if (flag == "--comm-key") options.comm_key = static_cast<std::uint32_t>(number(flag, value(), UINT32_MAX));
    else if (flag == "--record-size") options.record_size = static_cast<int>(number(flag, value(), 64));
    else if (flag == "--fragment-size") options.fragment_size = static_cast<std::uint32_t>(number(flag, value(), 65528));
    else if (flag == "--direct-threshold") options.direct_threshold = static_cast<std::uint32_t>(number(flag, value(), 1u << 24));
    else if (flag == "--punches") options.punches_file = value();
    else if (flag == "--generate") options.generate = generate_spec(value());
    else if (flag == "--refuse") options.refuse = true;
    else if (flag == "--drop-after-bytes") options.drop_after_bytes = number(flag, value(), UINT64_MAX);
    else if (flag == "--delay-ms") options.delay_ms = static_cast<int>(number(flag, value(), 600000));
    else if (flag == "--split-writes") options.split_writes = true;
    else if (flag == "--coalesce") options.coalesce = true;
    else if (flag == "--zero-counts") options.zero_counts = true;
    else if (flag == "--first-frame-timeout-ms") options.first_frame_timeout_ms = static_cast<int>(number(flag, value(), 600000));
    else throw std::invalid_argument("unknown option " + flag);
  }
  // An empty address is treated like a missing one.
  if (options.listen_address.empty()) throw std::invalid_argument("--listen is required");
  const int size = options.record_size;
  if (size != 40 && size != 49 && size != 16 && size != 8) throw std::invalid_argument("--record-size must be 40, 49, 16 or 8");
  if (options.fragment_size == 0) throw std::invalid_argument("--fragment-size must be positive");
  // An empty file name counts as no punch file, so it does not clash with --generate.
  if (!options.punches_file.empty() && options.generate)
    throw std::invalid_argument("--punches and --generate exclude each other");
  return options;
}
