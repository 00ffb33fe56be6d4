#include "lib/core/PushCycle.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "lib/core/AddressListCheck.h"
#include "lib/core/Clock.h"
#include "lib/core/StoredRecord.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"
#include "platform/zk/ZkReasons.h"
#include "screens/DashboardScreen/PushData/Threds/JournalRecords.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

using jsontext::Json;

PushServices PushServices::with_defaults(std::shared_ptr<TerminalSessions> sessions) {
  if (!sessions) sessions = std::make_shared<TerminalSessions>();
  PushServices services;
  services.sweep = [](const std::vector<std::string>& pieces) { return ping_ip(pieces); };
  services.look_up = system_host_lookup();
  services.terminals = [sessions](const Json& user_data) {
    return ZkLib(StoredRecord(user_data).comm_key(), sessions);
  };
  services.now = [] { return now_local(); };
  return services;
}

std::shared_ptr<journal::PunchJournal> open_punch_journal(std::string& notice) {
  notice.clear();
  try {
    return journal::PunchJournal::open(journal::PunchJournal::default_path(), &notice);
  } catch (const journal::JournalError& error) {
    notice = std::string("The punch journal cannot be opened (") + error.what() +
             "): no terminal is read until it can be; the terminals keep their punches";
    return nullptr;
  }
}

namespace {

std::string count_text(std::size_t n, const char* one, const char* many) {
  return zk::reason::with_thousands(n) + " " + (n == 1 ? one : many);
}

void tell(const std::function<void(const std::string&)>& log, const std::string& line) {
  if (log) log(line);
}

// The cycle's texts for the reads that outlive it: once the cycle has ended, a read still running
// no longer writes to the push page, whose view belongs to the cycle.
class ProgressRelay {
 public:
  explicit ProgressRelay(PushView& view) : view_(&view) {}
  void show(const std::string& text) {
    std::lock_guard lock(mutex_);
    if (view_) view_->show_detail(text);
  }
  void end() {
    std::lock_guard lock(mutex_);
    view_ = nullptr;
  }

