// The client program on a desktop (run by with-desktop.sh), against a simulated terminal and the
// development service on loopback: closing the dashboard keeps the process and its countdown
// pushes going where there is a tray, Quit from the tray ends it with a cycle in flight and the
// record whole, after the cycle's answer when it comes within the wait at exit, a second start hands over to the
// running client, and without a tray closing ends the process as it always did. A case that needs a push after the
// first runs the client with a countdown of 61 ticks of 50 ms (ZORVIK_TICK_MS_FOR_TESTS); the others keep the real one,
// so that no countdown push comes while they count the pushes.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <set>

#include "DesktopTools.h"
#include "lib/helpers/Helpers.h"
#include "support/DevServiceProcess.h"
#include "support/SimProcess.h"
#include "support/TestChild.h"

using jsontext::Json;

namespace {

const QString kDashboardTitle = QStringLiteral("Zorvik 5.0.3 | Dashboard");
constexpr int kShortTickMs = 50;
// The shortened countdown (about 3 s), the cycle and slack; far less than the real 61 s.
constexpr int kNextCountdownPushMs = 20000;
// The same after a first cycle that waits out the service's 30-second limit.
constexpr int kCountdownPushAfterSilenceMs = 30000 + kNextCountdownPushMs;

enum class Countdown { real, short_ticks };

// The client program as a child with its own settings folder, run from the source folder (its
// images), on the wrapper's display; stopped by its pid, and ended with the test.
class Client {
 public:
  explicit Client(const QString& config_home, Countdown countdown = Countdown::real) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", config_home);
    env.insert("XDG_DATA_HOME", config_home + "/data");  // the punch journal
    if (countdown == Countdown::short_ticks) env.insert("ZORVIK_TICK_MS_FOR_TESTS", QString::number(kShortTickMs));
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(env.value("ZORVIK_SOURCE_DIR", QDir::currentPath()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    start_test_child(process_, env.value("ZORVIK_BIN_DIR") + "/zorvik", QStringList{});
  }
  ~Client() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  bool started() { return process_.waitForStarted(5000); }
  bool running() const { return process_.state() == QProcess::Running; }
  bool ended_within(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }
  int exit_code() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
  QString output() { return QString::fromLocal8Bit(process_.readAll()); }
  void kill_hard() {
    ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }

 private:
  QProcess process_;
};

// Posts to the push route the service received.
int pushes(const DevServiceProcess& service) {
  int count = 0;
  for (const Json& request : service.requests())
    if (request["path"] == "/api/v1/send-data") ++count;
  return count;
}

QString store_file(const QTemporaryDir& home) { return home.filePath("Company/Veltrane.conf"); }

QByteArray file_bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored record in the settings file's `text`; null when it cannot be read.
Json stored_record(const QByteArray& text) {
  QTemporaryDir dir;
  QFile copy(dir.filePath("copy.ini"));
  copy.open(QIODevice::WriteOnly);
  copy.write(text);
  copy.close();
  Json record;
  const bool parsed = jsontext::try_parse(
      QSettings(copy.fileName(), QSettings::IniFormat).value(kUserDataKey).toString().toStdString(), record);
  return parsed ? record : Json();
}

}  // namespace

class DesktopClientTest : public QObject {
  Q_OBJECT

  QTemporaryDir home_;
  std::unique_ptr<SimProcess> terminal_;
  std::unique_ptr<DevServiceProcess> service_;

