/*
 * Keeps the receiver for pushed punches in step with the stored switch and port, and joins it to
 * the punch journal and its upload. Control enters at apply_stored_settings, which makes the
 * service through ensure_service when it is first needed and then hands it the settings. Work
 * comes back through callbacks given to the service: one uploads the journal in the push cycle's
 * turn, another posts terminalsChanged to this object's thread. The other methods forward to the
 * service, and give a fallback answer while there is none.
 */
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"

#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <mutex>

#include "lib/core/ClientTurns.h"
#include "lib/core/Clock.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"
#include "lib/push/TerminalWords.h"
#include "screens/DashboardScreen/PushTerminals/PushedJournalUpload.h"

namespace {

// A journal already held is returned as it is and `failure` stays untouched. Otherwise the default
// one is opened, and an exception becomes null with its text in `failure`.
std::shared_ptr<journal::PunchJournal> journal_or_open(std::shared_ptr<journal::PunchJournal> journal,
                                                       QString& failure) {
  if (journal) return journal;
  try {
    std::string notice;
    return journal::PunchJournal::open(journal::PunchJournal::default_path(), &notice);
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
    return nullptr;
  }
}

// Uploads what the journal holds undelivered, in the push cycle's turn (never beside a cycle), on
// the pushed uploads' own thread. Not signed in: the punches wait in the journal.
void upload_pushed(journal::PunchJournal& journal, ClientTurns& turns,
                   const std::function<void(const std::string&)>& log, const std::function<bool()>& stopping) {
  // The lock is taken in waits of half a second instead of one endless wait, so that a service
  // being stopped during a long push cycle is noticed between two tries.
  std::unique_lock turn(turns.push_cycle(), std::defer_lock);
  while (!turn.try_lock_for(std::chrono::milliseconds(500)))
    if (stopping()) return;
  jsontext::Json record;
  try {
    // Read after the turn is held, so that the sign-in checked below is the one stored now and not
    // the one from before the wait.
    record = read_user_data();
  } catch (const std::exception& error) {
    if (log) log(std::string("push: pushed punches wait in the journal: ") + error.what());
    return;
  }
  if (!StoredRecord(record).signed_in()) return;
  upload_journal_now(journal, record, log);
}

}  // namespace

PushReceiverHost::PushReceiverHost(std::shared_ptr<journal::PunchJournal> journal, std::shared_ptr<ClientTurns> turns,
                                   std::string listen_host, std::function<void(const std::string&)> log,
                                   QObject* parent)
    : QObject(parent),
      journal_(std::move(journal)),
      turns_(std::move(turns)),
      listen_host_(std::move(listen_host)),
      log_(std::move(log)) {}

PushReceiverHost::~PushReceiverHost() = default;

void PushReceiverHost::stop() {
  if (!service_) return;
  // The service goes before the signal is emitted, so windows that refresh on it already find
  // listening() false and an empty list. The journal stays held for a later start.
  service_.reset();
  if (log_) log_("push: the listener is stopped");
  emit terminalsChanged();
}

// The journal is opened, and the service made, only once the receiver is turned on.
bool PushReceiverHost::ensure_service() {
  if (service_) return true;
  journal_ = journal_or_open(journal_, open_failure_);
  if (!journal_) return false;
  push::PushServiceParts parts;
  parts.journal = journal_;
  const std::shared_ptr<journal::PunchJournal> held = journal_;
  // The upload callback owns copies of the journal, the turns and the log instead of `this`,
  // because it runs on another thread and must not depend on the members of this object.
  const std::function<void(const std::string&)> log = log_;
  // On the pushed uploads' own thread (push::PushedUploads).
  parts.upload = [held, turns = turns_, log](const std::function<bool()>& stopping) {
    upload_pushed(*held, *turns, log, stopping);
  };
  parts.log = log_;
  const QPointer<PushReceiverHost> host = this;
  parts.changed = [host] {
    // Queued, so that the signal is emitted from the event loop of the host's thread whichever
    // thread reports the change; its slots touch widgets.
    QMetaObject::invokeMethod(
        host.data(),
        [host] {
          if (host) emit host->terminalsChanged();
        },
        Qt::QueuedConnection);
  };
  parts.now = [] { return now_local(); };
  parts.host = listen_host_;
  service_ = std::make_unique<push::PushService>(std::move(parts));
  return true;
}

