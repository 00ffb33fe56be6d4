// Renders the login window and the dashboard as an operator first sees them, from a sample
// record in a private settings directory, and the History page's tabs from a sample journal.
// The event loop never runs, so the dashboard's queued push and countdown never start: the
// painters are called here directly instead, and only the History page's own hand-overs to the
// window's thread are delivered.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <iostream>

#include "cli/ToolCommandLine.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "lib/journal/PunchJournal.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/DeviceList/Actions/UserInfoSetup.h"
#include "screens/LoginScreen/LoginScreen.h"

namespace {

Json sample_record() {
  // Starts from the client's default record, so only the members set below differ from it. The two
  // addresses are the ones the sample journal and the sample cycle use; change them together.
  Json record = default_user_data("2024-05-01 10:00:00");
  record["user"] = jsontext::parse(R"({"id": 7, "name": "Amina K\u00e4hler"})");
  record["ins"] = jsontext::parse(R"({"id": 3, "service_name": "North Valley School"})");
  record["config"]["ips"] = "127.0.0.2=127.0.0.3";
  return record;
}

// Three terminals over two days, and the cycles that read them.
std::shared_ptr<journal::PunchJournal> sample_journal(const QString& path) {
  std::shared_ptr<journal::PunchJournal> held = journal::PunchJournal::open(path.toStdString());
  std::vector<journal::Punch> punches;
  const char* terminals[] = {"127.0.0.2", "127.0.0.3"};
  // Six users, 1001 to 1006, take turns between the two addresses; those of the second have no
  // serial. With two punches on each of two days this makes 6 * 2 * 2 = 24 records. The user's
  // index is the last digit of the minute (07:50 to 07:55), so it has to stay below 10.
  for (int user = 0; user < 6; ++user) {
    const std::string id = std::to_string(1001 + user);
    const std::string terminal = terminals[user % 2];
    const std::string serial = user % 2 ? "" : "GATE-0001";
    for (const char* day : {"2024-04-30", "2024-05-01"}) {
      punches.push_back(
          {terminal, serial, id, std::string(day) + " 07:5" + std::to_string(user) + ":12", 0, 1, "", "pull"});
      punches.push_back(
          {terminal, serial, id, std::string(day) + " 16:3" + std::to_string(user) + ":40", 1, 1, "", "pull"});
    }
  }
  // The one record whose source is "push" instead of an address, for a seventh user, so the
  // journal holds both kinds.
  punches.push_back({"push", "PUSH-0042", "1007", "2024-05-01 08:02:05", 0, 15, "", "push"});
  held->add(punches);
  // Comes after add(), since last_id() is to take in the punches just added. Three of the users
  // are named for the first day only, which leaves the other users and the second day unmarked.
  held->mark_delivered({{"1001", "2024-04-30"}, {"1002", "2024-04-30"}, {"1003", "2024-04-30"}}, held->last_id(),
                       "2024-04-30 18:00:04");
  held->record_cycle({"2024-04-30 18:00:01", "2024-04-30 18:00:04", 2, 2, 24, 6, "DATA UPLOADED", ""});
  held->record_cycle({"2024-05-01 09:00:01", "2024-05-01 09:00:09", 2, 1, 6, 0, "NO DEVICE CONNECTED",
                      "127.0.0.3 (no reply to ping)"});
  held->record_cycle({"2024-05-01 09:01:10", "2024-05-01 09:01:14", 2, 2, 7, 9, "DATA UPLOADED", ""});
  return held;
}

// Runs the History page's read to its end, delivering only what it hands to the window's thread.
void wait_for(HistoryPage& page, const std::function<void()>& start) {
  bool done = false;
  // Connected before start() runs, so a signal sent during start() itself is not missed.
  const auto connection = QObject::connect(&page, &HistoryPage::loaded, [&done] { done = true; });
  start();
  // At most 2000 rounds with 5 ms of sleep, about 10 seconds; after that the function returns all
  // the same, without an error.
  for (int i = 0; i < 2000 && !done; ++i) {
    // Delivers only queued calls addressed to the application object. Calls queued for other
    // objects, such as the dashboard, stay where they are.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    if (!done) QThread::msleep(5);
  }
  // The lambda writes to the local `done` by reference, and the page outlives this call; a later
  // loaded signal would otherwise write to a variable that is gone.
  QObject::disconnect(connection);
}

// A cycle that read one of the two terminals and uploaded what it read: the amber headline.
void show_sample_cycle(DashboardScreen& dashboard) {
  // The parts of this result have to agree by hand: two terminals listed, one read, one entry of
  // each kind in the list, and the unread address repeated in the status text.
  PushCycleResult result;
  result.outcome = PushOutcome::Uploaded;
  result.terminals_listed = 2;
  result.terminals_read = 1;
  result.finished = QDateTime(QDate(2024, 5, 1), QTime(9, 0, 9));
  result.accepted_at = result.finished;
  result.day_records = 6;
  result.status = "DATA UPLOADED. NOT READ: 127.0.0.3 (no reply to ping)";
  result.terminals = {{"127.0.0.2", true, 1250, true, -3, ""}, {"127.0.0.3", false, 0, false, {}, "no reply to ping"}};
  dashboard.pushLoader->setText(QString::fromStdString(result.status));
  // Comes before report_push, so the name is already there when the result is handed over.
  dashboard.remember_terminal_name("127.0.0.2", "Main Gate");
  dashboard.report_push(result);
  // No event loop will deliver what the report queues on the application object, so it is done
  // here.
  QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

bool save(QWidget& window, const QDir& out, const QString& name) {
  // Pending layout work of all widgets is done first; without a running event loop the grab could
  // show outdated positions and sizes. Other queued events stay undelivered. The picture format
  // follows from the suffix of `name`.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QString path = out.filePath(name);
  if (window.grab().save(path)) return true;
  std::cerr << "zorvik-screenshots: cannot write " << path.toStdString() << "\n";
  return false;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Has to precede QApplication, which picks its platform plugin while it is constructed. A
  // platform already set in the environment is kept; otherwise no display is needed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ToolCommandLine command_line(
      QStringLiteral("Renders the login window and the dashboard (push page, settings page and the History page's\n"
                     "tabs) from a sample record and journal into OUTDIR/login.png, OUTDIR/dashboard.png,\n"
                     "OUTDIR/dashboard-settings.png, OUTDIR/history-cycles.png, OUTDIR/history-day.png and\n"
                     "OUTDIR/history-export.png."));
  command_line.positional(QStringLiteral("OUTDIR"), QStringLiteral("folder for the pictures, made when missing"));
  if (const auto status = command_line.read(app.arguments())) return *status;
  const QDir out(command_line.parser().positionalArguments().constFirst());
  // mkpath makes missing parent folders too and succeeds when the folder is already there.
  if (!QDir().mkpath(out.path())) {
    std::cerr << "zorvik-screenshots: cannot create " << out.path().toStdString() << "\n";
    return 1;
  }

  // Removed with its contents when main ends. Declared before the journal and the windows, it is
  // destroyed after them, so the journal's file stays in place while they use it.
  QTemporaryDir settings_dir;
  // Counts only for QSettings objects made afterwards, so it stands before the first one.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
  // The unnamed QSettings object is destroyed at the end of this statement and writes the record
  // out then, before the windows below are made.
  QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication)
      .setValue(kUserDataKey, QString::fromStdString(jsontext::compact(sample_record())));

