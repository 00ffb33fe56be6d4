#pragma once
// The push receiver of a signed-in dashboard: starts it as the stored record says, uploads what
// terminals push (at most once per 10 s, in the push cycle's turn), and tells the windows when
// something shown of the terminals changed. Lives on the GUI thread; `terminalsChanged` is
// emitted there.
#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/push/PushService.h"
#include "lib/push/PushSettings.h"

class ClientTurns;
namespace journal {
class PunchJournal;
}

class PushReceiverHost : public QObject {
  Q_OBJECT

 public:
  // `journal`: the client's punch journal; when null, one is opened once the receiver is on.
  // `turns`: the process's turns; each upload takes the push cycle's turn (never null).
  // `listen_host`: "0.0.0.0", every IPv4 address of the machine; tests give a loopback address.
  // `log`: the event log's lines (listener, operator's choices, uploads); empty: none.
  PushReceiverHost(std::shared_ptr<journal::PunchJournal> journal, std::shared_ptr<ClientTurns> turns,
                   std::string listen_host = "0.0.0.0", std::function<void(const std::string&)> log = {},
                   QObject* parent = nullptr);
  ~PushReceiverHost() override;

  // Reads config.push and starts, moves or stops the listener. Returns "" or why not.
  QString apply_stored_settings();
  // Stores the listener's switch and port, then applies them. Returns "" or why not.
  QString save_listener(bool enabled, int port);
  // Ends the listener and the pushed uploads, and waits for their threads (bounded by the
  // listener's read and write timeouts): at logout, and before the process ends. Terminals keep
  // what they could not push and push it again.
  void stop();
  QString accept(const QString& serial);  // "" or why it could not be stored
  QString refuse(const QString& serial);

  std::vector<push::PushTerminal> terminals() const;
  bool listening() const;
  int port() const;
  // What the listener is doing, for the settings tab.
  QString listener_text() const { return listener_text_; }
  // One line per pushing terminal, for the push page.
  std::vector<std::string> push_page_lines() const;
  // Terminals accepted, waiting, silent: for the tray's tooltip ("Push terminals: 2 accepted, 1
  // waiting").
  QString tray_text() const;

 signals:
  void terminalsChanged();

 private:
  bool ensure_service();

  std::shared_ptr<journal::PunchJournal> journal_;
  const std::shared_ptr<ClientTurns> turns_;
  const std::string listen_host_;
  const std::function<void(const std::string&)> log_;
  std::unique_ptr<push::PushService> service_;
  QString listener_text_;
  QString open_failure_;
};