 private:
  std::mutex mutex_;
  PushView* view_;
};

// After a reset every terminal is read whole; otherwise a terminal with a mark gives what follows
// it, and one without (new to the list, or never read) is read whole too: the journal keeps
// repeats out, and the service takes repeats.
std::optional<CommonWatermark> reading_rule(const StoredRecord& stored) {
  if (stored.reset_requested()) return CommonWatermark{true, {}};
  const std::optional<zk::Timestamp> last_date = parse_timestamp(stored.required_text({"config", "last_date"}));
  if (!last_date) return std::nullopt;
  return CommonWatermark{false, punch_time(*last_date)};
}

struct ReadContext {
  ZkLib terminals;
  StoredMarks marks;
  CommonWatermark common;
  std::shared_ptr<journal::PunchJournal> journal;
  std::shared_ptr<ProgressRelay> progress;
  std::function<void(const std::string&)> log;
  // What the reads may hold in memory at once; owned by the cycles' TerminalReads, which the
  // round's threads keep alive.
  LogReadBudget* memory = nullptr;
  // One terminal's punches are written at a time, each turned into a journal row as it is written.
  std::shared_ptr<std::mutex> journal_gate = std::make_shared<std::mutex>();
};

// Step: one terminal, on a thread of the read round. Its punches are journaled in one
// transaction before its mark moves; a journal that cannot take them fails the read, and the mark
// stays, so the next read gives them again.
TerminalRead read_into_journal(const ReadContext& context, const std::string& address) {
  TerminalRead read;
  read.address = address;
  const auto found = context.marks.find(address);
  const StoredMark* mark = found == context.marks.end() ? nullptr : &found->second;
  const CommonWatermark whole{true, {}};
  const auto keep = [&](const std::string& serial, const PunchBatch& kept) -> std::size_t {
    try {
      const std::lock_guard gate(*context.journal_gate);
      return context.journal->add_each(
          [&](const journal::PunchJournal::PunchSink& sink) { for_each_journal_punch(address, serial, kept, sink); });
    } catch (const journal::JournalError& error) {
      throw std::runtime_error(std::string("the punch journal could not take its punches: ") + error.what());
    }
  };
  const auto progress = [relay = context.progress](const std::string& at, std::size_t done, std::size_t total) {
    if (total == zk::kPreparingLog) return relay->show("Reading " + at + ": " + zk::reason::kPreparingLog);
    relay->show("Reading " + at + ": " + zk::reason::with_thousands(done) + " of " + zk::reason::with_thousands(total) +
                " records");
  };
  // A large log waits, its connection closed, until the logs being read leave it room.
  std::optional<LogReadBudget::Share> share;
  const auto admit = [&](std::size_t records) {
    if (!share && context.memory) share = context.memory->try_take(records);
    return share.has_value() || !context.memory;
  };
  read.harvest = harvest_terminal(context.terminals, address, mark, mark ? context.common : whole, progress, keep,
                                  admit);
  if (read.harvest.waits_for_records) {
    context.progress->show("Reading " + address + ": " + read.harvest.reason);
    share = context.memory->take(*read.harvest.waits_for_records);
    read.harvest = harvest_terminal(context.terminals, address, mark, mark ? context.common : whole, progress, keep,
                                    admit);
  }
  share.reset();
  if (!read.harvest.read) {
    tell(context.log, "Terminal " + address + " not read: " + read.harvest.reason);
    return read;
  }
  try {
    write_stored_record(
        [&](StoredRecordWriter& record, const StoredRecord&) { record.set_mark(address, read.harvest.mark); });
  } catch (const std::exception& error) {
    // The punches are journaled; the old mark only makes the next read give them again.
    tell(context.log, "Terminal " + address + ": its mark could not be stored: " + error.what());
  }
  if (read.harvest.log_read) {
    tell(context.log, "Terminal " + address +
                          " read: " + count_text(read.harvest.kept_new, "new punch", "new punches") + " journaled");
  }
  return read;
}

struct ReadsOutcome {
  std::vector<TerminalState> terminals;  // of the listed addresses, in list order
  std::vector<UnreadTerminal> unread;
  int terminals_read = 0;
  std::int64_t punches_new = 0;
  bool failed_while_reading = false;  // a terminal connected, and its read broke off
};

TerminalState state_of(const std::string& address, const ReadRound::Entry& entry) {
  if (!entry.busy_before && entry.ended) return terminal_state(address, entry.ended->harvest);
  TerminalState state;
  state.address = address;
  state.reason = entry.busy_before ? "still being read since an earlier push; its punches go with a later upload"
                                   : "still being read; its punches go with the next upload";
  return state;
}

// Step: read every listed terminal, into the journal, until all reads have ended or the upload
// time has come.
ReadsOutcome read_terminals(const std::vector<std::string>& listed, const ReadContext& context, TerminalReads& reads,
                            std::chrono::steady_clock::time_point upload_time) {
  const auto round = reads.start(
      listed, [context](const std::string& address) { return read_into_journal(context, address); }, kMaxParallelReads);
  const std::vector<ReadRound::Entry> entries = round->wait_until(upload_time);
  ReadsOutcome outcome;
  for (const std::string& address : listed) {
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const ReadRound::Entry& e) { return e.address == address; });
    TerminalState state = state_of(address, *entry);
    if (state.read) {
      ++outcome.terminals_read;
      outcome.punches_new += static_cast<std::int64_t>(entry->ended->harvest.kept_new);
    } else {
      outcome.unread.push_back(UnreadTerminal{address, state.reason});
      if (entry->ended && entry->ended->harvest.connected) outcome.failed_while_reading = true;
    }
    outcome.terminals.push_back(std::move(state));
  }
  return outcome;
}

