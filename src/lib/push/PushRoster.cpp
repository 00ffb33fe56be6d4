/*
 * Keeps one entry per serial in a map behind a single mutex. A contact creates or refreshes the
 * entry, loading and the operator's choice set its standing, and the note functions add what the
 * terminal sent. Queries for missed days move from `commands` to `sent` when polled and leave when
 * their result arrives. Nothing is written to storage here: the caller asks whether a contact is
 * worth saving and reports back that it took it on.
 */
#include "lib/push/PushRoster.h"

#include <algorithm>
#include <charconv>

namespace push {

namespace {

// Used for both writing and reading, so a stored last contact can be parsed again after a restart.
// Resolution is one second and no time zone is kept.
constexpr char kTimePattern[] = "yyyy-MM-dd HH:mm:ss";
constexpr qint64 kContactSaveEveryS = 60;

// Takes only a text that is digits from end to end. Empty text, a sign, trailing characters or a
// number too large for the type give nullopt.
std::optional<unsigned long long> stamp_number(const std::string& stamp) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
  if (error != std::errc() || end != stamp.data() + stamp.size() || stamp.empty()) return std::nullopt;
  return value;
}

// The stamp to keep: the numerically higher of two numbers, else the newer text.
bool replaces(const std::string& stamp, const std::string& held) {
  // An upload without a stamp leaves the held one alone, and an equal one is no change, so it
  // causes no save.
  if (stamp.empty() || stamp == held) return false;
  const auto incoming = stamp_number(stamp);
  const auto kept = stamp_number(held);
  // Compared as numbers because text order would put "10" below "9". With "10" held, a late batch
  // stamped "9" does not move the stamp back. If either side is not a number, as when none is held
  // yet, the incoming one wins.
  if (incoming && kept) return *incoming > *kept;
  return true;
}

}  // namespace

std::string client_time_text(const QDateTime& when) { return when.toString(kTimePattern).toStdString(); }

// Gives an invalid QDateTime when the text does not fit the pattern; callers must test isValid().
QDateTime client_time_of(const std::string& text) {
  return QDateTime::fromString(QString::fromStdString(text), kTimePattern);
}

// May be called again during a run. It replaces the standings but keeps the counters, queues and
// newer in-memory cursors of known terminals.
void PushRoster::load(const PushSettings& settings) {
  std::lock_guard lock(mutex_);
  // Reset first, so that a serial dropped from both lists falls back to waiting.
  for (auto& [serial, entry] : entries_) entry.shown.standing = TerminalStanding::waiting;
  const auto listed = [&](const std::string& serial, TerminalStanding standing) {
    Entry& entry = entries_[serial];
    entry.shown.serial = serial;
    entry.shown.standing = standing;
  };
  for (const std::string& serial : settings.refused) listed(serial, TerminalStanding::refused);
  // Runs after the refused ones, so a serial found in both lists ends as accepted.
  for (const std::string& serial : settings.accepted) {
    listed(serial, TerminalStanding::accepted);
    const auto cursor = settings.cursors.find(serial);
    if (cursor == settings.cursors.end()) continue;
    Entry& entry = entries_[serial];
    // The stored stamp only fills a gap; one received in this run is kept.
    if (entry.shown.attendance_stamp.empty()) entry.shown.attendance_stamp = cursor->second.attendance_stamp;
    if (!entry.last_contact_at.isValid() && !cursor->second.last_contact.empty()) {
      entry.shown.last_contact = cursor->second.last_contact;
      entry.last_contact_at = client_time_of(cursor->second.last_contact);
      // The loaded time is by definition the saved one, so the next save is measured from it.
      entry.contact_saved_at = entry.last_contact_at;
    }
  }
}

// Takes no lock itself: the caller must hold mutex_, which is not recursive, and must not use the
// pointer after releasing it.
PushRoster::Entry* PushRoster::find(const std::string& serial) {
  const auto found = entries_.find(serial);
  return found == entries_.end() ? nullptr : &found->second;
}

