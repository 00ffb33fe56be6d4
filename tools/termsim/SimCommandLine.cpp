/*
 * Turns the argument list into a SimCommandLine. parse_command_line registers the option table,
 * parses, settles help and stray arguments, and only then lets options_from copy the values into a
 * SimOptions, where an option not given keeps its default. The small readers below check one value
 * each and throw BadValue on a bad one. That exception is caught in a single place and becomes an
 * Error outcome whose message holds the reason and the usage text.
 */
#include "SimCommandLine.h"

#include <QCommandLineParser>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// A type of its own, so that the catch in parse_command_line takes refused option values and lets
// other std::invalid_argument errors through.
struct BadValue : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// An entry with a third string takes a value; one without is a plain switch. The names must match
// the strings used in options_from, because the parser reports a name it does not know as not set.
// The list is built once, on the first call.
const QList<QCommandLineOption>& all_options() {
  static const QList<QCommandLineOption> options = {
      {"listen", "IPv4 address to listen on (required).", "ADDR"},
      {"port", "TCP and UDP port; 0 lets the system choose (default 4370).", "N"},
      {"udp", "Answer on UDP only: no TCP listener, as older terminals."},
      {"udp-also", "Answer on UDP as well as on TCP, on the same port."},
      {"name", "Device name option; empty = never set (default SIM-TERMINAL).", "TEXT"},
      {"serial", "Serial number option (default SIM0001234567).", "TEXT"},
      {"push-to", "Push the punches to a push receiver at HOST:PORT instead of listening.", "HOST:PORT"},
      {"comm-key", "Communication key; 0 = none.", "N"},
      {"record-size", "Attendance record layout: 40, 49, 16 or 8 bytes (default 40).", "N"},
      {"fragment-size", "Data bytes per fragment of a chunk (default 65528; at most 1024 on UDP).", "N"},
      {"direct-threshold", "Tables and chunks up to this size are sent in one reply (default 1024).", "N"},
      {"punches",
       "Punch file: lines user_id,YYYY-MM-DD HH:MM:SS on the terminal's calendar "
       "(days 1-31 in every month, up to 2133-08-18 06:28:15). Re-read on SIGHUP.",
       "FILE"},
      {"generate", "Generated punches from 2024-01-01: USERS users over DAYS days, PER_DAY punches a day, from SEED.",
       "USERS,DAYS,PER_DAY,SEED"},
      {"clock-offset", "The terminal's clock minus the host's local time, in seconds (may be negative).", "SECONDS"},
      {"add-punch-every-ms", "Add a punch on the terminal's clock this often while running.", "N"},
      {"drop-oldest-when-full", "The log holds at most N punches and drops its oldest when full.", "N"},
      {"frame-gap-ms", "Pause between the frames of one multi-frame reply; 0 = back to back (default 20).", "N"},
      {"rate", "Send the data of a log read at this many records per second, in small writes (default 1000).",
       "RECORDS_PER_S"},
      {"full-speed",
       "No terminal's pace: log data as fast as the link goes and frames back to back (--rate and "
       "--frame-gap-ms still apply when given)."},
      {"prepare-delay-ms", "Wait this long before answering the buffer-prepare request.", "N"},
      {"single-session", "Leave CONNECT unanswered while another session is open."},
      {"refuse",
       "Take every TCP byte, answer nothing (with --udp-also: a terminal that answers only on UDP "
       "behind an open TCP port)."},
      {"drop-after-bytes", "Cut the connection after sending N bytes.", "N"},
      {"delay-ms", "Wait this long before every reply.", "N"},
      {"split-writes", "Write each frame in small pieces."},
      {"coalesce", "Write all frames of one reply in one write."},
      {"zero-counts", "Report 0 users and 0 records in the counts table."},
      {"no-trailing-ack", "Leave out the acknowledgement that closes the fragments of a chunk."},
      {"refuse-offset-reads", "Refuse the first read of a prepared table when it does not start at 0."},
      {"drop-every", "UDP: lose every N-th datagram, counted both ways.", "N"},
      {"drop-percent", "UDP: lose this percentage of the datagrams both ways, at random.", "PERCENT"},
      {"drop-seed", "Seed of the random losses (default 1).", "N"},
      {"junk-every-ms",
       "UDP: send each peer a datagram that is no protocol frame this often, replies or not (as stray "
       "traffic from another program on the port).",
       "N"},
      {"first-frame-timeout-ms", "Close a connection whose first frame does not come in time (default 8000).", "N"},
      {"trace", "Print one line per request on stderr."},
  };
  return options;
}

// Reads a whole decimal number from 0 to max, both included: with max 65535, "65535" passes and
// "65536" throws. The '+' and trimmed() checks are there because toULongLong alone would accept a
// plus sign and surrounding blanks.
std::uint64_t number(const QCommandLineParser& parser, const QString& name, std::uint64_t max) {
  const QString text = parser.value(name);
  bool ok = false;
  const qulonglong value = text.toULongLong(&ok);
  if (!ok || text.startsWith('+') || text.trimmed() != text || value > max)
    throw BadValue(QString("--%1: not a number from 0 to %2: %3").arg(name).arg(max).arg(text).toStdString());
  return value;
}

