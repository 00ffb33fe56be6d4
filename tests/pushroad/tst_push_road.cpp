// Push cycles of a real dashboard on the real road: echo sweep, simulated terminals on port 4370,
// the development service over plain http, and the stored record afterwards.
#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "LabelWatch.h"
#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "lib/journal/PunchJournal.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/PushData/Actions/PushDataActions.h"
#include "support/DevServiceProcess.h"
#include "support/DialogAnswerer.h"
#include "support/SimProcess.h"

using jsontext::Json;

namespace {

const QString kServiceAddress = "127.0.60.1";
const QString kNowhere = "http://127.0.60.1:1/";  // nothing listens there: refused at once
const QString kPunching = "127.0.60.31";          // holds kPunches
const QString kClosed = "127.0.60.32";            // answers the echo, nothing on 4370
const QString kKeyed = "127.0.60.33";             // wants communication key kKey
const QString kLate = "127.0.60.34";              // comes up between two cycles
constexpr int kKey = 4321;
const std::string kOldWatermark = "2024-01-01 00:00:00";
const QString kUpToDate = "NO NEW DATA TO PUSH. YOU ARE UP TO DATE";

const QList<SimPunchLine> kPunches{{"7", "2024-03-05 08:59:12"},
                                   {"12", "2024-03-05 09:03:40"},
                                   {"7", "2024-03-05 12:10:00"},
                                   {"7", "2024-03-05 17:31:05"},
                                   {"7", "2024-03-06 08:55:00"}};
// The day summaries of kPunches, in the service's dump order (user_id, date).
const std::vector<Json> kSummaries{
    Json{{"user_id", "12"}, {"date", "2024-03-05"}, {"first_in", "2024-03-05 09:03:40"}, {"last_out", nullptr}},
    Json{{"user_id", "7"},
         {"date", "2024-03-05"},
         {"first_in", "2024-03-05 08:59:12"},
         {"last_out", "2024-03-05 17:31:05"}},
    Json{{"user_id", "7"}, {"date", "2024-03-06"}, {"first_in", "2024-03-06 08:55:00"}, {"last_out", nullptr}}};

std::string config(const char* member) { return read_user_data()["config"][member].get<std::string>(); }

// A watermark written by a cycle that started inside [before, after]: its start less one second.
bool watermark_within(const QDateTime& before, const QDateTime& after) {
  const QDateTime mark = QDateTime::fromString(QString::fromStdString(config("last_date")), "yyyy-MM-dd HH:mm:ss");
  return mark.isValid() && mark >= before.addSecs(-2) && mark <= after;
}

std::vector<Json> dump(const QString& db) { return DevServiceProcess::dump_days(db); }

std::vector<Json> pushes(const DevServiceProcess& service) {
  std::vector<Json> bodies;
  for (const Json& request : service.requests())
    if (request["path"] == "/api/v1/send-data") bodies.push_back(jsontext::parse(request["body"].get<std::string>()));
  return bodies;
}

}  // namespace

class PushRoadTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;
  SimProcess punching_;
  SimProcess keyed_;
  std::unique_ptr<DashboardScreen> dashboard_;
  std::unique_ptr<QTemporaryDir> journal_dir_;

  // Stores the fields of one cycle and returns the record as a cycle's caller reads it.
  Json prepare(const QString& ips, const std::string& last_date, const std::string& reset, const QString& base_url,
               int comm_key = 0) {
    update_user_data([&](Json& record) {
      record["config"]["ips"] = ips.toStdString();
      record["config"]["last_date"] = last_date;
      record["config"]["reset"] = reset;
      record["config"]["base_url"] = base_url.toStdString();
      record["config"].erase("marks");  // each case starts with terminals never read before
      if (comm_key) record["config"]["comm_key"] = comm_key;
      else record["config"].erase("comm_key");
    });
    return read_user_data();
  }

  QString db_path(const char* name) const { return dir_.filePath(QString(name) + ".db"); }

  std::unique_ptr<DevServiceProcess> service(const char* db, const QStringList& more = {}) {
    return std::make_unique<DevServiceProcess>(QStringList{"--http", "--db", db_path(db)} + more, kServiceAddress);
  }

  // One cycle on the GUI thread, as the first push runs; returns once its texts are shown.
  void cycle(const Json& record) {
    dashboard_->pushLoader->setText("-");
    dashboard_->lastUpdate->setText("-");
    renderSendPushData(dashboard_.get(), record);
    QTRY_VERIFY_WITH_TIMEOUT(dashboard_->lastUpdate->text().startsWith("Last Push: "), 10000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.filePath("data")));  // the punch journal
    ensure_user_data();
    update_user_data([](Json& record) {
      record["user"] = Json::object({{"name", "Operator"}});
      record["ins"] = Json::object({{"service_name", "Road School"}, {"id", 3}});
      record["config"]["ips"] = "";
      record["config"]["base_url"] = kNowhere.toStdString();
    });
    TickTimer::set_wait_for_tests([](std::chrono::milliseconds, const std::function<bool()>& stopped) {
      while (!stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });

    const QString punch_file = dir_.filePath("punches.csv");
    QVERIFY(write_punch_file(punch_file, kPunches));
    QVERIFY2(punching_.start(kPunching, {"--punches", punch_file}, 4370), qPrintable(punching_.errors()));
    const QString keyed_file = dir_.filePath("keyed.csv");
    QVERIFY(write_punch_file(keyed_file, {{"21", "2024-04-01 08:00:00"}, {"21", "2024-04-01 16:00:00"}}));
    QVERIFY2(keyed_.start(kKeyed, {"--punches", keyed_file, "--comm-key", QString::number(kKey)}, 4370),
             qPrintable(keyed_.errors()));

    // Its first push finds no terminal; the cycles below are run by the tests.
    dashboard_ = std::make_unique<DashboardScreen>(Params().with("screen", get_screen()));
    QTRY_COMPARE_WITH_TIMEOUT(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"), 10000);
  }

  // Each test starts with a journal of its own: what an earlier test delivered is not held.
  void init() {
    journal_dir_ = std::make_unique<QTemporaryDir>();
    dashboard_->params = dashboard_->params.with("journal",
                                                 std::shared_ptr<journal::PunchJournal>(journal::PunchJournal::open(
                                                     journal_dir_->filePath("punches.sqlite").toStdString())));
  }

  void cleanupTestCase() {
    if (dashboard_) dashboard_->close();
    dashboard_.reset();
    TickTimer::set_wait_for_tests(nullptr);
  }

  // An upload that never reached the service keeps the watermark, so the next cycle that
  // reaches it delivers the same punches; after that there is nothing new.
  void unreachableService_keepsThePunchesForTheNextCycle() {
    cycle(prepare(kPunching, kDefaultWatermark, "no", kNowhere));
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("Exceptionoccured"));
    QCOMPARE(config("last_date"), std::string(kDefaultWatermark));

    const auto running = service("delivered");
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const QDateTime before = QDateTime::currentDateTime();
    cycle(prepare(kPunching, kDefaultWatermark, "no", running->url()));
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("DATA UPLOADED"));
    QVERIFY(watermark_within(before, QDateTime::currentDateTime()));
    QCOMPARE(config("reset"), std::string("no"));
    QCOMPARE(dump(db_path("delivered")), kSummaries);

    const auto bodies = pushes(*running);
    QCOMPARE(bodies.size(), std::size_t(1));
    QCOMPARE(bodies[0]["reset"], Json("no"));
    QCOMPARE(jsontext::parse(bodies[0]["ins"].get<std::string>()), (Json{{"service_name", "Road School"}, {"id", 3}}));

    cycle(read_user_data());
    QCOMPARE(dashboard_->pushLoader->text(), kUpToDate);
    QCOMPARE(pushes(*running).size(), std::size_t(1));
    QCOMPARE(dump(db_path("delivered")), kSummaries);
  }

  // Cycles that read no terminal send nothing, keep the watermark and keep a reset asked for.
  void nothingRead_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QString>("reset");
    QTest::newRow("no address answers, reset asked") << QString() << "yes";
    QTest::newRow("answers but refuses") << kClosed << "no";
    QTest::newRow("answers but refuses, reset asked") << kClosed << "yes";
    QTest::newRow("wrong communication key") << kKeyed << "no";
  }

  void nothingRead() {
    QFETCH(QString, ips);
    QFETCH(QString, reset);
    const auto running = service("untouched");
    QVERIFY2(running->ready(), qPrintable(running->output()));

    cycle(prepare(ips, kOldWatermark, reset.toStdString(), running->url()));
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("NO DEVICE CONNECTED"));
    QCOMPARE(config("last_date"), kOldWatermark);
    QCOMPARE(config("reset"), reset.toStdString());
    QVERIFY(running->requests().empty());
  }

  // A "noUpdate" reply reached the service and took the data: the watermark moves and the reset is
  // used up. A "view" reply did not take it: both stay, and the punches go with the next push. A
  // "view" reply is shown as a box before its title reaches the page, and the cycle ends without
  // waiting for it: the box is still open, the dashboard usable, when the cycle is over.
  void serviceReplies_data() {
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("box");
    QTest::addColumn<bool>("taken");
    QTest::newRow("noUpdate") << QStringList{"--reply-type", "noUpdate", "--reply-title", "Already stored"}
                              << "Already stored" << false << true;
    QTest::newRow("view") << QStringList{"--reply-type", "view", "--reply-title", "Look here"} << "Error View" << true
                          << false;
  }

  void serviceReplies() {
    QFETCH(QStringList, reply);
    QFETCH(QString, status);
    QFETCH(bool, box);
    QFETCH(bool, taken);
    const auto running = service("replies", reply);
    QVERIFY2(running->ready(), qPrintable(running->output()));

    LabelWatch watch({dashboard_->pushLoader});
    const QDateTime before = QDateTime::currentDateTime();
    cycle(prepare(kPunching, kDefaultWatermark, "yes", running->url()));
    QCOMPARE(dashboard_->pushLoader->text(), status);
    if (taken) {
      QVERIFY(watermark_within(before, QDateTime::currentDateTime()));
      QCOMPARE(config("reset"), std::string("no"));
    } else {
      QCOMPARE(config("last_date"), std::string(kDefaultWatermark));
      QCOMPARE(config("reset"), std::string("yes"));
    }

    const auto bodies = pushes(*running);
    QCOMPARE(bodies.size(), std::size_t(1));
    QCOMPARE(bodies[0]["reset"], Json("yes"));
    QVERIFY(bodies[0]["att"].get<std::string>().size() > 2);

    QStringList expected{"pushLoader: -"};
    if (box) expected << "box: Error";
    expected << "pushLoader: " + status;
    QCOMPARE(watch.seen(), expected);
    QMessageBox* open = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* found = qobject_cast<QMessageBox*>(widget);
      if (found && found->isVisible()) open = found;
    }
    QCOMPARE(open != nullptr, box);
    if (!open) return;
    QVERIFY(open->text().contains("Look here"));
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    open->button(QMessageBox::Ok)->click();
  }

  // The dashboard's first push connects with the stored communication key.
  void firstPush_usesTheStoredCommunicationKey() {
    const auto running = service("keyed");
    QVERIFY2(running->ready(), qPrintable(running->output()));
    prepare(kKeyed, kDefaultWatermark, "no", running->url(), kKey);

    DashboardScreen other(Params().with("screen", get_screen()));
    QTRY_COMPARE_WITH_TIMEOUT(other.pushLoader->text(), QStringLiteral("DATA UPLOADED"), 15000);
    other.close();
    QCOMPARE(dump(db_path("keyed")), (std::vector<Json>{Json{{"user_id", "21"},
                                                             {"date", "2024-04-01"},
                                                             {"first_in", "2024-04-01 08:00:00"},
                                                             {"last_out", "2024-04-01 16:00:00"}}}));
  }

  // A terminal that answers the echo but cannot be read while another one is read and uploaded:
  // the watermark stays, so once it can be read its punches are sent, older ones included.
  void terminalUnreadableForOneCycle_keepsItsPunches() {
    const auto running = service("late");
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const QDateTime punched = QDateTime::currentDateTime().addSecs(-60);
    cycle(prepare(kPunching + "=" + kLate, kDefaultWatermark, "no", running->url()));
    QVERIFY2(dashboard_->pushLoader->text().startsWith(QStringLiteral("DATA UPLOADED. NOT READ: ") + kLate),
             qPrintable(dashboard_->pushLoader->text()));
    QCOMPARE(QString::fromStdString(read_user_data()["config"]["last_date"].get<std::string>()),
             QString(kDefaultWatermark));

    const QString late_file = dir_.filePath("late.csv");
    QVERIFY(write_punch_file(late_file, {{"31", punched.toString("yyyy-MM-dd HH:mm:ss")}}));
    SimProcess late;
    QVERIFY2(late.start(kLate, {"--punches", late_file}, 4370), qPrintable(late.errors()));
    cycle(read_user_data());
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("DATA UPLOADED"));
    QCOMPARE(pushes(*running).size(), std::size_t(2));
    QVERIFY(pushes(*running).back()["att"].get<std::string>().find(
                punched.toString("yyyy-MM-dd HH:mm:ss").toStdString()) != std::string::npos);
    QVERIFY(read_user_data()["config"]["last_date"].get<std::string>() != kDefaultWatermark);
  }

  // A cycle on another thread, as a countdown push runs: it touches no label itself; its texts
  // reach the GUI thread afterwards, the status before the last-push time.
  void textsOfAnotherThread_reachTheGuiThreadInOrder() {
    const auto running = service("threaded");
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const Json record = prepare(kPunching, kDefaultWatermark, "no", running->url());
    dashboard_->pushLoader->setText("-");
    dashboard_->lastUpdate->setText("-");
    LabelWatch watch({dashboard_->pushLoader, dashboard_->lastUpdate});

    std::atomic<bool> done{false};
    std::thread cycle_thread([&] {
      renderSendPushData(dashboard_.get(), record);
      done = true;
    });
    // No event is processed while the cycle runs, so no text can have been applied yet.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cycle_thread.join();
    QCOMPARE(dashboard_->pushLoader->text(), QStringLiteral("-"));
    QCOMPARE(dashboard_->lastUpdate->text(), QStringLiteral("-"));

    QTRY_VERIFY_WITH_TIMEOUT(dashboard_->lastUpdate->text().startsWith("Last Push: "), 5000);
    const QStringList seen = watch.seen();
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], QStringLiteral("pushLoader: DATA UPLOADED"));
    QVERIFY2(seen[1].startsWith("lastUpdate: Last Push: "), qPrintable(seen.join(" | ")));
    QCOMPARE(dump(db_path("threaded")), kSummaries);
  }
};

QTEST_MAIN(PushRoadTest)
#include "tst_push_road.moc"