QString PushReceiverHost::apply_stored_settings() {
  push::PushSettings settings;
  try {
    settings = StoredRecord(read_user_data()).push_settings();
  } catch (const std::exception& error) {
    listener_text_ = QString::fromUtf8(error.what());
    return listener_text_;
  }
  // Off with no service yet: nothing is made and no journal is opened. Once a service exists, a
  // switch turned off goes on to service_->apply, which has a listener to end.
  if (!settings.enabled && !service_) {
    listener_text_ = QStringLiteral("The push receiver is off");
    return {};
  }
  if (!ensure_service()) {
    listener_text_ =
        QStringLiteral("The push receiver is off: the punch journal cannot be opened (%1)").arg(open_failure_);
    return listener_text_;
  }
  const QString why = QString::fromStdString(service_->apply(settings));
  if (!why.isEmpty()) listener_text_ = QStringLiteral("The push receiver is off: %1").arg(why);
  else if (service_->listening())
    listener_text_ =
        QStringLiteral("Receiving pushed punches on port %1 of every address of this computer").arg(service_->port());
  else listener_text_ = QStringLiteral("The push receiver is off");
  emit terminalsChanged();
  return why;
}

QString PushReceiverHost::save_listener(bool enabled, int port) {
  try {
    // The change starts from the settings in the stored record and replaces two fields, so
    // anything else they hold is written back as it was.
    write_stored_record([&](StoredRecordWriter& writer, const StoredRecord& stored) {
      push::PushSettings settings = stored.push_settings();
      settings.enabled = enabled;
      // The port has to fit 16 bits; the tab's spin box keeps it within 1 to 65535.
      settings.port = static_cast<std::uint16_t>(port);
      writer.set_push_settings(settings);
    });
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return apply_stored_settings();
}

QString PushReceiverHost::accept(const QString& serial) {
  // With no service there is no terminal list to change, so the listener's state in words serves
  // as the reason for the operator.
  if (!service_) return listener_text_;
  try {
    service_->accept(serial.toStdString());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

QString PushReceiverHost::refuse(const QString& serial) {
  if (!service_) return listener_text_;
  try {
    service_->refuse(serial.toStdString());
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

std::vector<push::PushTerminal> PushReceiverHost::terminals() const {
  return service_ ? service_->terminals() : std::vector<push::PushTerminal>{};
}

bool PushReceiverHost::listening() const { return service_ && service_->listening(); }

int PushReceiverHost::port() const { return service_ ? service_->port() : 0; }

std::vector<std::string> PushReceiverHost::push_page_lines() const {
  std::vector<std::string> lines;
  // One time for the whole list, so that the lines are judged against the same moment.
  const QDateTime now = now_local();
  for (const push::PushTerminal& terminal : terminals()) lines.push_back(push::push_page_line(terminal, now));
  return lines;
}

QString PushReceiverHost::tray_text() const {
  int accepted = 0, waiting = 0, silent = 0;
  const QDateTime now = now_local();
  for (const push::PushTerminal& terminal : terminals()) {
    if (terminal.standing == push::TerminalStanding::waiting) ++waiting;
    // Silence is counted among the accepted terminals alone. With three accepted, one of them
    // silent, and one waiting, the text is "Push terminals: 3 accepted (1 silent), 1 waiting";
    // when none is accepted or waiting it is empty.
    if (terminal.standing != push::TerminalStanding::accepted) continue;
    ++accepted;
    if (push::is_silent(terminal, now)) ++silent;
  }
  if (accepted + waiting == 0) return {};
  QString text = QStringLiteral("Push terminals: %1 accepted").arg(accepted);
  if (silent > 0) text += QStringLiteral(" (%1 silent)").arg(silent);
  if (waiting > 0) text += QStringLiteral(", %1 waiting").arg(waiting);
  return text;
}
