#pragma once
// The receiver's protocol logic: decides the answer to each request a terminal makes and stores
// what an accepted terminal uploads. No sockets here: the listener hands each request over as an
// HttpExchange. Safe to call from several threads at once; each call is quick (the upload to the
// service runs elsewhere, told through `stored`).
//
// Only the serials the operator accepted have their punches stored. A terminal not accepted gets
// its handshake and polls answered, but its uploads refused (403), so that it keeps its records
// and sends them once it is accepted. An upload is answered "OK: n" only after its punches are
// in the journal; when storing fails the answer is 503 and the terminal sends the batch again.
// Malformed lines are skipped and counted, and the rest of the batch is stored.
#include <QDateTime>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "lib/push/AttendanceLines.h"
#include "lib/push/PushRoster.h"
#include "lib/push/PushSettings.h"
#include "platform/pushserver/HttpExchange.h"

namespace push {

struct ReceiverServices {
  // Stores the punches of an accepted terminal (its serial); returns how many were new. Throws
  // (any std::exception) when they could not be stored; then none of them count as stored.
  std::function<std::size_t(const std::string& serial, const std::vector<PushedPunch>& punches)> store;
  // After a batch was stored with `added` new punches (0 included).
  std::function<void(std::size_t added)> stored;
  // A read-modify-write of the receiver's stored members (cursors, standings).
  std::function<void(const std::function<void(PushSettings&)>& change)> save;
  // Something shown of the terminals changed (a contact, an upload, a new terminal).
  std::function<void()> changed;
  std::function<QDateTime()> now;
  // One line per event worth keeping (never a body); empty: no log.
  std::function<void(const std::string&)> log;
};

class PushReceiver {
 public:
  PushReceiver(PushRoster& roster, ReceiverServices services);

  pushserver::HttpAnswer answer(const pushserver::HttpExchange& request);

 private:
  pushserver::HttpAnswer answer_cdata(const pushserver::HttpExchange& request, const std::string& serial,
                                      const Contact& contact);
  pushserver::HttpAnswer answer_upload(const pushserver::HttpExchange& request, const std::string& serial,
                                       const Contact& contact, bool realtime);
  pushserver::HttpAnswer answer_poll(const pushserver::HttpExchange& request, const std::string& serial,
                                     const Contact& contact);
  pushserver::HttpAnswer answer_results(const pushserver::HttpExchange& request, const std::string& serial);
  void ask_for_missed_days(const std::string& serial, const std::string& since);
  void save_contact(const std::string& serial, const QDateTime& now);
  void log(const std::string& line) const;
  int utc_offset_minutes() const;

  PushRoster& roster_;
  ReceiverServices services_;
};

// 1 to 32 letters, digits, '-' or '_'.
bool is_serial(const std::string& text);

}  // namespace push