// Takes the range from -limit to limit, both included. The only caller passes 200 * 366 * 86400 =
// 6324480000 seconds, more than 32 bits hold, so limit and result must stay 64-bit. One arg(limit)
// fills both %2 places in the message.
std::int64_t signed_number(const QCommandLineParser& parser, const QString& name, std::int64_t limit) {
  const QString text = parser.value(name);
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  if (!ok || text.trimmed() != text || value > limit || value < -limit)
    throw BadValue(QString("--%1: not a number from -%2 to %2: %3").arg(name).arg(limit).arg(text).toStdString());
  return value;
}

double positive_decimal(const QCommandLineParser& parser, const QString& name, double max) {
  const QString text = parser.value(name);
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value) || value <= 0 || value > max)
    throw BadValue(QString("--%1: not a number above 0 and up to %2: %3").arg(name).arg(max).arg(text).toStdString());
  return value;
}

// The cap is ten minutes, which fits an int, so the cast loses nothing.
int milliseconds(const QCommandLineParser& parser, const QString& name) {
  return static_cast<int>(number(parser, name, 600000));
}

// Splits "10,30,2,7" into 10 users, 30 days, 2 punches a day and seed 7. split() keeps empty
// parts, so "10,30,,7" passes the count of four and then fails as a number. The cap of 60000 users
// stays within the 16-bit user numbers that SimLog hands out.
PunchPlan punch_plan(const QString& text) {
  const QStringList parts = text.split(',');
  if (parts.size() != 4) throw BadValue("--generate wants USERS,DAYS,PUNCHES_PER_DAY,SEED");
  const auto part = [&](int i, std::uint64_t max) {
    bool ok = false;
    const qulonglong value = parts[i].toULongLong(&ok);
    if (!ok || value > max) throw BadValue(("--generate: not a number in range: " + parts[i]).toStdString());
    return value;
  };
  PunchPlan plan;
  plan.users = static_cast<int>(part(0, 60000));
  plan.days = static_cast<int>(part(1, 36500));
  plan.punches_per_day = static_cast<int>(part(2, 48));
  plan.seed = part(3, std::numeric_limits<std::uint64_t>::max());
  return plan;
}

