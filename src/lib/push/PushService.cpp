/*
 * Wires the parts together and carries the operator's decisions. A request goes from the server to
 * the receiver, whose callbacks reach the journal, the upload thread and the stored settings.
 * Settings come in through `apply`, which refreshes the roster and then the listener, while
 * accepting and refusing write to storage first and to the roster second.
 */
#include "lib/push/PushService.h"

#include <algorithm>

#include "lib/core/StoredRecord.h"
#include "lib/journal/PunchJournal.h"

namespace push {

namespace {

// The journal is held by shared pointer, but `uploads` by reference, so it must outlive the
// receiver that gets these services.
ReceiverServices receiver_services(const PushServiceParts& parts, PushedUploads& uploads) {
  ReceiverServices services;
  const std::shared_ptr<journal::PunchJournal> journal = parts.journal;
  services.store = [journal](const std::string& serial, const std::vector<PushedPunch>& punches) {
    return store_pushed_punches(*journal, serial, punches);
  };
  services.stored = [&uploads](std::size_t added) {
    // A batch of nothing but repeats leaves nothing new to deliver, so the upload thread is not
    // told.
    if (added > 0) uploads.arrived();
  };
  services.save = [](const std::function<void(PushSettings&)>& change) {
    write_stored_record([&](StoredRecordWriter& writer, const StoredRecord& stored) {
      // The change is applied to the settings as stored now, not to an earlier copy, so members it
      // does not touch keep their stored values.
      PushSettings settings = stored.push_settings();
      change(settings);
      writer.set_push_settings(settings);
    });
  };
  services.changed = parts.changed;
  services.now = parts.now;
  services.log = parts.log;
  return services;
}

}  // namespace

std::size_t store_pushed_punches(journal::PunchJournal& journal, const std::string& serial,
                                 const std::vector<PushedPunch>& punches) {
  std::vector<journal::Punch> held;
  held.reserve(punches.size());
  for (const PushedPunch& punch : punches) {
    journal::Punch entry;
    entry.terminal = "push";
    entry.serial = serial;
    entry.user_id = punch.user_id;
    entry.time = punch.time;
    entry.state = punch.state;
    entry.verify = punch.verify;
    entry.raw = punch.raw;
    entry.source = "push";
    held.push_back(std::move(entry));
  }
  // The batch goes in as one call. An exception from it passes through to the receiver, which
  // answers 503.
  return journal.add(held);
}

// Members are built in the order the class declares them, and each uses earlier ones: the receiver
// needs the roster and the uploads, the server's handler needs the receiver. Reordering the
// declarations would break this.
PushService::PushService(PushServiceParts parts)
    : parts_(std::move(parts)),
      uploads_(parts_.upload),
      receiver_(roster_, receiver_services(parts_, uploads_)),
      server_([this](const pushserver::HttpExchange& request) { return receiver_.answer(request); }, parts_.log,
              parts_.limits) {}

// Stopped explicitly before any member is destroyed, since the handler uses the receiver and the
// roster.
PushService::~PushService() { server_.stop(); }

std::string PushService::apply(const PushSettings& settings) {
  std::lock_guard lock(apply_mutex_);
  // Before the port test, so changed standings take effect even when the listener stays as it is.
  roster_.load(settings);
  if (!settings.enabled) {
    if (server_.running() && parts_.log) parts_.log("push: the listener is turned off");
    server_.stop();
    applied_port_ = 0;
    return {};
  }
  // The same port leaves a running listener undisturbed.
  if (server_.running() && applied_port_ == settings.port) return {};
  const std::string why = server_.start(parts_.host, settings.port);
  applied_port_ = why.empty() ? settings.port : 0;
  if (parts_.log)
    parts_.log(why.empty() ? "push: listening on " + parts_.host + " port " + std::to_string(server_.port())
                           : "push: " + why);
  return why;
}

// If the write throws, the roster is not reached and the terminal keeps its old standing.
void PushService::choose(const std::string& serial, TerminalStanding standing) {
  write_stored_record([&](StoredRecordWriter& writer, const StoredRecord& stored) {
    PushSettings settings = stored.push_settings();
    // Erased from both lists before it is added to one, so a repeated or reversed choice leaves
    // the serial listed exactly once.
    std::erase(settings.accepted, serial);
    std::erase(settings.refused, serial);
    (standing == TerminalStanding::accepted ? settings.accepted : settings.refused).push_back(serial);
    writer.set_push_settings(settings);
  });
  roster_.set_standing(serial, standing);
  if (parts_.log)
    parts_.log("push: the operator " + std::string(standing == TerminalStanding::accepted ? "accepted" : "refused") +
               " terminal " + serial);
  if (parts_.changed) parts_.changed();
}

void PushService::accept(const std::string& serial) { choose(serial, TerminalStanding::accepted); }

void PushService::refuse(const std::string& serial) { choose(serial, TerminalStanding::refused); }

}  // namespace push
