// The whole road as processes: two simulated terminals with different record layouts, the
// development service over plain http, and the client program signed in from a seeded record.
// The service's database must end up with exactly the day summaries of the terminals' punches,
// and a second run of the client must send nothing. The same with a simulated terminal that
// pushes its punches to the client's push receiver instead of being read.
#include <QtTest>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>
#include <map>

#include "lib/helpers/Helpers.h"
#include "support/DevServiceProcess.h"
#include "support/SimProcess.h"
#include "support/TestChild.h"

using jsontext::Json;

namespace {

const QString kServiceAddress = "127.0.60.1";
const QString kTerminalA = "127.0.60.2";
const QString kTerminalB = "127.0.60.3";

// Punches of 12 users over 4 days, 3 to 5 a day each, shuffled over both terminals and out of
// time order; some punches are held by both terminals, and some users punch once a day.
void make_punches(QList<SimPunchLine>& a, QList<SimPunchLine>& b) {
  QRandomGenerator random(20240506);
  for (int user = 1; user <= 12; ++user) {
    for (int day = 6; day <= 9; ++day) {
      const int count = user % 4 == 0 ? 1 : 3 + static_cast<int>(random.bounded(3));
      for (int i = 0; i < count; ++i) {
        const QTime time(6 + static_cast<int>(random.bounded(14)), static_cast<int>(random.bounded(60)),
                         static_cast<int>(random.bounded(60)));
        const SimPunchLine punch{
            QString::number(user),
            QStringLiteral("2024-05-%1 %2").arg(day, 2, 10, QChar('0')).arg(time.toString("HH:mm:ss"))};
        const quint32 where = random.bounded(5);
        if (where < 2 || count == 1) a.insert(static_cast<int>(random.bounded(a.size() + 1)), punch);
        if (where >= 2 || (count == 1 && user % 8 == 0))
          b.insert(static_cast<int>(random.bounded(b.size() + 1)), punch);
      }
    }
  }
}

// The day summaries of the punches worked out here: per user per day the earliest and latest
// time, the latest null when it equals the earliest; ordered by user and day.
std::vector<Json> day_summaries(const QList<SimPunchLine>& punches) {
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> days;
  for (const SimPunchLine& punch : punches) {
    const std::string time = punch.time.toStdString();
    const auto key = std::make_pair(punch.user_id.toStdString(), time.substr(0, 10));
    auto [it, fresh] = days.emplace(key, std::make_pair(time, time));
    if (!fresh) {
      it->second.first = std::min(it->second.first, time);
      it->second.second = std::max(it->second.second, time);
    }
  }
  std::vector<Json> rows;
  for (const auto& [key, span] : days) {
    rows.push_back(Json{{"user_id", key.first},
                        {"date", key.second},
                        {"first_in", span.first},
                        {"last_out", span.first == span.second ? Json(nullptr) : Json(span.second)}});
  }
  return rows;
}

std::vector<Json> sorted(std::vector<Json> rows) {
  std::sort(rows.begin(), rows.end(), [](const Json& l, const Json& r) {
    return std::make_pair(l["user_id"].dump(), l["date"].dump()) <
           std::make_pair(r["user_id"].dump(), r["date"].dump());
  });
  return rows;
}

std::vector<Json> dump(const QString& db) { return sorted(DevServiceProcess::dump_days(db)); }

// Every post to the push route, also one with nothing in it: the client sends none of those.
int push_count(const DevServiceProcess& service) {
  int count = 0;
  for (const Json& request : service.requests())
    if (request["path"] == "/api/v1/send-data") ++count;
  return count;
}

// The client's stored record as it is on disk now.
Json stored() {
  QSettings settings(QSettings::NativeFormat, QSettings::UserScope, kOrganisation, kApplication);
  settings.sync();
  Json record;
  if (!jsontext::try_parse(settings.value(kUserDataKey).toString().toStdString(), record)) return Json::object();
  return record;
}

std::string stored_config(const char* member) {
  const Json record = stored();
  const auto config = record.find("config");
  if (config == record.end() || !config->contains(member)) return {};
  return (*config)[member].is_string() ? (*config)[member].get<std::string>() : std::string();
}

// A zorvik-termsim child that pushes to a receiver at `to` (HOST:PORT), ready once it printed its
// "pushing to" line; stopped by its pid when the object goes.
class PusherProcess {
 public:
  PusherProcess(const QString& to, const QString& serial, const QString& punch_file) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    start_test_child(process_, QProcessEnvironment::systemEnvironment().value("ZORVIK_BIN_DIR") + "/zorvik-termsim",
                     {"--push-to", to, "--serial", serial, "--punches", punch_file});
  }
  ~PusherProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }

  bool ready() {
    if (!process_.waitForStarted(5000)) return false;
    const QDeadlineTimer deadline(10000);
    while (!output_.contains("pushing to") && !deadline.hasExpired())
      if (process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) output_ += process_.readAll();
    return output_.contains("pushing to");
  }
  QString output() {
    output_ += process_.readAll();
    return QString::fromUtf8(output_);
  }

 private:
  QProcess process_;
  QByteArray output_;
};

