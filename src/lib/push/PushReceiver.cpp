/*
 * Turns one parsed terminal request into one answer. The path picks the endpoint, the serial is
 * checked, and the roster then records the contact and says how the terminal stands; only after
 * that does the endpoint's own handler run. Uploads go through the line parsers to the `store`
 * callback, and counts and stamps go back to the roster. The receiver holds no terminal state of
 * its own, so everything remembered between requests lives in the roster or behind the callbacks.
 */
#include "lib/push/PushReceiver.h"

#include <algorithm>
#include <exception>

#include "lib/push/OptionBlock.h"
#include "lib/push/PushEndpoint.h"
#include "lib/push/TerminalText.h"

namespace push {

namespace {

using pushserver::HttpAnswer;
using pushserver::HttpExchange;

const HttpAnswer kOk{200, "OK"};

// An absent parameter and an empty one both give "", so callers test only for empty.
std::string parameter(const HttpExchange& request, const char* name) {
  const auto found = request.query.find(name);
  return found == request.query.end() ? std::string() : found->second;
}

// Changes ASCII letters only, whatever the locale; other bytes pass unchanged.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// Counts the lines that hold more than spaces, tabs and '\r': "a\r\n\r\nb" gives 2. The last line
// needs no '\n'.
std::size_t line_count(const std::string& body) {
  std::size_t lines = 0;
  std::size_t begin = 0;
  while (begin < body.size()) {
    std::size_t end = body.find('\n', begin);
    if (end == std::string::npos) end = body.size();
    // In a blank line the search stops at the '\n' itself or runs to npos, and neither is below
    // `end`.
    if (body.find_first_not_of(" \t\r", begin) < end) ++lines;
    begin = end + 1;
  }
  return lines;
}

// "ID=7&Return=0&CMD=DATA" -> the value of `key`.
std::string result_field(const std::string& line, const std::string& key) {
  std::size_t begin = 0;
  while (begin <= line.size()) {
    std::size_t end = line.find('&', begin);
    if (end == std::string::npos) end = line.size();
    const std::string pair = line.substr(begin, end - begin);
    // The key must start the pair, so looking for "ID" does not match "XID=7". In the example
    // above, "Return" fails on "ID=7", matches "Return=0" and gives "0".
    if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
    begin = end + 1;
  }
  return {};
}

// A serial the roster did not list carries the default standing, waiting, and so gets the second
// text.
HttpAnswer refusal(const std::string& serial, TerminalStanding standing) {
  if (standing == TerminalStanding::refused) return {403, "terminal " + serial + " is refused on this client"};
  return {403, "terminal " + serial + " waits to be accepted on this client"};
}

}  // namespace

// An accepted text has no spaces, line breaks or separators, which matters because the serial goes
// unescaped into log lines, answers and the keys of the stored cursors.
bool is_serial(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

// Keeps a reference to the roster, which must outlive the receiver.
PushReceiver::PushReceiver(PushRoster& roster, ReceiverServices services)
    : roster_(roster), services_(std::move(services)) {}

void PushReceiver::log(const std::string& line) const {
  if (services_.log) services_.log(line);
}

// Qt gives the offset in seconds: 19800 becomes 330 minutes. It is asked anew each time, so a
// clock change during the run is followed.
int PushReceiver::utc_offset_minutes() const { return services_.now().offsetFromUtc() / 60; }

// Paths outside the protocol and unusable serials return before the roster is touched, so they
// neither create an entry nor count as a contact.
HttpAnswer PushReceiver::answer(const HttpExchange& request) {
  const PushEndpoint endpoint = endpoint_of(request.path);
  if (endpoint == PushEndpoint::outside) return {404, "not found"};
  const std::string serial = parameter(request, "SN");
  if (!is_serial(serial)) {
    // The text failed the check and may be of any length, so it is cut to 40 characters and passed
    // through terminal_text before it is logged.
    log("push: a request from " + request.peer + " without a usable serial (" + terminal_text(serial.substr(0, 40)) +
        ") refused");
    return {400, "a terminal serial (SN) is required"};
  }
  const QDateTime now = services_.now();
  // Must come before the handlers: the roster's note functions change only entries that exist, and
  // this call is what creates one for a new serial.
  const Contact contact = roster_.contact(serial, request.peer, now);
  if (contact.new_terminal) {
    log("push: terminal " + serial + " at " + request.peer + " made contact; it waits for the operator");
  } else if (!contact.listed) {
    log("push: terminal " + serial + " at " + request.peer + " ignored: too many terminals wait to be accepted");
  }
  // Queued before the switch, so that when the returning request is itself a poll, its answer can
  // already carry the first query.
  if (contact.back_after) ask_for_missed_days(serial, *contact.back_after);
  if (contact.listed && contact.standing == TerminalStanding::accepted) save_contact(serial, now);

  // Endpoints that set nothing below answer with this plain OK.
  HttpAnswer answer = kOk;
  switch (endpoint) {
    case PushEndpoint::cdata: answer = answer_cdata(request, serial, contact); break;
    case PushEndpoint::getrequest: answer = answer_poll(request, serial, contact); break;
    case PushEndpoint::devicecmd: answer = answer_results(request, serial); break;
    case PushEndpoint::registry: answer = {200, registry_reply(serial)}; break;
    case PushEndpoint::push:
      answer = {200, newer_options_reply({serial, roster_.attendance_stamp(serial), utc_offset_minutes()})};
      break;
    case PushEndpoint::rtdata:
      answer = parameter(request, "type") == "time"
                   ? HttpAnswer{200, time_reply(now.toSecsSinceEpoch(), utc_offset_minutes())}
                   : kOk;
      break;
    case PushEndpoint::exchange:
      log("push: terminal " + serial + " asked for encrypted transfer; this client receives in plain text");
      break;
    case PushEndpoint::ping:
    case PushEndpoint::other:
    case PushEndpoint::outside: break;
  }
  // Comes after the handler, so a listener that takes a snapshot now sees what this request
  // changed. An unlisted serial changed nothing that is shown.
  if (services_.changed && contact.listed) services_.changed();
  return answer;
}

// Anything but a POST is treated as a handshake or a query; a POST is sorted by its table name, in
// any letter case.
HttpAnswer PushReceiver::answer_cdata(const HttpExchange& request, const std::string& serial, const Contact& contact) {
  const std::string table = lower(parameter(request, "table"));
  if (request.method != "POST") {
    if (parameter(request, "options") != "all") return kOk;  // remote attendance, time: nothing to serve
    roster_.note_handshake(serial, parameter(request, "pushver"));
    const bool accepted = contact.listed && contact.standing == TerminalStanding::accepted;
    // Only an accepted terminal is told its stamp. One that was accepted and later refused may
    // still have a stamp in the roster, but gets "" here.
    return {200, handshake_reply({serial, accepted ? roster_.attendance_stamp(serial) : "", utc_offset_minutes()})};
  }
  if (table == "attlog") return answer_upload(request, serial, contact, false);
  if (table == "rtlog") return answer_upload(request, serial, contact, true);
  // Operation log, photos, options and the rest: taken and dropped.
  if (table == "operlog") return {200, "OK: " + std::to_string(line_count(request.body))};
  return kOk;
}

// The order is standing, parse, store, count, save the stamp, answer. `realtime` chooses the
// parser and nothing else.
HttpAnswer PushReceiver::answer_upload(const HttpExchange& request, const std::string& serial, const Contact& contact,
                                       bool realtime) {
  if (!contact.listed || contact.standing != TerminalStanding::accepted) {
    roster_.note_refused_upload(serial);
    log("push: an upload of terminal " + serial + " at " + request.peer +
        " refused: the terminal is not accepted; it keeps its records");
    return refusal(serial, contact.standing);
  }
  const AttendanceBody body = realtime ? parse_realtime_lines(request.body) : parse_attendance_lines(request.body);
  std::size_t added = 0;
  // A batch without a usable line skips the store but still has its malformed lines and stamp
  // noted, and is answered "OK: 0".
  if (!body.punches.empty()) {
    try {
      added = services_.store(serial, body.punches);
    } catch (const std::exception& error) {
      log("push: " + std::to_string(body.punches.size()) + " punches of terminal " + serial +
          " not stored, the terminal sends them again: " + error.what());
      // Returns before note_upload, so a batch that failed to store leaves the counts and the
      // stamp as they were.
      return {503, "not stored, send again"};
    }
  }
  if (body.malformed > 0)
    log("push: terminal " + serial + ": " + std::to_string(body.malformed) + " malformed lines skipped, first: \"" +
        body.first_malformed + "\"");
  const std::string stamp = parameter(request, "Stamp");
  // note_upload stands first in the condition because it must run for each stored batch; the other
  // tests decide only whether the stamp is written out.
  if (roster_.note_upload(serial, static_cast<std::int64_t>(body.punches.size()), static_cast<std::int64_t>(added),
                          static_cast<std::int64_t>(body.malformed), stamp) &&
      !stamp.empty() && services_.save) {
    // The punches are stored by now, so a failure here is logged and the answer stays OK. The
    // roster keeps the new stamp in memory.
    try {
      services_.save([&](PushSettings& settings) { settings.cursors[serial].attendance_stamp = stamp; });
    } catch (const std::exception& error) {
      log("push: the stamp of terminal " + serial + " was not saved: " + error.what());
    }
  }
  if (services_.stored) services_.stored(added);
  // Counts the well-formed punches, not the new ones, so repeats are acknowledged too: 5 lines
  // with 1 malformed and 2 already held give "OK: 4".
  return {200, "OK: " + std::to_string(body.punches.size())};
}

// The INFO text is noted for waiting and refused terminals as well; commands go to accepted ones
// only.
HttpAnswer PushReceiver::answer_poll(const HttpExchange& request, const std::string& serial, const Contact& contact) {
  if (const std::string info = parameter(request, "INFO"); !info.empty())
    roster_.note_info(serial, terminal_text(info));
  if (!contact.listed || contact.standing != TerminalStanding::accepted) return kOk;
  // Taking the command moves it from waiting to sent. The roster tests the standing again under
  // its lock, as the operator may have changed it since the contact.
  if (const std::optional<std::string> command = roster_.next_command(serial)) {
    log("push: terminal " + serial + " sent the command " + *command);
    return {200, *command};
  }
  return kOk;
}

// Reads one result per line. Lines without an ID or with an unknown one are skipped, and the
// answer is OK regardless.
HttpAnswer PushReceiver::answer_results(const HttpExchange& request, const std::string& serial) {
  std::size_t begin = 0;
  const std::string& body = request.body;
  while (begin < body.size()) {
    std::size_t end = body.find('\n', begin);
    if (end == std::string::npos) end = body.size();
    std::string line = body.substr(begin, end - begin);
    // Advanced before the `continue`s below, so a skipped line cannot hold the loop in place.
    begin = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string id = result_field(line, "ID");
    if (id.empty()) continue;
    // The roster forgets the id as it returns the command, so a result reported twice is logged
    // once.
    const std::string command = roster_.command_result(serial, id);
    if (command.empty()) continue;
    log("push: terminal " + serial + " answered command " + id + " (" + command + ") with " +
        terminal_text(result_field(line, "Return").substr(0, 12)));
  }
  return kOk;
}

// Asks from the day of the last contact through today, both included: silent since Friday evening
// and back on Monday morning gives four days. If `since` cannot be read, only today is asked for.
void PushReceiver::ask_for_missed_days(const std::string& serial, const std::string& since) {
  const QDateTime before = client_time_of(since);
  const std::vector<std::string> days = roster_.queue_missed_days(serial,
                                                                  before.isValid() ? before.date()
                                                                                   : services_.now().date(),
                                                                  services_.now().date());
  // Empty when, for instance, each of the days is already waiting or sent from an earlier absence.
  if (days.empty()) return;
  log("push: terminal " + serial + " was silent since " + since + "; it is asked again for " +
      std::to_string(days.size()) + " days from " + days.front());
}

void PushReceiver::save_contact(const std::string& serial, const QDateTime& now) {
  if (!services_.save || !roster_.contact_worth_saving(serial, now)) return;
  // Marked before the write, so a failing save is tried again after the usual interval and not on
  // every request.
  roster_.contact_saved(serial, now);
  const std::string text = client_time_text(now);
  try {
    services_.save([&](PushSettings& settings) { settings.cursors[serial].last_contact = text; });
  } catch (const std::exception& error) {
    log("push: the last contact of terminal " + serial + " was not saved: " + error.what());
  }
}

}  // namespace push