const PushRoster::Entry* PushRoster::find(const std::string& serial) const {
  const auto found = entries_.find(serial);
  return found == entries_.end() ? nullptr : &found->second;
}

Contact PushRoster::contact(const std::string& serial, const std::string& address, const QDateTime& now) {
  std::lock_guard lock(mutex_);
  Contact contact;
  Entry* entry = find(serial);
  if (!entry) {
    const auto waiting = std::count_if(entries_.begin(), entries_.end(), [](const auto& item) {
      return item.second.shown.standing == TerminalStanding::waiting;
    });
    // Only waiting entries count towards the limit, and only an unknown serial is tested, so known
    // terminals are unaffected when it is reached. The returned contact has `listed` false.
    if (static_cast<std::size_t>(waiting) >= kMaxWaitingTerminals) return contact;
    entry = &entries_[serial];
    entry->shown.serial = serial;
    contact.new_terminal = true;
  }
  contact.listed = true;
  PushTerminal& shown = entry->shown;
  contact.standing = shown.standing;
  const std::string now_text = client_time_text(now);
  // Must be read before last_contact is overwritten below. The limit is 300 seconds and must be
  // exceeded: last heard at 10:00:00, a contact at 10:05:00 does not count as a return, one at
  // 10:05:01 does. A contact time loaded from storage counts too, so an absence across a restart
  // is noticed.
  if (shown.standing == TerminalStanding::accepted && entry->last_contact_at.isValid() &&
      entry->last_contact_at.secsTo(now) > kSilentAfterMinutes * 60)
    contact.back_after = shown.last_contact;
  if (shown.first_contact.empty()) shown.first_contact = now_text;
  // Stays set after later contacts from the same address; it describes the latest change, not the
  // latest contact.
  if (!shown.address.empty() && shown.address != address)
    shown.address_change = "came from " + shown.address + ", now from " + address;
  shown.address = address;
  shown.last_contact = now_text;
  entry->last_contact_at = now;
  return contact;
}

// Creates the entry if the serial has not been heard from, and is not held to the waiting limit.
void PushRoster::set_standing(const std::string& serial, TerminalStanding standing) {
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[serial];
  entry.shown.serial = serial;
  entry.shown.standing = standing;
}

std::optional<TerminalStanding> PushRoster::standing(const std::string& serial) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = find(serial);
  if (!entry) return std::nullopt;
  return entry->shown.standing;
}

std::string PushRoster::attendance_stamp(const std::string& serial) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = find(serial);
  return entry ? entry->shown.attendance_stamp : std::string();
}

void PushRoster::note_handshake(const std::string& serial, const std::string& push_version) {
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(serial)) entry->shown.push_version = push_version;
}

void PushRoster::note_info(const std::string& serial, const std::string& info) {
  std::lock_guard lock(mutex_);
  // Cut to 200 bytes, since the terminal decides how long the text is.
  if (Entry* entry = find(serial)) entry->shown.info = info.substr(0, 200);
}

// The counts are added even when the stamp is not replaced; the result speaks of the stamp alone.
bool PushRoster::note_upload(const std::string& serial, std::int64_t received, std::int64_t added,
                             std::int64_t malformed, const std::string& stamp) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(serial);
  if (!entry) return false;
  entry->shown.records_received += received;
  entry->shown.records_new += added;
  entry->shown.malformed_lines += malformed;
  if (!replaces(stamp, entry->shown.attendance_stamp)) return false;
  entry->shown.attendance_stamp = stamp;
  return true;
}

void PushRoster::note_refused_upload(const std::string& serial) {
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(serial)) ++entry->shown.refused_uploads;
}

