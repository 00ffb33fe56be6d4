// zorvik-probe: runs the client's terminal steps from the command line, for diagnosis.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <charconv>
#include <iostream>
#include <optional>
#include <set>

#include "ProbeCommands.h"
#include "lib/core/TerminalAddress.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"

namespace {

struct Subcommand {
  const char* name;
  const char* usage;              // what follows the command name
  // Names without the dashes, as the parser knows them; main puts "--" in front when it copies a
  // value into request.options.
  std::set<std::string> options;  // the value options it takes besides --comm-key
  // A handler may return kExitBadArguments for values it refuses itself; main then prints the
  // usage text. Other statuses become the exit status unchanged.
  int (*run)(const ProbeRequest& request);
};

// A new subcommand is one more line here.
const Subcommand kSubcommands[] = {
    {"devices", "devices LIST [--comm-key N]", {}, run_devices},
    {"punches", "punches LIST [--comm-key N]", {}, run_punches},
    {"payload",
     "payload LIST --last-date \"YYYY-MM-DD HH:MM:SS\" [--reset yes|no] [--ins JSON] [--comm-key N]",
     {"last-date", "reset", "ins"},
     run_payload},
};

void print_usage(std::ostream& out) {
  // Only the first row gets "usage: "; later rows get seven spaces, the same width, so the
  // commands line up.
  const char* lead = "usage: ";
  for (const Subcommand& subcommand : kSubcommands) {
    out << lead << "zorvik-probe " << subcommand.usage << '\n';
    lead = "       ";
  }
  out << "       zorvik-probe --help\n"
         "LIST: terminal addresses (ADDR, ADDR:PORT, a host name) joined by \"=\", as in the\n"
         "      stored address list\n";
}

// Goes to std::cerr, while help() uses std::cout, so a redirected output never holds the usage
// text of a failed call.
int usage() {
  print_usage(std::cerr);
  return kExitBadArguments;
}

int help() {
  print_usage(std::cout);
  std::cout << "\n"
               "  --comm-key N      the terminals' communication key (default 0: none)\n"
               "  --last-date TEXT  payload: the watermark, \"YYYY-MM-DD HH:MM:SS\"\n"
               "  --reset yes|no    payload: send every punch (yes) or those after the watermark\n"
               "  --ins JSON        payload: the institution object\n"
               "  --help            this text\n"
               "\n"
               "Exit status: 0 when it ran; 1 when ICMP echo is unusable or terminals could not be read\n"
               "(README, \"Diagnosis\", tells which for each command); 2 for bad arguments.\n";
  return kExitRan;
}

std::optional<int> parse_comm_key(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The whole text must be one non-negative int: "12x" stops before the end, "-1" parses but is
  // refused for its sign, and a number too large for int comes back as an error from from_chars.
  if (text.empty() || error != std::errc() || stop != end || value < 0) return std::nullopt;
  return value;
}

// The first piece of the list that is no terminal's address, shown short and with any control
// character escaped, so that a hostile text cannot flood or rewrite the terminal it is shown on.
std::optional<std::string> first_non_address(const std::string& ips) {
  constexpr std::size_t kShownAtMost = 60;
  for (const std::string& piece : split_ips(ips)) {
    if (piece.empty() || parse_terminal_address(piece)) continue;  // a stray "=" names no terminal
    std::string shown;
    // The cut counts bytes before escaping, so 60 control bytes can still grow to 240 shown
    // characters, four for each.
    for (const char c : piece.substr(0, kShownAtMost)) {
      // Where char is signed, a byte such as 0xC3 would be negative, pass the test below 0x20 and
      // index kHex out of range; the cast prevents that.
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f) {
        static const char kHex[] = "0123456789abcdef";
        // Byte 0x1b gives digits 1 and 11, shown as \x1b. The std::string is needed because adding
        // a char to a literal would move the pointer instead of appending.
        shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
      } else {
        shown += c;
      }
    }
    if (piece.size() > kShownAtMost) shown += "... (" + std::to_string(piece.size()) + " bytes)";
    return shown;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Qt's application object for the workers' threads; it is not given our arguments.
  int qt_argc = 1;
  // Qt keeps a reference to qt_argc, so the variable has to outlive the application object;
  // declared before it, it does.
  QCoreApplication application(qt_argc, argv);

  QStringList arguments;
  // argv[0] goes in too, because QCommandLineParser takes the first element as the program name
  // and skips it.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  const QCommandLineOption help_option(QStringList{"help"});
  const QCommandLineOption key_option(QStringList{"comm-key"}, "key", "N");
  parser.addOption(help_option);
  parser.addOption(key_option);
  // The parser must know each option before the subcommand is known, so the options of all rows
  // are registered together. The set keeps a name shared by two rows from being added twice.
  std::set<std::string> all_options;
  for (const Subcommand& subcommand : kSubcommands)
    all_options.insert(subcommand.options.begin(), subcommand.options.end());
  for (const std::string& name : all_options)
    parser.addOption(QCommandLineOption(QString::fromStdString(name), "", "VALUE"));
  // parse() only reports a bad command line, where process() would end the program itself; that
  // keeps the exit status in this code's hands.
  if (!parser.parse(arguments)) return usage();
  // Checked before the positional arguments, so --help works without a subcommand or LIST.
  if (parser.isSet(help_option)) return help();

  const QStringList positional = parser.positionalArguments();
  if (positional.isEmpty()) return usage();
  const std::string name = positional.front().toStdString();
  for (const Subcommand& subcommand : kSubcommands) {
    if (name != subcommand.name) continue;
    // The subcommand's name is itself positional, hence 2.
    if (positional.size() != 2) return usage();  // exactly one LIST
    ProbeRequest request;
    request.ips = positional.at(1).toStdString();
    if (const auto piece = first_non_address(request.ips)) {
      std::cerr << "zorvik-probe: not an address: " << *piece << " (an address, ADDR:PORT or a host name)\n";
      return usage();
    }
    if (parser.isSet(key_option)) {
      const auto key = parse_comm_key(parser.value(key_option).toStdString());  // the last one given
      if (!key) return usage();
      request.comm_key = *key;
    }
    // Goes through the options of every subcommand, not just the chosen one's, so "devices LIST
    // --reset yes" is refused instead of the option being silently ignored. Unlike --comm-key,
    // these may be given only once.
    for (const std::string& option : all_options) {
      const QStringList values = parser.values(QString::fromStdString(option));
      if (values.isEmpty()) continue;
      if (subcommand.options.count(option) == 0 || values.size() > 1) return usage();
      request.options["--" + option] = values.front().toStdString();
    }
    request.sessions = std::make_shared<TerminalSessions>();
    try {
      const int status = subcommand.run(request);
      return status == kExitBadArguments ? usage() : status;
    } catch (const icmp::EchoUnavailable& unavailable) {
      std::cerr << "zorvik-probe: " << unavailable.what() << '\n';
      return kExitFailed;
    }
  }
  // Reached when no row of the table has the given name.
  return usage();
}