  // A terminal on `terminal` (with `terminal_arguments`: a few punches unless told), the service on
  // `service_address` (with `service_arguments` after --http), and a signed-in record in home_
  // that lists the terminal.
  void set_up(const QString& service_address, const QString& terminal, const QStringList& service_arguments,
              const QStringList& terminal_arguments = {"--generate", "3,2,2,7"}) {
    terminal_ = std::make_unique<SimProcess>();
    QVERIFY2(terminal_->start(terminal, terminal_arguments, 4370), qPrintable(terminal_->errors()));
    service_ = std::make_unique<DevServiceProcess>(QStringList{"--http"} + service_arguments, service_address);
    QVERIFY2(service_->ready(), qPrintable(service_->output()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home_.path());
    ensure_user_data();
    update_user_data([&](Json& record) {
      record["user"] = Json::object({{"id", 5}, {"name", "Operator"}});
      record["ins"] = Json::object({{"id", 9}, {"service_name", "Desk School"}});
      record["config"]["base_url"] = service_->url().toStdString();
      record["config"]["ips"] = terminal.toStdString();
    });
  }

 private slots:
  void init() { QVERIFY(home_.isValid()); }
  void cleanup() {
    service_.reset();
    terminal_.reset();
  }

  void closeWithTray_keepsTheProcess_andItsCountdownPushes() {
    // Every upload fails in transit, so that every cycle posts the same punches again.
    set_up("127.0.81.1", "127.0.81.2", {"--reply-body", "not the service's reply"});
    Client client(home_.path(), Countdown::short_ticks);
    QVERIFY(client.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
    QCOMPARE(desktop::tray_icons().size(), 1);

    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_COMPARE(desktop::windows_titled(kDashboardTitle), 0);
    QTRY_VERIFY_WITH_TIMEOUT(pushes(*service_) == 2 || !client.running(), kNextCountdownPushMs);
    QVERIFY2(client.running(), qPrintable(client.output()));
    QCOMPARE(pushes(*service_), 2);
    QCOMPARE(desktop::tray_icons().size(), 1);
  }

  void quitFromTray_withACycleInFlight_endsWith0_recordWhole() {
    // The service takes the uploads and never answers: the countdown's cycle waits in the upload.
    set_up("127.0.82.1", "127.0.82.2", {"--silent"});
    const QByteArray before = file_bytes(store_file(home_));
    Client client(home_.path(), Countdown::short_ticks);
    QVERIFY(client.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(pushes(*service_) == 2 || !client.running(), kCountdownPushAfterSilenceMs);
    QVERIFY2(client.running(), qPrintable(client.output()));
    QCOMPARE(pushes(*service_), 2);

    QElapsedTimer since_quit;
    since_quit.start();
    QVERIFY(desktop::choose_last_tray_menu_entry());
    QVERIFY2(client.ended_within(10000), "Quit did not end the process");
    qInfo("ended %lld ms after Quit, the upload still waiting for its reply", since_quit.elapsed());
    QCOMPARE(client.exit_code(), 0);
    // Nothing reached the service: the watermark did not move and nothing is half-written. The
    // terminal's mark moved: its punches are in the journal, waiting for the service.
    Json after = stored_record(file_bytes(store_file(home_)));
    QVERIFY(after.is_object());
    QVERIFY(after["config"]["marks"].is_object());
    after["config"].erase("marks");
    QCOMPARE(after, stored_record(before));
  }

  void quitFromTray_withAnUploadAnsweredInTheWait_endsAfterItsAnswer() {
    // The service answers each upload 2.5 s after it came: Quit while the first cycle waits for
    // that answer, and the process waits for the cycle to take it before it ends.
    constexpr qint64 kAnswerAfterMs = 2500;
    set_up("127.0.88.1", "127.0.88.2", {"--reply-after-ms", QString::number(kAnswerAfterMs)});
    const Json before = stored_record(file_bytes(store_file(home_)));
    Client client(home_.path());
    QVERIFY(client.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QElapsedTimer since_upload;
    since_upload.start();
    QVERIFY(desktop::choose_last_tray_menu_entry());
    const qint64 quit_after = since_upload.elapsed();
    QVERIFY2(client.ended_within(10000), "Quit did not end the process");
    qInfo("Quit %lld ms after the upload came, ended %lld ms after it", quit_after, since_upload.elapsed());
    QCOMPARE(client.exit_code(), 0);
    QVERIFY2(quit_after < kAnswerAfterMs, "Quit came after the answer: no upload was in flight");
    // The cycle ended with the service's acceptance: the common watermark moved.
    const Json after = stored_record(file_bytes(store_file(home_)));
    QVERIFY(after.is_object());
    QVERIFY2(after["config"]["last_date"] != before["config"]["last_date"], qPrintable(client.output()));
  }

  void secondStart_showsTheRunningDashboard_andEnds() {
    set_up("127.0.83.1", "127.0.83.2", {"--reply-body", "not the service's reply"});
    Client first(home_.path());
    QVERIFY(first.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_COMPARE(desktop::windows_titled(kDashboardTitle), 0);

    Client second(home_.path());
    QVERIFY(second.started());
    QVERIFY2(second.ended_within(10000), qPrintable(second.output()));
    QCOMPARE(second.exit_code(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
    QVERIFY(first.running());
    // A dashboard of its own would have pushed at once.
    QTest::qWait(2000);
    QCOMPARE(pushes(*service_), 1);
    QCOMPARE(desktop::tray_icons().size(), 1);
    QCOMPARE(desktop::windows_titled(kDashboardTitle), 1);
  }

  void killedClient_doesNotBlockTheNextStart() {
    set_up("127.0.84.1", "127.0.84.2", {"--reply-body", "not the service's reply"});
    {
      Client killed(home_.path());
      QVERIFY(killed.started());
      QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
      killed.kill_hard();
    }
    Client next(home_.path());
    QVERIFY(next.started());
    QTRY_VERIFY_WITH_TIMEOUT(pushes(*service_) == 2 || !next.running(), 30000);  // its own first push
    QVERIFY2(next.running(), qPrintable(next.output()));
    QCOMPARE(pushes(*service_), 2);
    Client later(home_.path());
    QVERIFY(later.started());
    QVERIFY(later.ended_within(10000));
    QCOMPARE(later.exit_code(), 0);
    QVERIFY(next.running());
  }

  // Killed while its upload waits for the service, after the read: the terminal's log is cleared
  // before the next start, and the next start sends every day from the journal.
  void killedBetweenReadAndUpload_nextStartSendsEveryDay() {
    const QList<SimPunchLine> punches{{"7", "2024-03-05 08:59:12"},
                                      {"7", "2024-03-05 17:31:05"},
                                      {"12", "2024-03-05 09:03:40"},
                                      {"7", "2024-03-06 08:55:00"}};
    const QString punch_file = home_.filePath("punches.csv");
    QVERIFY(write_punch_file(punch_file, punches));
    const QString empty_file = home_.filePath("cleared.csv");
    QVERIFY(write_punch_file(empty_file, {}));
    set_up("127.0.87.1", "127.0.87.2", {"--silent"}, {"--punches", punch_file});
    if (QTest::currentTestFailed()) return;
    {
      Client killed(home_.path());
      QVERIFY(killed.started());
      QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);  // read, journaled, and waiting for the reply
      killed.kill_hard();
    }
    terminal_ = std::make_unique<SimProcess>();  // the old one ends first
    QVERIFY2(terminal_->start("127.0.87.2", {"--punches", empty_file}, 4370), qPrintable(terminal_->errors()));
    const QString db = home_.filePath("service.db");
    auto healthy = std::make_unique<DevServiceProcess>(QStringList{"--http", "--db", db}, "127.0.87.3");
    QVERIFY2(healthy->ready(), qPrintable(healthy->output()));
    update_user_data([&](Json& record) { record["config"]["base_url"] = healthy->url().toStdString(); });

    Client next(home_.path());
    QVERIFY(next.started());
    const auto days = [&db] {
      std::set<QString> held;
      for (const Json& day : DevServiceProcess::dump_days(db))
        held.insert(QString::fromStdString(day["user_id"].get<std::string>() + " " + day["date"].get<std::string>()));
      return held;
    };
    const std::set<QString> expected{"7 2024-03-05", "12 2024-03-05", "7 2024-03-06"};
    QTRY_VERIFY_WITH_TIMEOUT(days() == expected || !next.running(), 30000);
    QVERIFY2(next.running(), qPrintable(next.output()));
    QCOMPARE(days(), expected);
  }

  // Run on a desktop without a tray (with-desktop.sh --no-tray); the tray starts after the
  // client, as it may while a session is still starting.
  void trayComingUpLater_getsTheIcon_andTheBackground() {
    set_up("127.0.86.1", "127.0.86.2", {"--reply-body", "not the service's reply"});
    Client client(home_.path());
    QVERIFY(client.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
    QCOMPARE(desktop::tray_icons().size(), 0);
    QProcess tray;
    start_test_child(tray, "trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"});
    QVERIFY(tray.waitForStarted(5000));
    QTRY_COMPARE_WITH_TIMEOUT(desktop::tray_icons().size(), 1, 15000);
    QVERIFY(desktop::close_window(kDashboardTitle));
    QTRY_COMPARE(desktop::windows_titled(kDashboardTitle), 0);
    QVERIFY(!client.ended_within(1000));
    ::kill(static_cast<pid_t>(tray.processId()), SIGTERM);
    tray.waitForFinished(5000);
  }

  // Run on a desktop without a tray (with-desktop.sh --no-tray).
  void closeWithoutTray_endsTheProcess() {
    set_up("127.0.85.1", "127.0.85.2", {"--reply-body", "not the service's reply"});
    Client client(home_.path());
    QVERIFY(client.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(desktop::windows_titled(kDashboardTitle), 1, 10000);
    QCOMPARE(desktop::tray_icons().size(), 0);
    QVERIFY(desktop::close_window(kDashboardTitle));
    QVERIFY2(client.ended_within(10000), "closing the only window did not end the process");
    QCOMPARE(client.exit_code(), 0);
    Client again(home_.path());  // the lock went with the process
    QVERIFY(again.started());
    QTRY_COMPARE_WITH_TIMEOUT(pushes(*service_), 2, 30000);
  }
};

QTEST_GUILESS_MAIN(DesktopClientTest)
#include "tst_desktop_client.moc"