// The client program as a child: offscreen, its settings in `config_home`, run from the source
// dir (its images); stopped by its pid, and ended with the test.
class ClientProcess {
 public:
  explicit ClientProcess(const QString& config_home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", config_home);
    env.insert("XDG_DATA_HOME", config_home + "/data");  // the punch journal
    process_.setProcessEnvironment(env);
    process_.setWorkingDirectory(env.value("ZORVIK_SOURCE_DIR", QDir::currentPath()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    start_test_child(process_, env.value("ZORVIK_BIN_DIR") + "/zorvik", QStringList{});
  }
  ~ClientProcess() { stop(); }

  bool started() { return process_.waitForStarted(5000); }
  bool running() const { return process_.state() == QProcess::Running; }
  QString output() { return QString::fromLocal8Bit(process_.readAll()); }

  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }

 private:
  QProcess process_;
};

}  // namespace

class EndToEndTest : public QObject {
  Q_OBJECT

 private slots:
  void punchesOfTwoTerminals_reachTheServiceOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());

    QList<SimPunchLine> a, b;
    make_punches(a, b);
    const QString file_a = dir.filePath("a.csv"), file_b = dir.filePath("b.csv");
    QVERIFY(write_punch_file(file_a, a));
    QVERIFY(write_punch_file(file_b, b));
    SimProcess terminal_a, terminal_b;
    QVERIFY2(terminal_a.start(kTerminalA, {"--punches", file_a, "--record-size", "40"}, 4370),
             qPrintable(terminal_a.errors()));
    QVERIFY2(terminal_b.start(kTerminalB, {"--punches", file_b, "--record-size", "8"}, 4370),
             qPrintable(terminal_b.errors()));

    const QString db = dir.filePath("days.db");
    DevServiceProcess service({"--http", "--db", db}, kServiceAddress);
    QVERIFY2(service.ready(), qPrintable(service.output()));

    // Signed in, first run: the default watermark, and a reset asked for.
    ensure_user_data();
    update_user_data([&](Json& record) {
      record["user"] = Json::object({{"id", 5}, {"name", "Operator"}});
      record["ins"] = Json::object({{"id", 9}, {"service_name", "End School"}});
      record["config"]["base_url"] = service.url().toStdString();
      record["config"]["ips"] = (kTerminalA + "=" + kTerminalB).toStdString();
      record["config"]["reset"] = "yes";
    });
    QCOMPARE(stored_config("last_date"), std::string(kDefaultWatermark));

    const std::vector<Json> expected = day_summaries(a + b);
    QVERIFY(expected.size() > 40);
    {
      ClientProcess client(dir.path());
      QVERIFY(client.started());
      QTRY_VERIFY_WITH_TIMEOUT(dump(db) == expected || !client.running(), 30000);
      QCOMPARE(dump(db), expected);
      QTRY_VERIFY_WITH_TIMEOUT(stored_config("last_date") != kDefaultWatermark, 10000);
      QVERIFY2(client.running(), qPrintable(client.output()));
      client.stop();
    }
    QCOMPARE(push_count(service), 1);
    const std::string first_watermark = stored_config("last_date");
    QCOMPARE(stored_config("reset"), std::string("no"));
    QCOMPARE(stored()["config"]["ips"], Json((kTerminalA + "=" + kTerminalB).toStdString()));

    // The second run starts at least a second later, so that its watermark differs.
    const QDateTime mark = QDateTime::fromString(QString::fromStdString(first_watermark), "yyyy-MM-dd HH:mm:ss");
    QVERIFY(mark.isValid());
    QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentDateTime() >= mark.addSecs(3), 10000);
    {
      ClientProcess client(dir.path());
      QVERIFY(client.started());
      // Terminals read with nothing new: the watermark moves and nothing is posted.
      QTRY_VERIFY_WITH_TIMEOUT(stored_config("last_date") != first_watermark || !client.running(), 30000);
      QVERIFY2(client.running(), qPrintable(client.output()));
      client.stop();
    }
    QCOMPARE(push_count(service), 1);
    QCOMPARE(dump(db), expected);
  }

  // A terminal the operator accepted pushes its punches in batches; they go up to the service
  // within seconds of their arrival, without a terminal to read, and exactly once: when client and
  // terminal start again and the terminal sends every punch again, only what is new goes up.
  void pushedPunches_reachTheServiceSoonAndOnce() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    qputenv("XDG_DATA_HOME", dir.filePath("data").toUtf8());

    QList<SimPunchLine> a, b;
    make_punches(a, b);
    const QList<SimPunchLine> punches = a + b;
    const QString punch_file = dir.filePath("pushed.csv");
    QVERIFY(write_punch_file(punch_file, punches));

    const QString db = dir.filePath("days.db");
    DevServiceProcess service({"--http", "--db", db}, kServiceAddress);
    QVERIFY2(service.ready(), qPrintable(service.output()));

    const QString serial = "E2E-PUSH-1";
    const int port = 18081;
    ensure_user_data();
    update_user_data([&](Json& record) {
      record["user"] = Json::object({{"id", 5}, {"name", "Operator"}});
      record["ins"] = Json::object({{"id", 9}, {"service_name", "End School"}});
      record["config"]["base_url"] = service.url().toStdString();
      record["config"]["ips"] = "";
      record["config"]["push"] = Json{{"enabled", true}, {"port", port}, {"accepted", {serial.toStdString()}}};
    });

    const std::vector<Json> expected = day_summaries(punches);
    QVERIFY(expected.size() > 40);
    {
      ClientProcess client(dir.path());
      QVERIFY(client.started());
      PusherProcess terminal(QStringLiteral("127.0.0.1:%1").arg(port), serial, punch_file);
      QVERIFY2(terminal.ready(), qPrintable(terminal.output()));
      // Paced uploads: at most one every 10 s, the first within 10 s of the batch; the minute's
      // countdown has nothing to read.
      QTRY_VERIFY_WITH_TIMEOUT(dump(db) == expected || !client.running(), 30000);
      QVERIFY2(client.running(), qPrintable(client.output()));
      QCOMPARE(dump(db), expected);
      QVERIFY(push_count(service) >= 1);
      const Json cursors = stored()["config"]["push"]["stamps"];
      QVERIFY2(cursors.contains(serial.toStdString()), cursors.dump().c_str());
      client.stop();
    }
    const int pushes = push_count(service);
    {
      // The simulator takes no notice of the stamp it is told: it sends all its punches again, and
      // one new one. Only the new punch's day goes up.
      const QList<SimPunchLine> again = punches + QList<SimPunchLine>{{"99", "2024-05-10 08:00:00"}};
      const QString again_file = dir.filePath("again.csv");
      QVERIFY(write_punch_file(again_file, again));
      ClientProcess client(dir.path());
      QVERIFY(client.started());
      PusherProcess terminal(QStringLiteral("127.0.0.1:%1").arg(port), serial, again_file);
      QVERIFY2(terminal.ready(), qPrintable(terminal.output()));
      QTRY_VERIFY_WITH_TIMEOUT(dump(db) == day_summaries(again) || !client.running(), 30000);
      QVERIFY2(client.running(), qPrintable(client.output()));
      QCOMPARE(dump(db), day_summaries(again));
      client.stop();
    }
    std::size_t day_records_again = 0;
    const std::vector<Json> requests = service.requests();
    int seen = 0;
    for (const Json& request : requests) {
      if (request["path"] != "/api/v1/send-data" || ++seen <= pushes) continue;
      day_records_again +=
          jsontext::parse(jsontext::parse(request["body"].get<std::string>())["att"].get<std::string>()).size();
    }
    QCOMPARE(day_records_again, std::size_t(1));
  }
};

QTEST_MAIN(EndToEndTest)
#include "tst_e2e_road.moc"
