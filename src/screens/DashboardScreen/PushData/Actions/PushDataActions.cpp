#include "screens/DashboardScreen/PushData/Actions/PushDataActions.h"

#include <QCoreApplication>
#include <QPointer>

#include "lib/core/ClientTurns.h"
#include "lib/core/Clock.h"
#include "lib/core/GuiThread.h"
#include "lib/core/PushCycle.h"
#include "lib/core/TimeText.h"
#include "lib/helpers/Remote.h"
#include "screens/DashboardScreen/DashboardScreen.h"

namespace {

// Texts for the push page; the labels are reached on the GUI thread only.
class LabelPushView : public PushView {
 public:
  LabelPushView(DashboardScreen* window, std::string notice)
      : loader_(window->pushLoader),
        last_update_(window->lastUpdate),
        detail_(window->pushDetail),
        notice_(std::move(notice)) {}

  void show_status(const std::string& text) override { set(loader_, QString::fromStdString(text)); }
  void show_last_push(const QDateTime& when) override { set(last_update_, last_push_text(when)); }
  // What the journal's opening had to say stays under whatever the cycle says.
  void show_detail(const std::string& text) override {
    const std::string line = notice_.empty() ? text : text.empty() ? notice_ : text + "\n" + notice_;
    set(detail_, QString::fromStdString(line));
  }

 private:
  static void set(const QPointer<QLabel>& label, const QString& text) {
    post_to_gui([label, text] {
      if (label) label->setText(text);
    });
  }

  QPointer<QLabel> loader_;
  QPointer<QLabel> last_update_;
  QPointer<QLabel> detail_;
  const std::string notice_;
};

std::string journal_notice(const Params& params) {
  const jsontext::Json* notice = params.json("journal_notice");
  return notice && notice->is_string() ? notice->get<std::string>() : std::string();
}

// Waits for a cycle or pushed upload that is running elsewhere. On the GUI thread the event loop
// goes on meanwhile, so that the other cycle's dialogs and texts can still be shown.
std::unique_lock<std::timed_mutex> wait_for_turn(ClientTurns& turns) {
  std::unique_lock lock(turns.push_cycle(), std::defer_lock);
  const bool gui_thread = on_gui_thread();
  while (!lock.try_lock_for(std::chrono::milliseconds(gui_thread ? 20 : 1000))) {
    if (gui_thread) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return lock;
}

}  // namespace

PushCycleResult paintSendPushData(DashboardScreen* window, const jsontext::Json& user_data) {
  return renderSendPushData(window, user_data);
}

PushCycleResult renderSendPushData(DashboardScreen* window, const jsontext::Json& user_data) {
  // The window's turns: main's, or the dashboard's own when it was made without them.
  const auto turn = wait_for_turn(*window->params.turns());
  LabelPushView view(window, journal_notice(window->params));
  PushServices services = PushServices::with_defaults(window->params.terminals());
  services.journal = window->params.journal();
  services.reads = window->push_reads;
  services.log = window->params.log();
  services.upload = [window](const jsontext::Json& body) { return remote(Params(), "push", body, window); };
  PushCycleResult result;
  try {
    result = run_push_cycle(view, user_data, services);
  } catch (const std::exception& error) {
    result.outcome = PushOutcome::Stopped;
    result.status = error.what();
    result.finished = now_local();
    view.show_status(result.status);
  }
  window->report_push(result);
  return result;
}