// Step: after the service took everything. Each terminal's mark moved with its read; the common
// watermark, for terminals with an earlier time mark, and the reset move only when every terminal
// of the list was read.
void move_watermark(const QDateTime& cycle_start, bool clear_reset) {
  // A punch made while the cycle ran, or in the second it started, is later than this.
  const std::string watermark = watermark_text(cycle_start.addSecs(-1)).toStdString();
  write_stored_record([&](StoredRecordWriter& record, const StoredRecord&) {
    record.set_watermark(watermark);
    // A reset asked for while this cycle ran was not served by it, so it stays.
    if (clear_reset) record.set_reset(false);
  });
}

// "127.0.0.3 (no reply to ping), 127.0.0.4 (port 4370 closed)".
std::string not_read_list(const std::vector<TerminalState>& terminals) {
  std::string list;
  for (const TerminalState& terminal : terminals) {
    if (terminal.read) continue;
    if (!list.empty()) list += ", ";
    list += terminal.address + " (" + (terminal.reason.empty() ? "not read" : terminal.reason) + ")";
  }
  return list;
}

// A listed terminal that gave no echo, as the cycle saw it.
TerminalState silent_terminal(const std::string& address) {
  TerminalState state;
  state.address = address;
  state.reason = "no reply to ping";
  return state;
}

// Every non-empty piece of the list: what the reads learnt, or that it gave no echo.
std::vector<TerminalState> listed_states(const std::vector<std::string>& pieces, const std::vector<std::string>& pinged,
                                         const std::vector<TerminalState>& reached) {
  std::vector<TerminalState> states;
  for (const std::string& piece : pieces) {
    if (piece.empty()) continue;
    const auto found = std::find_if(reached.begin(), reached.end(),
                                    [&](const TerminalState& state) { return state.address == piece; });
    if (found != reached.end()) states.push_back(*found);
    else if (std::find(pinged.begin(), pinged.end(), piece) == pinged.end()) states.push_back(silent_terminal(piece));
  }
  return states;
}

// Step: the history entry and the pruning of what was delivered long ago. Neither may change what
// the cycle did, so their failures are logged only.
void keep_history(journal::PunchJournal& journal, const journal::CycleEntry& entry, int keep_days, const QDateTime& now,
                  const std::function<void(const std::string&)>& log) {
  try {
    journal.record_cycle(entry);
    const std::size_t pruned = journal.prune_delivered(keep_days, now);
    if (pruned > 0) tell(log, count_text(pruned, "delivered punch", "delivered punches") + " pruned");
  } catch (const journal::JournalError& error) {
    tell(log, std::string("The push history could not be written: ") + error.what());
  }
}

std::string with_status(const RemoteResult& reply) {
  if (reply.http_status == 0 || (reply.http_status >= 200 && reply.http_status <= 299)) return reply.title;
  return reply.title + " (HTTP " + std::to_string(reply.http_status) + ")";
}

}  // namespace

