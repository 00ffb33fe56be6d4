// The push cycle's outcomes and when the watermark moves, with terminals and service in memory.
#include <QtTest>

#include <set>

#include "lib/core/PushCycle.h"
#include "lib/core/TerminalHealth.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"
#include "platform/icmp/IcmpEcho.h"
#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"
#include "support/FakeTerminals.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

struct RecordingView : PushView {
  std::vector<std::string> statuses;
  std::vector<std::string> details;
  void show_detail(const std::string& text) override { details.push_back(text); }
  int last_push_shown = 0;
  QDateTime last_push;
  void show_status(const std::string& text) override { statuses.push_back(text); }
  void show_last_push(const QDateTime& when) override {
    ++last_push_shown;
    last_push = when;
  }
};

const QDateTime kStart(QDate(2024, 3, 5), QTime(17, 7, 42));

RemoteResult answer(bool success, const std::string& title, bool reached_service, const std::string& type = "") {
  RemoteResult result;
  result.reply_type = type.empty() && success ? "success" : type;
  result.success = success;
  result.title = title;
  result.reached_service = reached_service;
  result.http_status = reached_service ? 200 : 0;
  return result;
}

}  // namespace

class PushCycleTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;
  std::unique_ptr<QTemporaryDir> journal_dir_;
  std::shared_ptr<journal::PunchJournal> journal_;
  FakeTerminals terminals_;
  std::shared_ptr<TerminalReads> reads_;
  std::vector<std::string> answering_;  // addresses the fake sweep finds
  std::vector<Json> uploads_;
  RemoteResult reply_;
  QDateTime now_ = kStart;  // what the cycle's clock says

  PushServices services() {
    PushServices s;
    s.sweep = [this](const std::vector<std::string>& pieces) {
      std::vector<std::string> found;
      for (const auto& piece : pieces)
        if (std::find(answering_.begin(), answering_.end(), piece) != answering_.end()) found.push_back(piece);
      return found;
    };
    s.terminals = [this](const Json&) { return ZkLib(0, terminals_.connector()); };
    s.upload = [this](const Json& body) {
      uploads_.push_back(body);
      return reply_;
    };
    s.now = [this] { return now_; };
    s.journal = journal_;
    s.reads = reads_;
    return s;
  }

  void store(const std::string& ips, const std::string& last_date, const std::string& reset) {
    update_user_data([&](Json& record) {
      record["ins"] = Json::object({{"service_name", "S"}});
      record["config"]["ips"] = ips;
      record["config"]["last_date"] = last_date;
      record["config"]["reset"] = reset;
    });
  }

  static std::string stored(const char* member) { return read_user_data()["config"][member].get<std::string>(); }

  // A stored mark of a fake terminal with the default serial.
  static Json position_mark(std::size_t count, const std::string& user_id, const std::string& time) {
    return Json::object({{"serial", "FAKE0001"}, {"count", count}, {"user_id", user_id}, {"time", time}});
  }

  // The user ids of an upload's day summaries.
  static std::set<std::string> users_in(const Json& upload) {
    std::set<std::string> users;
    for (const Json& day : jsontext::parse(upload["att"].get<std::string>()))
      users.insert(day["user_id"].get<std::string>());
    return users;
  }

  // One cycle on the record as stored now.
  PushCycleResult cycle(RecordingView& view) { return run_push_cycle(view, read_user_data(), services()); }

 private slots:
  void initTestCase() { QVERIFY(store_.valid()); }

  // A read a test left held is let go, and every read has ended before the next test.
  void cleanup() {
    terminals_.clear();
    QVERIFY(reads_->wait_idle(std::chrono::seconds(10)));
  }

  void init() {
    journal_dir_ = std::make_unique<QTemporaryDir>();
    journal_ = journal::PunchJournal::open(journal_dir_->filePath("punches.sqlite").toStdString());
    TestStore::remove();
    ensure_user_data();
    terminals_.clear();
    reads_ = std::make_shared<TerminalReads>();
    answering_.clear();
    uploads_.clear();
    reply_ = answer(true, "ok", true);
    now_ = kStart;
    terminals_.punch("t1", "7", "2024-03-05 08:59:12");
    terminals_.punch("t1", "7", "2024-03-05 17:31:05");
  }

  // `listed read days` are the result's terminals_listed, terminals_read and day_records.
  void outcomes_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("uploaded");
    QTest::addColumn<bool>("watermarkMoves");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<bool>("accepted");

    using O = PushOutcome;
    const auto row = [](const char* name, const char* ips, QStringList answering, const char* setup, const char* status,
                        bool uploaded, bool moves, O outcome, QList<int> counts, bool accepted) {
      QTest::newRow(name) << ips << answering << setup << status << uploaded << moves << int(outcome) << counts
                          << accepted;
    };
    row("empty list, no answer", "", {}, "", kNoDeviceConnected, false, false, O::NoDevice, {0, 0, 0}, false);
    row("answering but refusing", "t9", {"t9"}, "refuse", kNoDeviceConnected, false, false, O::NoDevice, {1, 0, 0},
        false);
    row("worker fails", "t1", {"t1"}, "drop", kWorkerFailed, false, false, O::WorkerFailed, {1, 0, 0}, false);
    row("nothing new", "t1", {"t1"}, "marked at its end", kUpToDate, false, true, O::NothingNew, {1, 1, 0}, true);
    row("uploaded", "t1", {"t1"}, "", kDataUploaded, true, true, O::Uploaded, {1, 1, 1}, true);
    row("service says noUpdate", "t1", {"t1"}, "noUpdate", "Nothing changed", true, true, O::UploadRefused, {1, 1, 1},
        true);
    // "error" and "view" answers mean the service did not take the data: everything stays, and the
    // same punches go with the next push.
    row("service says error", "t1", {"t1"}, "error", "Error occured", true, false, O::UploadRefused, {1, 1, 1}, false);
    row("service says view", "t1", {"t1"}, "view", "Error View", true, false, O::UploadRefused, {1, 1, 1}, false);
    row("upload lost in transit", "t1", {"t1"}, "lost", "Exceptionoccured", true, false, O::UploadLost, {1, 1, 1},
        false);
    row("empty view", "t1", {"t1"}, "empty view", "Empty view", true, false, O::UploadLost, {1, 1, 1}, false);
    // A success names the listed terminals it is missing, and why.
    row("one of two terminals unread", "t1=t9", {"t1", "t9"}, "refuse",
        "DATA UPLOADED. NOT READ: t9 (connection refused)", true, false, O::Uploaded, {2, 1, 1}, true);
    row("one of two terminals silent, nothing on its port", "t1=t8", {"t1"}, "",
        "DATA UPLOADED. NOT READ: t8 (no reply to ping, and port 4370 closed)", true, false, O::Uploaded, {2, 1, 1},
        true);
    // The echo is a hint, not a gate: a terminal that drops echoes but serves its port is read.
    row("one of two terminals drops echoes but serves", "t1=t2", {"t1"}, "t2 serves", kDataUploaded, true, true,
        O::Uploaded, {2, 2, 1}, true);
    row("the only terminal drops echoes but serves", "t1", {}, "", kDataUploaded, true, true, O::Uploaded, {1, 1, 1},
        true);
    row("a terminal on another port", "t1:4371", {"t1:4371"}, "", kDataUploaded, true, true, O::Uploaded, {1, 1, 1},
        true);
    row("an empty piece is no terminal", "t1=", {"t1"}, "", kDataUploaded, true, true, O::Uploaded, {1, 1, 1}, true);
  }

  void outcomes() {
    QFETCH(QString, ips);
    QFETCH(QStringList, answering);
    QFETCH(QString, setup);
    QFETCH(QString, status);
    QFETCH(bool, uploaded);
    QFETCH(bool, watermarkMoves);
    QFETCH(int, outcome);
    QFETCH(QList<int>, counts);
    QFETCH(bool, accepted);
    for (const auto& a : answering) answering_.push_back(a.toStdString());
    if (setup == "refuse") terminals_.at("t9").refuses = true;
    if (setup == "drop") terminals_.at("t1").fails = FakeTerminal::Fails::attendance;
    if (setup == "t2 serves") terminals_.at("t2");
    if (setup == "noUpdate") reply_ = answer(false, "Nothing changed", true, "noUpdate");
    if (setup == "error") reply_ = answer(false, "Error occured", true, "error");
    if (setup == "view") reply_ = answer(false, "Error View", true, "view");
    if (setup == "lost") reply_ = answer(false, "Exceptionoccured", false);
    if (setup == "empty view") reply_ = answer(false, "Empty view", false);
    store(ips.toStdString(), kDefaultWatermark, "no");
    if (setup == "marked at its end") {
      update_user_data([](Json& record) {
        record["config"]["marks"] = Json({{"t1", position_mark(2, "7", "2024-03-05 17:31:05")}});
      });
    }
    const std::string before = stored("last_date");

    RecordingView view;
    const PushCycleResult result = cycle(view);
    QCOMPARE(view.statuses, std::vector<std::string>{status.toStdString()});
    QCOMPARE(view.last_push_shown, 1);
    QCOMPARE(!uploads_.empty(), uploaded);
    QCOMPARE(stored("last_date"), watermarkMoves ? std::string("2024-03-05 17:07:41") : before);

    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(result.status, status.toStdString());
    QCOMPARE((QList<int>{result.terminals_listed, result.terminals_read, int(result.day_records)}), counts);
    QCOMPARE(result.finished, kStart);
    QCOMPARE(result.accepted_at.has_value(), accepted);
    if (accepted) QCOMPARE(*result.accepted_at, kStart);
  }

  // "Last Push" is when the cycle ended, after the upload, not when it started.
  void lastPush_isTheEndOfTheCycle() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    const QDateTime replied = kStart.addSecs(95);
    PushServices s = services();
    s.upload = [this, replied](const Json& body) {
      uploads_.push_back(body);
      now_ = replied;  // the upload took a while
      return reply_;
    };
    RecordingView view;
    const PushCycleResult result = run_push_cycle(view, read_user_data(), s);
    QCOMPARE(view.last_push, replied);
    QCOMPARE(result.finished, replied);
    // The watermark still goes by the start: punches made during the cycle come next time.
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  void terminalCount_listedAndRead_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<int>("listed");
    QTest::addColumn<int>("read");
    QTest::newRow("empty list") << "" << QStringList{} << 0 << 0;
    QTest::newRow("one read") << "t1" << QStringList{"t1"} << 1 << 1;
    QTest::newRow("answering but refusing") << "t1=t9" << QStringList{"t1", "t9"} << 2 << 1;
    QTest::newRow("silent to the sweep") << "t1=t8" << QStringList{"t1"} << 2 << 1;
    QTest::newRow("an empty piece is no terminal") << "t1==" << QStringList{"t1"} << 1 << 1;
  }
  void terminalCount_listedAndRead() {
    QFETCH(QString, ips);
    QFETCH(QStringList, answering);
    QFETCH(int, listed);
    QFETCH(int, read);
    for (const auto& a : answering) answering_.push_back(a.toStdString());
    terminals_.at("t9").refuses = true;
    store(ips.toStdString(), kDefaultWatermark, "no");
    RecordingView view;
    const PushCycleResult result = run_push_cycle(view, read_user_data(), services());
    QCOMPARE(result.terminals_listed, listed);
    QCOMPARE(result.terminals_read, read);
  }

  // A terminal read although its host gave no echo is read, and says so on its line.
  void terminalReadWithoutEcho_isReadWithTheNote() {
    answering_ = {"t2"};
    terminals_.at("t2");
    store("t1=t2", kDefaultWatermark, "no");
    RecordingView view;
    const PushCycleResult result = cycle(view);
    QCOMPARE(result.terminals.size(), std::size_t(2));
    QVERIFY(result.terminals[0].read);
    QVERIFY(!result.terminals[0].echo_answered);
    QVERIFY(result.terminals[1].read);
    QVERIFY(result.terminals[1].echo_answered);
    TerminalHealth health;
    health.update(result);
    const std::vector<std::string> lines = health.lines();
    QVERIFY2(lines.at(0).ends_with(", no reply to ping"), lines.at(0).c_str());
    QVERIFY2(lines.at(1).find("ping") == std::string::npos, lines.at(1).c_str());
  }

  // Each host name of the list is looked up once a cycle, however many pieces name it; the sweep
  // echoes the address found and the terminal is connected to it, while marks and lines keep the
  // piece as listed. A name not found is not echoed nor connected to, and says why.
  void hostNames_lookedUpOncePerCycle() {
    std::vector<std::vector<std::string>> lookups;
    std::vector<std::string> swept;
    PushServices s = services();
    s.look_up = [&lookups](const std::vector<std::string>& names) {
      lookups.push_back(names);
      return HostAddresses{{"gate", "127.0.0.9"}, {"missing", ""}};
    };
    const auto sweep = s.sweep;
    s.sweep = [&swept, sweep](const std::vector<std::string>& pieces) {
      swept = pieces;
      return sweep(pieces);
    };
    answering_ = {"127.0.0.9"};
    terminals_.punch("127.0.0.9", "9", "2024-03-05 12:00:00");
    store("gate=gate:4371=missing=t1", kDefaultWatermark, "no");
    RecordingView view;
    const PushCycleResult result = run_push_cycle(view, read_user_data(), s);

    QCOMPARE(lookups, (std::vector<std::vector<std::string>>{{"gate", "missing", "t1"}}));
    QCOMPARE(swept, (std::vector<std::string>{"127.0.0.9", "127.0.0.9:4371", "", "t1"}));
    QCOMPARE(result.terminals.size(), std::size_t(4));
    QVERIFY(result.terminals[0].read);
    QVERIFY(result.terminals[0].echo_answered);
    QVERIFY(result.terminals[1].read);
    QVERIFY(!result.terminals[1].echo_answered);  // only the host's bare address answered here
    QVERIFY(!result.terminals[2].read);
    QCOMPARE(result.terminals[2].reason, std::string("cannot resolve terminal address \"missing\""));
    QCOMPARE(terminals_.count("connect missing"), std::size_t(0));
    QCOMPARE(terminals_.count("connect 127.0.0.9"), std::size_t(2));
    QVERIFY(read_user_data()["config"]["marks"].contains("gate"));
    QVERIFY(!read_user_data()["config"]["marks"].contains("127.0.0.9"));

    RecordingView next;
    run_push_cycle(next, read_user_data(), s);
    QCOMPARE(lookups.size(), std::size_t(2));
  }

  // The detail line follows the cycle: the sweep, each terminal's read as it goes, the upload and
  // where it goes; after a lost upload its cause and that the punches go with the next push.
  void detailLine_saysWhatTheCycleDoes() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    RecordingView uploaded;
    cycle(uploaded);
    const std::vector<std::string> expected{"Checking 1 terminal with ping", "Reading 1 terminal",
                                            "Reading t1: 2 of 2 records",
                                            "Uploading 1 day records to " + stored("base_url"), ""};
    QCOMPARE(uploaded.details, expected);

    reply_ = answer(false, "Exceptionoccured", false);
    reply_.cause = "no reply from the service: Connection refused";
    terminals_.punch("t1", "8", "2024-03-05 18:00:00");
    RecordingView lost;
    cycle(lost);
    QCOMPARE(lost.details.back(), "Upload to " + stored("base_url") +
                                      " failed: no reply from the service: Connection refused; the punches go with "
                                      "the next push");
  }

  // A stored list past its bounds (stored before they were checked) is not swept; what the journal
  // already holds still goes up, and the detail says why nothing was read.
  void listPastItsBounds_isNotSwept_journalStillGoesUp() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    reply_ = answer(false, "Exceptionoccured", false);
    RecordingView lost;
    cycle(lost);
    std::string many = "t1";
    for (int i = 0; i < 1000; ++i) many += "=t" + std::to_string(i + 2);
    store(many, kDefaultWatermark, "no");
    terminals_.punch("t1", "8", "2024-03-05 18:00:00");  // would go, were t1 read
    reply_ = answer(true, "ok", true);
    RecordingView refused;
    const PushCycleResult result = cycle(refused);
    QCOMPARE(result.terminals_listed, 0);
    QCOMPARE(result.terminals_read, 0);
    QCOMPARE(uploads_.size(), std::size_t(2));
    QCOMPARE(uploads_[1], uploads_[0]);
    QCOMPARE(users_in(uploads_[1]), std::set<std::string>{"7"});
    QCOMPARE(refused.details.back(),
             "The address list holds 1,001 addresses; at most 1,000 are taken: no terminal is read until the list "
             "is shortened on the IPS tab; 1 day records read earlier were uploaded");
  }

  void lostUpload_isSentAgainByTheNextCycle() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    reply_ = answer(false, "Exceptionoccured", false);
    RecordingView first;
    cycle(first);
    reply_ = answer(true, "ok", true);
    RecordingView second;
    cycle(second);
    QCOMPARE(uploads_.size(), std::size_t(2));
    QCOMPARE(uploads_[0], uploads_[1]);
    QCOMPARE(second.statuses.back(), std::string(kDataUploaded));
  }

  // A terminal that is away while another one uploads must not have its punches passed over.
  void terminalAway_watermarkWaitsForIt_data() {
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<bool>("t2Refuses");
    QTest::newRow("silent to the sweep, nothing on its port") << QStringList{"t1"} << true;
    QTest::newRow("answers but refuses the connection") << QStringList{"t1", "t2"} << true;
  }
  void terminalAway_watermarkWaitsForIt() {
    QFETCH(QStringList, answering);
    QFETCH(bool, t2Refuses);
    for (const auto& a : answering) answering_.push_back(a.toStdString());
    terminals_.at("t2").refuses = t2Refuses;
    store("t1=t2", "2024-03-05 00:00:00", "no");
    RecordingView away;
    cycle(away);
    QCOMPARE(uploads_.size(), std::size_t(1));
    QVERIFY(away.statuses.back().starts_with(std::string(kDataUploaded) + ". NOT READ: t2 ("));
    QCOMPARE(stored("last_date"), std::string("2024-03-05 00:00:00"));

    // Back with a punch it made while it was away: the next cycle sends it, then the watermark moves.
    answering_ = {"t1", "t2"};
    terminals_.at("t2").refuses = false;
    terminals_.punch("t2", "9", "2024-03-05 12:00:00");
    RecordingView back;
    cycle(back);
    QCOMPARE(uploads_.size(), std::size_t(2));
    QVERIFY(uploads_[1]["att"].get<std::string>().find("\"9\"") != std::string::npos);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  // A terminal whose clock runs five minutes behind the client's: what it records after a cycle
  // read it carries times before the common watermark, and still goes out with the next cycle.
  void terminalClockBehind_losesNoPunch() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.punch("t1", "6", "2024-03-05 16:50:00");
    terminals_.punch("t1", "7", "2024-03-05 17:02:00");
    store("t1", kDefaultWatermark, "no");
    RecordingView first;
    cycle(first);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
    QCOMPARE(read_user_data()["config"]["marks"], Json({{"t1", position_mark(2, "7", "2024-03-05 17:02:00")}}));

    terminals_.punch("t1", "8", "2024-03-05 17:03:00");
    RecordingView second;
    cycle(second);
    QCOMPARE(second.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(uploads_.size(), std::size_t(2));
    const std::string att = uploads_[1]["att"].get<std::string>();
    QVERIFY(att.find("\"8\"") != std::string::npos);
    // What the first cycle delivered is not sent again.
    QVERIFY(att.find("\"6\"") == std::string::npos);
    QVERIFY(att.find("\"7\"") == std::string::npos);

    RecordingView third;
    cycle(third);
    QCOMPARE(third.statuses.back(), std::string(kUpToDate));
  }

  // A terminal read while another is away keeps its own mark: its punches are not sent again,
  // and the other one's come when it is back.
  void readTerminal_keepsItsMark_whileAnotherIsAway() {
    answering_ = {"t1"};
    terminals_.punch("t2", "9", "2024-03-05 12:00:00");
    terminals_.at("t2").refuses = true;
    store("t1=t2", "2024-03-05 00:00:00", "no");
    RecordingView away;
    cycle(away);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 00:00:00"));
    QCOMPARE(read_user_data()["config"]["marks"], Json({{"t1", position_mark(2, "7", "2024-03-05 17:31:05")}}));

    answering_ = {"t1", "t2"};
    terminals_.at("t2").refuses = false;
    RecordingView back;
    cycle(back);
    const std::string att = uploads_.at(1)["att"].get<std::string>();
    QVERIFY(att.find("\"9\"") != std::string::npos);
    QVERIFY(att.find("08:59:12") == std::string::npos);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  // Two punches in one second with the read between them: the second one is new, by its
  // position, and goes with the next cycle.
  void punchInTheMarksSecond_isNotSkipped() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.punch("t1", "7", "2024-03-05 17:00:00");
    store("t1", kDefaultWatermark, "no");
    RecordingView first;
    cycle(first);
    terminals_.punch("t1", "8", "2024-03-05 17:00:00");
    RecordingView second;
    cycle(second);
    QCOMPARE(second.statuses.back(), std::string(kDataUploaded));
    const std::string att = uploads_.back()["att"].get<std::string>();
    QVERIFY(att.find("\"8\"") != std::string::npos);
    QVERIFY(att.find("\"7\"") == std::string::npos);
  }

  // How a terminal's log changes between the cycle that marked it and the next ones, and which
  // users' punches the first upload after the change carries.
  void logChanges_onlyTheNewPunchesGo_data() {
    QTest::addColumn<QStringList>("before");  // "user@time", the log the first cycle reads
    QTest::addColumn<QString>("change");      // "", "clear", "serial FAKE0002", "capacity N"
    QTest::addColumn<QStringList>("added");   // punched after the first cycle
    QTest::addColumn<QStringList>("sent");    // users in the first upload after the change
    QTest::addColumn<int>("withinCycles");    // the cycles it may take to come
    const int anyRead = kMaxSkippedReads + 1;
    QTest::newRow("punches after the mark") << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00"} << ""
                                            << QStringList{"3@2024-03-05 09:00:00"} << QStringList{"3"} << 1;
    QTest::newRow("a future-dated punch, then new ones")
        << QStringList{"1@2024-03-05 08:00:00", "2@2063-06-01 00:00:00"} << ""
        << QStringList{"3@2024-03-05 09:00:00", "4@2024-03-05 09:30:00"} << QStringList{"3", "4"} << 1;
    QTest::newRow("a punch of the year 2133, then a new one")
        << QStringList{"1@2133-01-01 00:00:00"} << "" << QStringList{"2@2024-03-05 09:00:00"} << QStringList{"2"} << 1;
    QTest::newRow("a date no calendar has, then a new one")
        << QStringList{"1@2024-02-30 08:00:00"} << "" << QStringList{"2@2024-03-05 09:00:00"} << QStringList{"2"} << 1;
    QTest::newRow("clock set back") << QStringList{"1@2024-03-05 17:00:00", "2@2024-03-05 17:05:00"} << ""
                                    << QStringList{"3@2024-03-05 16:00:00", "4@2024-03-05 16:01:00"}
                                    << QStringList{"3", "4"} << 1;
    QTest::newRow("log cleared and refilled")
        << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00", "3@2024-03-05 08:10:00"} << "clear"
        << QStringList{"4@2024-03-05 09:00:00", "5@2024-03-05 09:05:00"} << QStringList{"4", "5"} << 1;
    QTest::newRow("log cleared and refilled beyond its old length")
        << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00"} << "clear"
        << QStringList{"3@2024-03-05 09:00:00", "4@2024-03-05 09:05:00", "5@2024-03-05 09:10:00"}
        << QStringList{"3", "4", "5"} << 1;
    QTest::newRow("another terminal at the address")
        << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00"} << "serial FAKE0002"
        << QStringList{"3@2024-03-05 09:00:00"} << QStringList{"1", "2", "3"} << 1;
    QTest::newRow("full log dropping its oldest")
        << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00", "3@2024-03-05 08:10:00"} << "capacity 3"
        << QStringList{"4@2024-03-05 09:00:00", "5@2024-03-05 09:05:00"} << QStringList{"4", "5"} << anyRead;
    QTest::newRow("full log that dropped the marked record too")
        << QStringList{"1@2024-03-05 08:00:00", "2@2024-03-05 08:05:00"} << "capacity 2"
        << QStringList{"3@2024-03-05 09:00:00", "4@2024-03-05 09:05:00", "5@2024-03-05 09:10:00"}
        << QStringList{"4", "5"} << anyRead;
  }

  void logChanges_onlyTheNewPunchesGo() {
    QFETCH(QStringList, before);
    QFETCH(QString, change);
    QFETCH(QStringList, added);
    QFETCH(QStringList, sent);
    QFETCH(int, withinCycles);
    const auto punch = [this](const QString& entry) {
      const QStringList parts = entry.split('@');
      terminals_.punch("t1", parts[0].toStdString(), parts[1].toStdString());
    };
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    for (const QString& entry : before) punch(entry);
    store("t1", kDefaultWatermark, "no");
    RecordingView first;
    cycle(first);
    QCOMPARE(first.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(users_in(uploads_.at(0)).size(), std::size_t(before.size()));

    if (change == "clear") terminals_.at("t1").log.clear();
    if (change.startsWith("serial ")) terminals_.at("t1").serial = change.mid(7).toStdString();
    if (change.startsWith("capacity ")) terminals_.at("t1").capacity = change.mid(9).toULongLong();
    for (const QString& entry : added) punch(entry);

    int cycles = 0;
    while (uploads_.size() == 1 && cycles < withinCycles) {
      RecordingView next;
      cycle(next);
      ++cycles;
    }
    QCOMPARE(uploads_.size(), std::size_t(2));
    std::set<std::string> expected;
    for (const QString& user : sent) expected.insert(user.toStdString());
    QCOMPARE(users_in(uploads_.at(1)), expected);

    // Then nothing is new, and nothing is sent again.
    RecordingView after;
    cycle(after);
    QCOMPARE(after.statuses.back(), std::string(kUpToDate));
    QCOMPARE(uploads_.size(), std::size_t(2));
  }

  // Once a full log was seen dropping its oldest records, its unchanged count no longer keeps it
  // unread: the next punch goes with the next cycle.
  void fullLog_seenDroppingItsOldest_isReadEveryCycle() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.at("t1").capacity = 2;
    terminals_.punch("t1", "1", "2024-03-05 08:00:00");
    terminals_.punch("t1", "2", "2024-03-05 08:05:00");
    store("t1", kDefaultWatermark, "no");
    terminals_.punch("t1", "3", "2024-03-05 08:10:00");  // log 2, 3 before the first cycle: count 2
    RecordingView view;
    cycle(view);
    terminals_.punch("t1", "4", "2024-03-05 09:00:00");
    for (int i = 0; i <= kMaxSkippedReads && uploads_.size() == 1; ++i) cycle(view);
    QCOMPARE(users_in(uploads_.at(1)), std::set<std::string>{"4"});
    QCOMPARE(read_user_data()["config"]["marks"]["t1"]["drops_oldest"], Json(true));

    terminals_.punch("t1", "5", "2024-03-05 09:05:00");
    cycle(view);
    QCOMPARE(uploads_.size(), std::size_t(3));
    QCOMPARE(users_in(uploads_.at(2)), std::set<std::string>{"5"});
  }

  // Firmware that reports a count of 0 whatever it holds says nothing by its count: its log is
  // read every cycle, so punches on a log that was empty when marked arrive.
  void zeroCountFirmware_isReadEveryCycle() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.at("t1").zero_counts = true;
    store("t1", kDefaultWatermark, "no");
    RecordingView view;
    cycle(view);
    QCOMPARE(view.statuses.back(), std::string(kUpToDate));
    QCOMPARE(read_user_data()["config"]["marks"]["t1"], position_mark(0, "", ""));
    terminals_.punch("t1", "7", "2024-03-05 09:00:00");
    cycle(view);
    QCOMPARE(view.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(users_in(uploads_.at(0)), std::set<std::string>{"7"});
    cycle(view);
    QCOMPARE(view.statuses.back(), std::string(kUpToDate));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(3));
  }

  // A terminal whose serial and count are those of its mark is not read; its mark stays.
  void unchangedTerminal_logIsNotReadAgain() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    RecordingView first;
    cycle(first);
    const Json mark = read_user_data()["config"]["marks"]["t1"];
    QCOMPARE(mark, position_mark(2, "7", "2024-03-05 17:31:05"));
    const std::size_t counts_asked = terminals_.count("count t1");
    RecordingView second;
    cycle(second);
    QCOMPARE(second.statuses.back(), std::string(kUpToDate));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(1));
    QCOMPARE(terminals_.count("count t1"), counts_asked + 1);
    Json skipped = mark;
    skipped["skipped_reads"] = 1;
    QCOMPARE(read_user_data()["config"]["marks"]["t1"], skipped);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  // One terminal failing beside a good one: the good one's punches go now, the other's with the
  // cycle after it recovers; the common watermark waits for it.
  void badTerminalBesideAGoodOne_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    QTest::newRow("refuses the connection") << "refuse"
                                            << "connection refused";
    QTest::newRow("stops in the middle of its log") << "attendance"
                                                    << "stopped after 2 of 5 records: no data for 5 s";
    QTest::newRow("client fails otherwise") << "bad_alloc"
                                            << "std::bad_alloc";
  }
  void badTerminalBesideAGoodOne() {
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    answering_ = {"t1", "t2"};
    terminals_.punch("t2", "9", "2024-03-05 12:00:00");
    FakeTerminal& bad = terminals_.at("t2");
    if (failure == "refuse") bad.refuses = true;
    if (failure == "attendance") bad.fails = FakeTerminal::Fails::attendance;
    if (failure == "bad_alloc") bad.fails = FakeTerminal::Fails::attendance_not_zk;
    store("t1=t2", "2024-03-05 00:00:00", "no");

    RecordingView first;
    std::vector<UnreadTerminal> unread = run_push_cycle(first, read_user_data(), services()).unread;
    QCOMPARE(first.statuses.back(), std::string(kDataUploaded) + ". NOT READ: t2 (" + reason.toStdString() + ")");
    QCOMPARE(users_in(uploads_.at(0)), std::set<std::string>{"7"});
    QCOMPARE(unread, (std::vector<UnreadTerminal>{{"t2", reason.toStdString()}}));
    QCOMPARE(stored("last_date"), std::string("2024-03-05 00:00:00"));
    QVERIFY(!read_user_data()["config"]["marks"].contains("t2"));

    bad.refuses = false;
    bad.fails = FakeTerminal::Fails::nothing;
    RecordingView second;
    unread = run_push_cycle(second, read_user_data(), services()).unread;
    QCOMPARE(second.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(users_in(uploads_.at(1)), std::set<std::string>{"9"});
    QVERIFY(unread.empty());
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(1));
  }

  // A mark of the earlier form (the latest time the terminal gave) is read once: the records after
  // the first one of that time go, a clock set back included, and a position mark replaces it.
  void timeFormMark_isReadOnceAndReplaced() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.punch("t1", "6", "2024-03-05 16:50:00");
    terminals_.punch("t1", "7", "2024-03-05 17:00:00");
    terminals_.punch("t1", "8", "2024-03-05 17:00:00");  // same second, after that read
    terminals_.punch("t1", "9", "2024-03-05 17:05:00");
    terminals_.punch("t1", "5", "2024-03-05 16:55:00");  // clock set back
    store("t1", "2024-03-05 17:06:00", "no");
    update_user_data([](Json& record) { record["config"]["marks"] = Json({{"t1", "2024-03-05 17:00:00"}}); });
    RecordingView first;
    cycle(first);
    QCOMPARE(first.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(users_in(uploads_.at(0)), (std::set<std::string>{"8", "9", "5"}));
    QCOMPARE(read_user_data()["config"]["marks"]["t1"], position_mark(5, "5", "2024-03-05 16:55:00"));

    RecordingView second;
    cycle(second);
    QCOMPARE(second.statuses.back(), std::string(kUpToDate));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(1));
  }

  void malformedMark_fallsBackToTheCommonWatermark() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    update_user_data([](Json& record) { record["config"]["marks"] = Json({{"t1", "soon"}}); });
    RecordingView view;
    cycle(view);
    QCOMPARE(view.statuses.back(), std::string(kDataUploaded));
    QVERIFY(uploads_.at(0)["att"].get<std::string>().find("\"7\"") != std::string::npos);
  }

  void punchInTheStartSecond_isSentByTheNextCycle() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.punch("t1", "7", "2024-03-05 17:07:30");
    store("t1", kDefaultWatermark, "no");
    RecordingView view;
    cycle(view);
    terminals_.punch("t1", "8", "2024-03-05 17:07:42");  // the very second the cycle started
    cycle(view);
    QCOMPARE(uploads_.size(), std::size_t(2));
    QVERIFY(uploads_[1]["att"].get<std::string>().find("\"8\"") != std::string::npos);
  }

  void reset_data() {
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("resetAfter");
    QTest::newRow("used by a cycle that uploads") << true << false << "no";
    QTest::newRow("kept when no terminal can be read") << false << false << "yes";
    // Its mark is as late as its log: without the reset it would have nothing to send.
    QTest::newRow("a terminal with a mark of its own sends everything") << true << true << "no";
  }
  void reset() {
    QFETCH(bool, answers);
    QFETCH(bool, marked);
    QFETCH(QString, resetAfter);
    if (answers) answering_ = {"t1"};
    else terminals_.at("t1").refuses = true;
    store("t1", "2030-01-01 00:00:00", "yes");
    if (marked)
      update_user_data([](Json& record) { record["config"]["marks"] = Json({{"t1", "2024-03-05 17:31:05"}}); });
    RecordingView view;
    cycle(view);
    QCOMPARE(stored("reset"), resetAfter.toStdString());
    if (answers) {
      QCOMPARE(uploads_.size(), std::size_t(1));
      QCOMPARE(uploads_.at(0)["reset"], Json("yes"));
      const std::string att = uploads_.at(0)["att"].get<std::string>();
      QVERIFY2(att.find("08:59:12") != std::string::npos, att.c_str());
      QVERIFY2(att.find("17:31:05") != std::string::npos, att.c_str());
    }
  }

  void changesStoredDuringTheCycle_survive() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    const Json snapshot = read_user_data();
    PushServices s = services();
    s.upload = [this](const Json& body) {
      // The operator saves a new address list and asks for a reset while the upload runs.
      update_user_data([](Json& record) {
        record["config"]["ips"] = "t1=t2";
        record["config"]["reset"] = "yes";
      });
      uploads_.push_back(body);
      return reply_;
    };
    RecordingView view;
    run_push_cycle(view, snapshot, s);
    QCOMPARE(stored("ips"), std::string("t1=t2"));
    QCOMPARE(stored("reset"), std::string("yes"));
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  // What was read waits in the journal until the service takes it: a log cleared or refilled, a
  // terminal swapped or a client restarted while the service was away loses nothing.
  void heldPunches_surviveWhatHappensBeforeTheServiceIsBack_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QStringList>("sentAfter");  // users in the upload once the service is back
    QTest::newRow("log cleared") << "clear" << QStringList{"7"};
    QTest::newRow("log refilled past its old count") << "refill" << QStringList{"7", "31", "32", "33"};
    QTest::newRow("terminal swapped") << "swap" << QStringList{"7", "41"};
    QTest::newRow("client restarted") << "restart" << QStringList{"7"};
  }
  void heldPunches_surviveWhatHappensBeforeTheServiceIsBack() {
    QFETCH(QString, meanwhile);
    QFETCH(QStringList, sentAfter);
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    reply_ = answer(false, "Exceptionoccured", false);
    RecordingView down;
    cycle(down);
    QCOMPARE(down.statuses.back(), std::string("Exceptionoccured"));
    QCOMPARE(read_user_data()["config"]["marks"]["t1"], position_mark(2, "7", "2024-03-05 17:31:05"));

    FakeTerminal& t1 = terminals_.at("t1");
    if (meanwhile != "restart") t1.log.clear();
    if (meanwhile == "refill") {
      for (const char* user : {"31", "32", "33"}) terminals_.punch("t1", user, "2024-03-06 08:00:00");
    }
    if (meanwhile == "swap") {
      t1.serial = "FAKE0002";
      terminals_.punch("t1", "41", "2024-03-06 09:00:00");
    }
    if (meanwhile == "restart") {
      const std::string path = journal_->path();
      journal_.reset();
      journal_ = journal::PunchJournal::open(path);
    }
    reply_ = answer(true, "ok", true);
    RecordingView back;
    cycle(back);
    QCOMPARE(back.statuses.back(), std::string(kDataUploaded));
    std::set<std::string> expected;
    for (const QString& user : sentAfter) expected.insert(user.toStdString());
    QCOMPARE(users_in(uploads_.back()), expected);
    QCOMPARE(journal_->totals().undelivered, std::int64_t(0));
  }

  // A terminal that joins the list after the common watermark moved is read whole: its punches
  // older than the watermark go too.
  void terminalJoiningLater_isReadWhole() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    RecordingView first;
    cycle(first);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
    terminals_.punch("t2", "51", "2024-02-01 08:00:00");
    terminals_.punch("t2", "51", "2024-02-01 17:00:00");
    update_user_data([](Json& record) { record["config"]["ips"] = "t1=t2"; });
    answering_ = {"t1", "t2"};
    RecordingView joined;
    cycle(joined);
    QCOMPARE(joined.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(users_in(uploads_.back()), std::set<std::string>{"51"});
    const Json day = jsontext::parse(uploads_.back()["att"].get<std::string>()).at(0);
    QCOMPARE(day["first_in"], "2024-02-01 08:00:00");
    QCOMPARE(day["last_out"], "2024-02-01 17:00:00");
  }

  // A day whose punches came in two cycles goes up whole: first in and last out of the whole day.
  void dayOfTwoCycles_goesUpWhole() {
    answering_ = {"t1"};
    terminals_.at("t1").log.clear();
    terminals_.punch("t1", "7", "2024-03-05 08:00:00");
    store("t1", kDefaultWatermark, "no");
    RecordingView morning;
    cycle(morning);
    terminals_.punch("t1", "7", "2024-03-05 17:00:00");
    RecordingView evening;
    cycle(evening);
    const Json days = jsontext::parse(uploads_.back()["att"].get<std::string>());
    QCOMPARE(days.size(), std::size_t(1));
    QCOMPARE(days[0]["first_in"], "2024-03-05 08:00:00");
    QCOMPARE(days[0]["last_out"], "2024-03-05 17:00:00");
  }

  // A terminal that drips its log holds nothing back: at the upload time the others' punches go,
  // its read goes on and lands in the journal, and no later cycle reads it a second time at once.
  void slowTerminal_holdsNoOtherBack() {
    answering_ = {"t1", "t2"};
    terminals_.punch("t2", "61", "2024-03-05 10:00:00");
    terminals_.hold_log("t2");
    store("t1=t2", kDefaultWatermark, "no");
    PushServices s = services();
    s.upload_after = std::chrono::seconds(2);
    RecordingView first;
    run_push_cycle(first, read_user_data(), s);
    QCOMPARE(first.statuses.back(),
             std::string(kDataUploaded) + ". NOT READ: t2 (still being read; its punches go with the next upload)");
    QCOMPARE(users_in(uploads_.at(0)), std::set<std::string>{"7"});
    QVERIFY(reads_->reading("t2"));

    RecordingView second;
    run_push_cycle(second, read_user_data(), s);
    QCOMPARE(terminals_.count("attendance t2"), std::size_t(1));
    QVERIFY(second.statuses.back().find("t2 (still being read since an earlier push") != std::string::npos);
    QCOMPARE(stored("last_date"), std::string(kDefaultWatermark));

    terminals_.let_go("t2");
    QVERIFY(reads_->wait_idle(std::chrono::seconds(10)));
    QVERIFY(read_user_data()["config"]["marks"].contains("t2"));
    RecordingView third;
    run_push_cycle(third, read_user_data(), s);
    QCOMPARE(users_in(uploads_.back()), std::set<std::string>{"61"});
    QCOMPARE(terminals_.count("attendance t2"), std::size_t(1));
  }

  // Large logs take turns for the memory their records need while they are read; a small one
  // goes beside them, and a read that waits loses nothing.
  void largeLogs_takeTurns_smallOnesGoBeside() {
    reads_ = std::make_shared<TerminalReads>(4, std::chrono::hours(1));
    answering_ = {"t1", "t2", "t3"};
    for (const char* time : {"2024-03-05 09:00:00", "2024-03-05 12:00:00", "2024-03-05 18:00:00"})
      terminals_.punch("t2", "62", time);
    terminals_.punch("t3", "63", "2024-03-05 10:00:00");
    terminals_.hold_log("t2");
    store("t2", kDefaultWatermark, "no");
    PushServices s = services();
    s.upload_after = std::chrono::seconds(2);
    RecordingView first;
    run_push_cycle(first, read_user_data(), s);  // t2's read holds 3 of the 4 records
    QVERIFY(reads_->reading("t2"));

    store("t1=t2=t3", kDefaultWatermark, "no");
    RecordingView second;
    run_push_cycle(second, read_user_data(), s);
    QCOMPARE(users_in(uploads_.back()), std::set<std::string>{"63"});
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(0));
    QVERIFY(second.statuses.back().find("t1 (still being read") != std::string::npos);

    terminals_.let_go("t2");
    QVERIFY(reads_->wait_idle(std::chrono::seconds(10)));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(1));
    RecordingView third;
    run_push_cycle(third, read_user_data(), s);
    QCOMPARE(users_in(uploads_.back()), (std::set<std::string>{"7", "62"}));
  }

  // Every cycle leaves a line in the journal's history.
  void eachCycle_isWrittenToTheHistory() {
    answering_ = {"t1"};
    store("t1=t8", kDefaultWatermark, "no");
    RecordingView view;
    cycle(view);
    const auto cycles = journal_->recent_cycles(5);
    QCOMPARE(cycles.size(), std::size_t(1));
    QCOMPARE(cycles[0].started_at, std::string("2024-03-05 17:07:42"));
    QCOMPARE(cycles[0].terminals_listed, 2);
    QCOMPARE(cycles[0].terminals_read, 1);
    QCOMPARE(cycles[0].punches_new, std::int64_t(2));
    QCOMPARE(cycles[0].day_records_sent, std::int64_t(1));
    QCOMPARE(cycles[0].outcome, view.statuses.back());
  }

  // Without a journal nothing is read: a punch read could not be kept.
  void noJournal_readsNothing() {
    answering_ = {"t1"};
    store("t1", kDefaultWatermark, "no");
    PushServices s = services();
    s.journal = nullptr;
    RecordingView view;
    const PushCycleResult result = run_push_cycle(view, read_user_data(), s);
    QCOMPARE(int(result.outcome), int(PushOutcome::Stopped));
    QCOMPARE(terminals_.count("attendance t1"), std::size_t(0));
    QVERIFY(uploads_.empty());
    QVERIFY(!read_user_data()["config"].contains("marks"));
  }

  void sweepError_endsTheCycleBeforeAnythingIsShownOrStored() {
    store("t1", kDefaultWatermark, "yes");
    PushServices s = services();
    s.sweep = [](const std::vector<std::string>&) -> std::vector<std::string> {
      throw icmp::EchoUnavailable("install iputils-ping");
    };
    RecordingView view;
    QVERIFY_THROWS_EXCEPTION(icmp::EchoUnavailable, run_push_cycle(view, read_user_data(), s));
    QVERIFY(view.statuses.empty());
    QCOMPARE(view.last_push_shown, 0);
    QCOMPARE(stored("reset"), std::string("yes"));
  }
};

QTEST_GUILESS_MAIN(PushCycleTest)
#include "test_push_cycle.moc"