// Does not look at the standing; next_command does, so queries of a terminal no longer accepted
// stay in the queue.
std::vector<std::string> PushRoster::queue_missed_days(const std::string& serial, const QDate& from_date,
                                                       const QDate& to_date) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> queued;
  Entry* entry = find(serial);
  if (!entry || !from_date.isValid() || !to_date.isValid() || from_date > to_date) return queued;
  // Going back 30 days from to_date leaves 31 with both ends: up to the 31st of a month, the first
  // day is the 1st. A shorter absence starts at from_date.
  const QDate first = std::max(from_date, to_date.addDays(1 - kMaxQueriedDays));
  // The size test limits the waiting commands to 62; sent ones are not counted in it.
  for (QDate day = first; day <= to_date && entry->commands.size() < 2 * kMaxQueriedDays; day = day.addDays(1)) {
    const std::string date = day.toString("yyyy-MM-dd").toStdString();
    // Covers days waiting and days sent but unanswered, so a terminal that drops out repeatedly
    // does not pile up the same query.
    if (std::find(entry->queried_days.begin(), entry->queried_days.end(), date) != entry->queried_days.end()) continue;
    entry->queried_days.push_back(date);
    const std::string command = "DATA QUERY ATTLOG StartTime=" + date + " 00:00:00\tEndTime=" + date + " 23:59:59";
    // Ids come from one counter for all terminals, guarded by the same mutex, and start at 1 in
    // each run.
    entry->commands.emplace_back(std::to_string(next_command_id_++), command);
    queued.push_back(date);
  }
  entry->shown.queries_waiting = entry->commands.size() + entry->sent.size();
  return queued;
}

std::optional<std::string> PushRoster::next_command(const std::string& serial) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(serial);
  if (!entry || entry->commands.empty() || entry->shown.standing != TerminalStanding::accepted) return std::nullopt;
  // Copied out before pop_front destroys the element.
  auto [id, command] = entry->commands.front();
  entry->commands.pop_front();
  // queries_waiting needs no update: the command leaves one container and enters the other, so the
  // sum is the same.
  entry->sent[id] = command;
  return "C:" + id + ":" + command;
}

// The id is looked up among this terminal's sent commands only, so one terminal cannot settle
// another's query.
std::string PushRoster::command_result(const std::string& serial, const std::string& id) {
  std::lock_guard lock(mutex_);
  Entry* entry = find(serial);
  if (!entry) return {};
  const auto found = entry->sent.find(id);
  if (found == entry->sent.end()) return {};
  std::string command = found->second;
  entry->sent.erase(found);
  // Answered: a later absence may ask for the day again (its punches arrive as ordinary uploads,
  // and the journal keeps each once).
  const std::string prefix = "DATA QUERY ATTLOG StartTime=";
  // The 10 characters after the prefix are the "yyyy-MM-dd" that queue_missed_days put into
  // queried_days.
  if (command.rfind(prefix, 0) == 0) std::erase(entry->queried_days, command.substr(prefix.size(), 10));
  entry->shown.queries_waiting = entry->commands.size() + entry->sent.size();
  return command;
}

// Returns copies, so the caller can read them without the lock. The map's order makes them sorted
// by serial.
std::vector<PushTerminal> PushRoster::snapshot() const {
  std::lock_guard lock(mutex_);
  std::vector<PushTerminal> terminals;
  terminals.reserve(entries_.size());
  for (const auto& [serial, entry] : entries_) terminals.push_back(entry.shown);
  return terminals;
}

bool PushRoster::contact_worth_saving(const std::string& serial, const QDateTime& now) const {
  std::lock_guard lock(mutex_);
  const Entry* entry = find(serial);
  if (!entry || entry->shown.standing != TerminalStanding::accepted) return false;
  // A terminal whose contact was never saved qualifies at once; after that, 60 seconds must have
  // passed since the last save.
  return !entry->contact_saved_at.isValid() || entry->contact_saved_at.secsTo(now) >= kContactSaveEveryS;
}

void PushRoster::contact_saved(const std::string& serial, const QDateTime& now) {
  std::lock_guard lock(mutex_);
  if (Entry* entry = find(serial)) entry->contact_saved_at = now;
}

}  // namespace push