CycleVerdict judge_cycle(const CycleReads& reads, const JournalUploadResult& upload, const std::string& server) {
  const int terminals_read = reads.terminals_read;
  CycleVerdict verdict;
  const std::string batches = upload.batches_accepted > 0
                                  ? "; " + count_text(upload.batches_accepted, "batch", "batches") + " (" +
                                        zk::reason::with_thousands(upload.day_records_accepted) +
                                        " day records) were accepted before it"
                                  : std::string();
  switch (upload.outcome) {
    case JournalUploadOutcome::nothing_to_send:
    case JournalUploadOutcome::accepted:
      verdict.taken = true;
      if (terminals_read == 0) {
        // Nothing was read; what earlier reads held may still have gone up.
        verdict.outcome = PushOutcome::NoDevice;
        verdict.status = kNoDeviceConnected;
        if (upload.batches_accepted > 0) {
          verdict.detail = zk::reason::with_thousands(upload.day_records_accepted) +
                           " day records read earlier were uploaded";
        } else if (reads.failed_while_reading) {
          // Terminals answered and connected, but every read broke off.
          verdict.outcome = PushOutcome::WorkerFailed;
          verdict.status = kWorkerFailed;
          verdict.detail = "No terminal could be read: nothing was sent; the punches go with the next push";
        } else if (!reads.any_answered && reads.any_listed) {
          verdict.detail = "No listed terminal answered the ping";
        }
      } else if (upload.outcome == JournalUploadOutcome::nothing_to_send) {
        verdict.outcome = PushOutcome::NothingNew;
        verdict.status = kUpToDate;
      } else if (upload.last_reply.reply_type == "noUpdate") {
        verdict.outcome = PushOutcome::UploadRefused;
        verdict.status = upload.last_reply.title;
        verdict.detail = "The service answered \"" + upload.last_reply.title + "\"";
      } else {
        verdict.outcome = PushOutcome::Uploaded;
        verdict.status = kDataUploaded;
      }
      return verdict;
    case JournalUploadOutcome::refused:
    case JournalUploadOutcome::lost:
      verdict.outcome = upload.outcome == JournalUploadOutcome::refused ? PushOutcome::UploadRefused
                                                                        : PushOutcome::UploadLost;
      verdict.status = with_status(upload.last_reply);
      verdict.detail = "Upload to " + server + " failed: " + upload.failure + batches +
                       "; the punches go with the next push";
      return verdict;
    case JournalUploadOutcome::journal_failed:
      verdict.outcome = PushOutcome::WorkerFailed;
      verdict.status = kWorkerFailed;
      verdict.detail = "Upload stopped: " + upload.failure + batches + "; nothing is lost";
      return verdict;
  }
  return verdict;
}