  const Params params = Params().with("screen", get_screen());
  const std::shared_ptr<journal::PunchJournal> punches = sample_journal(settings_dir.filePath("punches.sqlite"));
  LoginScreen login(params);
  login.show();
  // A failed picture is only remembered, so the remaining ones are still tried.
  const bool login_saved = save(login, out, "login.png");
  login.hide();

  DashboardScreen dashboard(params.with("journal", punches));
  paitUserData(&dashboard, dashboard.user_data);
  paitIps(&dashboard, dashboard.user_data);
  paintDomain(&dashboard, dashboard.user_data);
  paintLastUpdate(&dashboard);
  show_sample_cycle(dashboard);
  bool dashboard_saved = save(dashboard, out, "dashboard.png");
  dashboard.onClickSettings();
  // save() stands left of && on purpose: with dashboard_saved first, one failed picture would make
  // the later calls be skipped.
  dashboard_saved = save(dashboard, out, "dashboard-settings.png") && dashboard_saved;

  HistoryPage& history = *dashboard.history;
  // The click runs inside wait_for, once that listens for the end of the read.
  wait_for(history, [&] { dashboard.onClickHistory(); });
  dashboard_saved = save(dashboard, out, "history-cycles.png") && dashboard_saved;
  history.tabs->setCurrentIndex(1);
  // A day the sample journal covers: 6 users * 2 punches plus the pushed one make 13 records.
  history.day->setDate(QDate(2024, 5, 1));
  wait_for(history, [&] { history.onClickShowDay(); });
  dashboard_saved = save(dashboard, out, "history-day.png") && dashboard_saved;
  history.tabs->setCurrentIndex(2);
  // Only the dates are set and no export is started, so there is nothing to wait for. The range
  // takes in both sample days.
  history.export_from->setDate(QDate(2024, 4, 1));
  history.export_to->setDate(QDate(2024, 5, 1));
  dashboard_saved = save(dashboard, out, "history-export.png") && dashboard_saved;
  return login_saved && dashboard_saved ? 0 : 1;
}