// Reads each option only when it is set, then checks the rules that span several options. The
// order matters in places: push_to is read before the test for --listen, and --full-speed before
// the options that refine it.
SimOptions options_from(const QCommandLineParser& parser) {
  SimOptions o;
  if (parser.isSet("push-to")) o.push_to = parser.value("push-to").toStdString();
  // Pushing needs no listener, so --push-to lifts the demand for --listen. An empty --push-to
  // value counts as not given.
  if (!parser.isSet("listen") && o.push_to.empty()) throw BadValue("--listen is required");
  o.listen_address = parser.value("listen").toStdString();
  if (parser.isSet("port")) o.port = static_cast<std::uint16_t>(number(parser, "port", 65535));
  // With neither switch the transport stays TCP only. The two are refused together because the
  // later assignment would otherwise win without a word.
  if (parser.isSet("udp") && parser.isSet("udp-also")) throw BadValue("--udp and --udp-also exclude each other");
  if (parser.isSet("udp")) o.transports = SimTransports::Udp;
  if (parser.isSet("udp-also")) o.transports = SimTransports::TcpAndUdp;
  if (parser.isSet("name")) o.device_name = parser.value("name").toStdString();
  if (parser.isSet("serial")) o.serial_number = parser.value("serial").toStdString();
  if (parser.isSet("comm-key")) o.comm_key = static_cast<std::uint32_t>(number(parser, "comm-key", UINT32_MAX));
  // The limit of 64 only keeps the cast small; the list of layouts below decides. So 65 fails in
  // number(), while 50 gets through it and fails the next test.
  if (parser.isSet("record-size")) o.record_size = static_cast<int>(number(parser, "record-size", 64));
  if (o.record_size != 40 && o.record_size != 49 && o.record_size != 16 && o.record_size != 8)
    throw BadValue("--record-size must be 40, 49, 16 or 8");
  if (parser.isSet("fragment-size"))
    o.fragment_size = static_cast<std::uint32_t>(number(parser, "fragment-size", 65528));
  // number() lets 0 through, so it is refused here.
  if (o.fragment_size == 0) throw BadValue("--fragment-size must be positive");
  if (parser.isSet("direct-threshold"))
    o.direct_threshold = static_cast<std::uint32_t>(number(parser, "direct-threshold", 1u << 24));
  if (parser.isSet("punches") && parser.isSet("generate"))
    throw BadValue("--punches and --generate exclude each other");
  if (parser.isSet("punches")) o.punches_file = parser.value("punches").toStdString();
  if (parser.isSet("generate")) o.generate = punch_plan(parser.value("generate"));
  // Two hundred years either way: every clock a terminal can show.
  if (parser.isSet("clock-offset")) o.clock_offset_s = signed_number(parser, "clock-offset", 200LL * 366 * 86400);
  if (parser.isSet("add-punch-every-ms")) o.add_punch_every_ms = milliseconds(parser, "add-punch-every-ms");
  // Left out, log_capacity stays empty and the log grows without limit. Zero must not get through:
  // SimLog::append_locked would then pop from an empty deque at the first punch.
  if (parser.isSet("drop-oldest-when-full")) {
    o.log_capacity = static_cast<std::size_t>(number(parser, "drop-oldest-when-full", 10000000));
    if (*o.log_capacity == 0) throw BadValue("--drop-oldest-when-full must be positive");
  }
  // Must come before the two options below, so that they override it wherever they stand on the
  // command line. With --full-speed --rate 500 the frame gap is 0 and the rate 500.
  if (parser.isSet("full-speed")) {
    o.frame_gap_ms = 0;
    o.records_per_s = 0;
  }
  if (parser.isSet("frame-gap-ms")) o.frame_gap_ms = milliseconds(parser, "frame-gap-ms");
  // Zero cannot be given here, so --full-speed is the one way to switch the pacing of log data
  // off.
  if (parser.isSet("rate")) o.records_per_s = positive_decimal(parser, "rate", 10000000);
  if (parser.isSet("prepare-delay-ms")) o.prepare_delay_ms = milliseconds(parser, "prepare-delay-ms");
  o.single_session = parser.isSet("single-session");
  o.refuse = parser.isSet("refuse");
  // Zero is a valid limit and differs from leaving the option out: SimLink then cuts the
  // connection at the first write, before any byte goes out.
  if (parser.isSet("drop-after-bytes")) o.drop_after_bytes = number(parser, "drop-after-bytes", UINT64_MAX);
  if (parser.isSet("delay-ms")) o.delay_ms = milliseconds(parser, "delay-ms");
  o.split_writes = parser.isSet("split-writes");
  o.coalesce = parser.isSet("coalesce");
  o.zero_counts = parser.isSet("zero-counts");
  o.no_trailing_ack = parser.isSet("no-trailing-ack");
  o.refuse_offset_reads = parser.isSet("refuse-offset-reads");
  // In SimOptions 0 means no loss, and with 1 SimLoss would lose every datagram, so the smallest
  // useful value is 2.
  if (parser.isSet("drop-every")) {
    o.drop_every = number(parser, "drop-every", 1000000);
    if (o.drop_every < 2) throw BadValue("--drop-every must be at least 2");
  }
  // Turns the percentage into the share that SimLoss compares its draw with: 2.5 becomes 0.025,
  // and the cap of 50 becomes 0.5. When --drop-every is given too, SimLoss goes by that and
  // ignores the share.
  if (parser.isSet("drop-percent")) o.drop_share = positive_decimal(parser, "drop-percent", 50) / 100;
  if (parser.isSet("drop-seed")) o.drop_seed = number(parser, "drop-seed", UINT64_MAX);
  // Zero stands for "none" in SimOptions, so giving it explicitly is refused.
  if (parser.isSet("junk-every-ms")) {
    o.junk_every_ms = milliseconds(parser, "junk-every-ms");
    if (o.junk_every_ms == 0) throw BadValue("--junk-every-ms must be positive");
  }
  if (parser.isSet("first-frame-timeout-ms")) o.first_frame_timeout_ms = milliseconds(parser, "first-frame-timeout-ms");
  o.trace = parser.isSet("trace");
  return o;
}

}  // namespace

// Checks run from the general to the particular, and the first failure ends the call. Nothing is
// printed and the process is not ended here; the caller acts on outcome and message.
SimCommandLine parse_command_line(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      "A simulated attendance terminal on a loopback address, for tests and benchmarks.\n"
      "Prints \"listening on ADDR:PORT\" when ready; ends on SIGTERM or SIGINT; SIGHUP re-reads "
      "the punch file.");
  parser.addOptions(all_options());
  const QCommandLineOption help = parser.addHelpOption();

  SimCommandLine result;
  // Fills the shared result and returns a copy of it, so each error path is a single return
  // statement.
  const auto fail = [&](const QString& reason) {
    result.outcome = SimCommandLine::Outcome::Error;
    result.message = "zorvik-termsim: " + reason + "\n" + parser.helpText();
    return result;
  };
  // parse() reports a failure to this code, whereas process() would print the message and exit by
  // itself.
  if (!parser.parse(arguments)) return fail(parser.errorText());
  // Comes before options_from, so that --help alone works without --listen. An unknown option
  // beside --help has already ended as an error above.
  if (parser.isSet(help)) {
    result.outcome = SimCommandLine::Outcome::Help;
    result.message = parser.helpText();
    return result;
  }
  // Catches a value put after a switch that takes none, as in "--udp 4370", which would otherwise
  // be ignored.
  if (!parser.positionalArguments().isEmpty())
    return fail("unexpected argument " + parser.positionalArguments().first());
  // If options_from throws, the assignment does not happen and result.options keeps its defaults.
  try {
    result.options = options_from(parser);
  } catch (const BadValue& error) {
    return fail(QString::fromStdString(error.what()));
  }
  result.outcome = SimCommandLine::Outcome::Run;
  return result;
}