PushCycleResult run_push_cycle(PushView& view, const Json& user_data, const PushServices& services) {
  const QDateTime started = services.now();
  const auto upload_time = std::chrono::steady_clock::now() + services.upload_after;
  const StoredRecord stored(user_data);
  // A list past its bounds (stored before they were checked) is not swept: what the journal holds
  // still goes up.
  const std::string list_refused = address_list_refusal(stored.address_list());
  const auto pieces = list_refused.empty() ? split_ips(stored.address_list()) : std::vector<std::string>{};
  PushCycleResult result;
  // Empty pieces (a stray "=") name no terminal; every other piece is a terminal to be read.
  result.terminals_listed = static_cast<int>(
      std::count_if(pieces.begin(), pieces.end(), [](const std::string& p) { return !p.empty(); }));
  view.show_detail("Checking " +
                   count_text(static_cast<std::size_t>(result.terminals_listed), "terminal", "terminals") +
                   " with ping");
  // Each host name once for the whole cycle: the sweep and the reads use what was found.
  const std::vector<std::string> names = host_names_of(pieces);
  const HostAddresses hosts = services.look_up && !names.empty() ? services.look_up(names) : HostAddresses{};
  const auto pinged = sweep_listed(pieces, hosts, services.sweep);
  // The echo is a hint, not a gate: every listed terminal is tried, the sweep's answer goes along.
  std::vector<std::string> listed;
  std::copy_if(pieces.begin(), pieces.end(), std::back_inserter(listed), [](const auto& p) { return !p.empty(); });

  CycleVerdict verdict;
  ReadsOutcome reads;
  JournalUploadResult upload;
  std::optional<CommonWatermark> common;
  std::string unreadable;
  try {
    common = reading_rule(stored);
    StoredRecord(user_data).required({"ins"});
  } catch (const std::exception& error) {
    unreadable = error.what();
  }
  if (!services.journal) {
    verdict.outcome = PushOutcome::Stopped;
    verdict.status = kWorkerFailed;
    verdict.detail = "The punch journal is not open: no terminal was read, nothing is lost";
  } else if (!unreadable.empty() || !common) {
    verdict.outcome = PushOutcome::WorkerFailed;
    verdict.status = kWorkerFailed;
    if (const auto problem = stored.wrong_kind_members(); !problem.empty()) {
      verdict.detail = "The stored member " + problem.front() + " is not of its kind: fix the settings or press Reset";
    } else if (!common && unreadable.empty()) {
      verdict.detail = "The stored watermark '" + stored.watermark_or("") + "' is not a time: press Reset";
    } else {
      verdict.detail = "The stored record lacks what an upload needs (" + unreadable + "): nothing was read";
    }
  } else {
    auto relay = std::make_shared<ProgressRelay>(view);
    if (!listed.empty()) {
      view.show_detail("Reading " + count_text(listed.size(), "terminal", "terminals"));
      const auto tracker = services.reads ? services.reads : std::make_shared<TerminalReads>();
      const ReadContext context{services.terminals(user_data).with_echo_answers(pinged).with_looked_up_hosts(hosts),
                                stored.marks(),
                                *common,
                                services.journal,
                                relay,
                                services.log,
                                &tracker->memory()};
      reads = read_terminals(listed, context, *tracker, upload_time);
    }
    result.terminals_read = reads.terminals_read;
    const std::string server = stored.base_url();
    JournalUploadOptions options;
    options.reset = stored.reset_requested();
    options.log = services.log;
    options.now_text = [&services] { return watermark_text(services.now()).toStdString(); };
    options.destination = server;
    options.progress = [relay](const std::string& text) { relay->show(text); };
    upload = upload_journal(*services.journal, user_data, services.upload, options);
    relay->end();
    verdict = judge_cycle(CycleReads{reads.terminals_read, !pinged.empty(), result.terminals_listed > 0,
                                     reads.failed_while_reading},
                          upload, server);
  }
  result.outcome = verdict.outcome;
  result.status = verdict.status;
  result.day_records = static_cast<std::size_t>(upload.day_records_sent);
  result.unread = reads.unread;
  result.terminals = listed_states(pieces, pinged, reads.terminals);

  // A success stands alone only when no listed terminal is missing from it.
  std::string detail = verdict.detail;
  if (!list_refused.empty()) {
    detail = list_refused + ": no terminal is read until the list is shortened on the IPS tab" +
             (detail.empty() ? "" : "; " + detail);
  }
  const std::string missing = not_read_list(result.terminals);
  if (!missing.empty() && (result.outcome == PushOutcome::Uploaded || result.outcome == PushOutcome::NothingNew)) {
    result.status += ". NOT READ: " + missing;
  } else if (!missing.empty() && detail.empty()) {
    detail = "Not read: " + missing;
  }
  view.show_status(result.status);
  view.show_detail(detail);

  const bool all_read = result.terminals_read > 0 && result.terminals_read >= result.terminals_listed;
  if (verdict.taken && all_read) {
    try {
      move_watermark(started, stored.reset_requested());
    } catch (const std::exception& error) {
      tell(services.log, std::string("The watermark could not be stored: ") + error.what());
    }
  }
  result.finished = services.now();
  if (verdict.taken && (result.terminals_read > 0 || upload.batches_accepted > 0)) result.accepted_at = result.finished;
  tell(services.log, "Push cycle: " + result.status + (detail.empty() ? "" : " - " + detail));
  if (services.journal) {
    journal::CycleEntry entry;
    entry.started_at = watermark_text(started).toStdString();
    entry.ended_at = watermark_text(result.finished).toStdString();
    entry.terminals_listed = result.terminals_listed;
    entry.terminals_read = result.terminals_read;
    entry.punches_new = reads.punches_new;
    entry.day_records_sent = upload.day_records_accepted;
    entry.outcome = result.status;
    entry.reason = detail;
    keep_history(*services.journal, entry, stored.keep_days(), result.finished, services.log);
  }
  view.show_last_push(result.finished);
  return result;
}
