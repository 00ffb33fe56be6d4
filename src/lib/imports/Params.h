#pragma once
// The context record handed from window to action to window. Adding members never changes the
// map that was received: `with` returns a new map holding all old members plus the added one.
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "lib/core/ClientTurns.h"
#include "lib/core/EventLog.h"
#include "lib/zklib/TerminalSessions.h"
#include "platform/json/JsonText.h"

class ScreenRegistry;
namespace journal {
class PunchJournal;
}

class Params {
 public:
  using Json = jsontext::Json;
  using Value =
      std::variant<std::shared_ptr<const ScreenRegistry>, QPointer<QObject>, Json, std::shared_ptr<TerminalSessions>,
                   std::shared_ptr<EventLog>, std::shared_ptr<journal::PunchJournal>, std::shared_ptr<ClientTurns>>;

  Params() = default;

  [[nodiscard]] Params with(const std::string& key, Value value) const {
    Params copy = *this;
    copy.members_[key] = std::move(value);
    return copy;
  }

  bool has(const std::string& key) const { return members_.count(key) != 0; }

  // The `screen` member, or null when absent.
  std::shared_ptr<const ScreenRegistry> screen() const {
    const auto it = members_.find("screen");
    if (it == members_.end()) return nullptr;
    const auto* registry = std::get_if<std::shared_ptr<const ScreenRegistry>>(&it->second);
    return registry ? *registry : nullptr;
  }

  // The `ui` member (the window an action runs for), or null when absent or gone.
  QObject* ui() const {
    const auto it = members_.find("ui");
    if (it == members_.end()) return nullptr;
    const auto* window = std::get_if<QPointer<QObject>>(&it->second);
    return window ? window->data() : nullptr;
  }

  // The `terminals` member (the process's terminal sessions), or null when absent.
  std::shared_ptr<TerminalSessions> terminals() const {
    const auto it = members_.find("terminals");
    if (it == members_.end()) return nullptr;
    const auto* sessions = std::get_if<std::shared_ptr<TerminalSessions>>(&it->second);
    return sessions ? *sessions : nullptr;
  }

  // The `turns` member (the process's push cycle and sign-in turns), or null when absent.
  std::shared_ptr<ClientTurns> turns() const {
    const auto it = members_.find("turns");
    if (it == members_.end()) return nullptr;
    const auto* held = std::get_if<std::shared_ptr<ClientTurns>>(&it->second);
    return held ? *held : nullptr;
  }

  // The `journal` member (the process's punch journal), or null when absent.
  std::shared_ptr<journal::PunchJournal> journal() const {
    const auto it = members_.find("journal");
    if (it == members_.end()) return nullptr;
    const auto* held = std::get_if<std::shared_ptr<journal::PunchJournal>>(&it->second);
    return held ? *held : nullptr;
  }

  // The `log` member (the process's event log), or null when absent.
  std::shared_ptr<EventLog> event_log() const {
    const auto it = members_.find("log");
    if (it == members_.end()) return nullptr;
    const auto* log = std::get_if<std::shared_ptr<EventLog>>(&it->second);
    return log ? *log : nullptr;
  }
  // What code that logs takes: writes to the `log` member, nothing when there is none.
  LogFunction log() const {
    const std::shared_ptr<EventLog> target = event_log();
    if (!target) return {};
    return [target](const std::string& what) { target->write(what); };
  }

  // A JSON member (`data`, `rules`, `errors`, `inputs`), or null when absent or not JSON.
  const Json* json(const std::string& key) const {
    const auto it = members_.find(key);
    if (it == members_.end()) return nullptr;
    return std::get_if<Json>(&it->second);
  }

  std::vector<std::string> keys() const {
    std::vector<std::string> names;
    for (const auto& [name, value] : members_) names.push_back(name);
    return names;
  }

 private:
  std::map<std::string, Value> members_;
};
