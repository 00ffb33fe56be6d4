// What happens to terminals and to the service between push cycles, against the project's
// simulator and development service: logs cleared or refilled while the service is down, a
// terminal added later or swapped, a "view" reply, a terminal that drips its log. At the end the
// service holds every day the simulators were given, counted from its own store.
#include <QtTest>

#include <QApplication>
#include <QMessageBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <map>
#include <memory>
#include <set>

#include "lib/core/PushCycle.h"
#include "lib/helpers/Helpers.h"
#include "lib/helpers/Remote.h"
#include "lib/journal/PunchJournal.h"
#include "support/DevServiceProcess.h"
#include "support/SimProcess.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

const QString kServiceAddress = QStringLiteral("127.0.71.1");
const std::map<QString, QString> kTerminals = {{"A", "127.0.71.2"}, {"B", "127.0.71.3"}};

// The punch files the simulators are started with: three users over three days, two users over
// two days long before, and the same users later.
const std::map<QString, QList<SimPunchLine>> kPunches = {
    {"first",
     {{"1", "2024-05-01 08:00:00"},
      {"1", "2024-05-01 17:00:00"},
      {"2", "2024-05-01 08:10:00"},
      {"2", "2024-05-02 08:00:00"},
      {"2", "2024-05-02 16:00:00"},
      {"3", "2024-05-03 09:00:00"}}},
    {"older", {{"4", "2024-04-10 08:00:00"}, {"4", "2024-04-10 17:00:00"}, {"5", "2024-04-11 07:30:00"}}},
    {"later",
     {{"6", "2024-05-04 08:00:00"},
      {"6", "2024-05-04 17:00:00"},
      {"7", "2024-05-04 08:30:00"},
      {"7", "2024-05-05 08:30:00"}}},
    {"empty", {}},
    // "first" with more punches after it: the same log, grown.
    {"grown",
     {{"1", "2024-05-01 08:00:00"},
      {"1", "2024-05-01 17:00:00"},
      {"2", "2024-05-01 08:10:00"},
      {"2", "2024-05-02 08:00:00"},
      {"2", "2024-05-02 16:00:00"},
      {"3", "2024-05-03 09:00:00"},
      {"3", "2024-05-03 17:30:00"},
      {"6", "2024-05-04 08:00:00"}}},
};

// "user date" of each day in these files.
std::set<std::string> days_of(const QStringList& files) {
  std::set<std::string> days;
  for (const QString& file : files) {
    for (const SimPunchLine& punch : kPunches.at(file))
      days.insert(punch.user_id.toStdString() + " " + punch.time.left(10).toStdString());
  }
  return days;
}

quint16 closed_port() {
  QTcpServer probe;
  probe.listen(QHostAddress(kServiceAddress), 0);
  return probe.serverPort();
}

struct SilentView : PushView {
  std::string status;
  void show_status(const std::string& text) override { status = text; }
  void show_last_push(const QDateTime&) override {}
};

}  // namespace

class PushScenariosTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestStore> store_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::shared_ptr<journal::PunchJournal> journal_;
  std::shared_ptr<TerminalReads> reads_;
  std::map<QString, std::unique_ptr<SimProcess>> sims_;
  std::unique_ptr<DevServiceProcess> service_;
  std::unique_ptr<DevServiceProcess> viewing_;
  std::chrono::milliseconds upload_after_ = std::chrono::seconds(45);
  QStringList statuses_;

  QString db() const { return dir_->filePath("service.db"); }

  bool start_sim(const QString& name, const QStringList& punches_and_switches) {
    sims_.erase(name);
    const QString file = dir_->filePath(name + "-" + punches_and_switches.at(0) + ".csv");
    if (!write_punch_file(file, kPunches.at(punches_and_switches.at(0)))) return false;
    auto sim = std::make_unique<SimProcess>();
    const bool started = sim->start(kTerminals.at(name), QStringList{"--punches", file} + punches_and_switches.mid(1),
                                    4370);
    if (!started) qWarning("%s", qPrintable(sim->errors()));
    sims_[name] = std::move(sim);
    return started;
  }

  void set_base_url(const QString& url) {
    update_user_data([&](Json& record) { record["config"]["base_url"] = url.toStdString(); });
  }

  // One cycle on a thread of its own, as the countdown runs it, while this thread shows boxes.
  void cycle() {
    PushServices services = PushServices::with_defaults();
    services.sweep = [](const std::vector<std::string>& pieces) { return pieces; };
    services.upload = [](const Json& body) { return remote(Params(), "push", body); };
    services.journal = journal_;
    services.reads = reads_;
    services.upload_after = upload_after_;
    SilentView view;
    const Json record = read_user_data();
    std::unique_ptr<QThread> worker(QThread::create([&] { run_push_cycle(view, record, services); }));
    worker->start();
    while (!worker->wait(10)) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    statuses_ << QString::fromStdString(view.status);
  }

  std::set<std::string> days_at_service() const {
    std::set<std::string> days;
    for (const Json& day : DevServiceProcess::dump_days(db()))
      days.insert(day["user_id"].get<std::string>() + " " + day["date"].get<std::string>());
    return days;
  }

 private slots:
  void init() {
    store_ = std::make_unique<TestStore>();
    dir_ = std::make_unique<QTemporaryDir>();
    journal_ = journal::PunchJournal::open(dir_->filePath("punches.sqlite").toStdString());
    reads_ = std::make_shared<TerminalReads>();
    upload_after_ = std::chrono::seconds(45);
    statuses_.clear();
    ensure_user_data();
    update_user_data([](Json& record) { record["ins"] = Json::object({{"service_name", "Scenario School"}}); });
    service_ = std::make_unique<DevServiceProcess>(QStringList{"--http", "--db", db()}, kServiceAddress);
    QVERIFY2(service_->ready(), qPrintable(service_->output()));
  }

  void cleanup() {
    // The reads of a long list go on after their cycle's upload time.
    QVERIFY(reads_->wait_idle(std::chrono::seconds(150)));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
    }
    sims_.clear();
    viewing_.reset();
    service_.reset();
    journal_.reset();
    store_.reset();
  }

  // Steps: "sim NAME FILE [switches]" (re)starts a simulator, "list A=B [N]" stores the address list
  // (with N addresses where nothing listens), "down" / "up" / "view" point the client at a closed
  // port, the service, or one answering "view", "cycle" runs one, "upload after MS" sets the
  // cycle's upload time, "wait" waits for every read still running, "box open" checks that the
  // service's "view" box is still open.
  void everyDayArrives_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("files");     // whose days the service must hold at the end
    QTest::addColumn<QStringList>("statuses");  // of the cycles, in order; "TEXT*" for any starting so
    // A terminal refuses an empty log as it refuses a failed query: it counts as not read, and what
    // the journal holds from it goes up all the same.
    QTest::newRow("log cleared while the service is down")
        << QStringList{"sim A first", "list A", "down", "cycle", "sim A empty", "up", "cycle"} << QStringList{"first"}
        << QStringList{"Exceptionoccured", "NO DEVICE CONNECTED"};
    QTest::newRow("log refilled past its old count while the service is down")
        << QStringList{"sim A first", "list A", "down", "cycle", "sim A later", "up", "cycle"}
        << QStringList{"first", "later"} << QStringList{"Exceptionoccured", "DATA UPLOADED"};
    QTest::newRow("terminal added later, with punches older than the watermark")
        << QStringList{"sim A first", "list A", "up", "cycle", "sim B older", "list A=B", "cycle"}
        << QStringList{"first", "older"} << QStringList{"DATA UPLOADED", "DATA UPLOADED"};
    QTest::newRow("terminal swapped for one of another serial")
        << QStringList{"sim A first", "list A", "down", "cycle", "sim A later --serial SWAPPED0001", "up", "cycle"}
        << QStringList{"first", "later"} << QStringList{"Exceptionoccured", "DATA UPLOADED"};
    // Read from its mark on (the tail only) while the service is down: the tail's punches are
    // journaled before the mark moves past them, so a log cleared afterwards loses none of them.
    QTest::newRow("log grown, read from its mark while the service is down")
        << QStringList{"sim A first", "list A", "up",          "cycle", "sim A grown --direct-threshold 0",
                       "down",        "cycle",  "sim A empty", "up",    "cycle"}
        << QStringList{"grown"} << QStringList{"DATA UPLOADED", "Exceptionoccured", "NO DEVICE CONNECTED"};
    QTest::newRow("view reply, then a healthy service")
        << QStringList{"sim A first", "list A", "view", "cycle", "box open", "up", "cycle", "box open"}
        << QStringList{"first"} << QStringList{"Error View", "DATA UPLOADED"};
    // More than 1,000 addresses are not swept: what the journal holds goes up all the same.
    QTest::newRow("10,000 addresses") << QStringList{"sim A first", "list A", "down", "cycle",
                                                     "list A 9999", "up",     "cycle"}
                                      << QStringList{"first"} << QStringList{"Exceptionoccured", "NO DEVICE CONNECTED"};
    QTest::newRow("1,000 addresses, one a terminal")
        << QStringList{"sim A first", "list A 999", "up", "cycle"} << QStringList{"first"}
        << QStringList{"DATA UPLOADED. NOT READ: 127.1.0.1 (*"};
    QTest::newRow("one dripping terminal beside a good one")
        << QStringList{"sim A first", "sim B later --rate 1", "list A=B", "up", "upload after 3000", "cycle", "wait",
                       "cycle"}
        << QStringList{"first", "later"} << QStringList{"*", "DATA UPLOADED"};
  }
  void everyDayArrives() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, files);
    QFETCH(QStringList, statuses);
    for (const QString& step : steps) {
      const QStringList words = step.split(' ');
      if (words[0] == "sim") {
        QVERIFY2(start_sim(words[1], words.mid(2)), qPrintable(step));
      } else if (words[0] == "list") {
        QStringList addresses;
        for (const QString& name : words[1].split('=')) addresses << kTerminals.at(name);
        // "list A 999": A and 999 loopback addresses where no terminal listens.
        for (int i = 0; words.size() > 2 && i < words[2].toInt(); ++i)
          addresses << QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
        update_user_data([&](Json& record) { record["config"]["ips"] = addresses.join('=').toStdString(); });
      } else if (step == "down") {
        set_base_url(QStringLiteral("http://%1:%2/").arg(kServiceAddress).arg(closed_port()));
      } else if (step == "up") {
        set_base_url(service_->url());
      } else if (step == "view") {
        viewing_ = std::make_unique<DevServiceProcess>(QStringList{"--http", "--db", dir_->filePath("view.db"),
                                                                   "--reply-type", "view"},
                                                       kServiceAddress);
        QVERIFY2(viewing_->ready(), qPrintable(viewing_->output()));
        set_base_url(viewing_->url());
      } else if (words[0] == "upload") {
        upload_after_ = std::chrono::milliseconds(words[2].toInt());
      } else if (step == "wait") {
        QVERIFY(reads_->wait_idle(std::chrono::seconds(60)));
      } else if (step == "cycle") {
        cycle();
      } else if (step == "box open") {
        bool open = false;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
          if (auto* box = qobject_cast<QMessageBox*>(widget)) open = open || box->isVisible();
        }
        QVERIFY2(open, "the service's view box is no longer open");
      }
    }
    QCOMPARE(statuses_.size(), statuses.size());
    for (int i = 0; i < statuses.size(); ++i) {
      if (statuses[i].endsWith('*'))
        QVERIFY2(statuses_[i].startsWith(statuses[i].chopped(1)), qPrintable(statuses_[i]));
      else QCOMPARE(statuses_[i], statuses[i]);
    }
    const std::set<std::string> expected = days_of(files);
    const std::set<std::string> held = days_at_service();
    QCOMPARE(held.size(), expected.size());
    QCOMPARE(held, expected);
    QCOMPARE(journal_->totals().undelivered, std::int64_t(0));
  }

  // The good terminal's punches reach the service within the cycle's upload time, while the
  // dripping one is still being read.
  void drippingTerminal_holdsTheGoodOneBackNoLongerThanTheUploadTime() {
    QVERIFY(start_sim("A", {"first"}));
    QVERIFY(start_sim("B", {"later", "--rate", "1"}));
    update_user_data(
        [&](Json& record) { record["config"]["ips"] = (kTerminals.at("A") + "=" + kTerminals.at("B")).toStdString(); });
    set_base_url(service_->url());
    upload_after_ = std::chrono::seconds(3);
    cycle();
    QVERIFY2(statuses_.back().startsWith("DATA UPLOADED. NOT READ: " + kTerminals.at("B") + " (still being read"),
             qPrintable(statuses_.back()));
    QCOMPARE(days_at_service(), days_of({"first"}));
  }
};

QTEST_MAIN(PushScenariosTest)
#include "tst_push_scenarios.moc"
