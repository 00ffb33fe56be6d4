// The push cycle's outcomes and when the watermark moves, with terminals and service in memory.
#include <QtTest>


#include "FakeTerminals.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"
#include "lib/core/PushCycle.h"
#include "TestStore.h"
#include "JsonQtTest.h"

using jsontext::Json;

namespace {

struct RecordingView : PushView {
  std::vector<std::string> statuses;
  int last_push_shown = 0;
  QDateTime last_push;
  void show_status(const std::string& text) override { statuses.push_back(text); }
  void show_last_push(const QDateTime& when) override {
    ++last_push_shown;
    last_push = when;
  }
};

const QDateTime kStart(QDate(2024, 3, 5), QTime(17, 7, 42));

RemoteResult answer(bool success, const std::string& title, bool reached_service) {
  RemoteResult result;
  result.success = success;
  result.title = title;
  result.reached_service = reached_service;
  return result;
}

}  // namespace

class PushCycleTest : public QObject {
  Q_OBJECT

 private:
  TestStore store_;
  FakeTerminals terminals_;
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

  // One cycle on the record as stored now.
  PushCycleResult cycle(RecordingView& view) { return run_push_cycle(view, read_user_data(), services()); }

 private slots:
  void initTestCase() {
    QVERIFY(store_.valid());
  }

  void init() {
    TestStore::remove();
    ensure_user_data();
    terminals_.clear();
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
    const auto row = [](const char* name, const char* ips, QStringList answering, const char* setup,
                        const char* status, bool uploaded, bool moves, O outcome, QList<int> counts, bool accepted) {
      QTest::newRow(name) << ips << answering << setup << status << uploaded << moves << int(outcome) << counts
                          << accepted;
    };
    row("empty list, no answer", "", {}, "", kNoDeviceConnected, false, false, O::NoDevice, {0, 0, 0}, false);
    row("answering but refusing", "t9", {"t9"}, "refuse", kNoDeviceConnected, false, false, O::NoDevice, {1, 0, 0},
        false);
    row("worker fails", "t1", {"t1"}, "drop", kWorkerFailed, false, false, O::WorkerFailed, {1, 0, 0}, false);
    row("nothing new", "t1", {"t1"}, "late watermark", kUpToDate, false, true, O::NothingNew, {1, 1, 0}, true);
    row("uploaded", "t1", {"t1"}, "", kDataUploaded, true, true, O::Uploaded, {1, 1, 1}, true);
    row("service says noUpdate", "t1", {"t1"}, "noUpdate", "Nothing changed", true, true, O::UploadRefused,
        {1, 1, 1}, true);
    row("upload lost in transit", "t1", {"t1"}, "lost", "Exceptionoccured", true, false, O::UploadLost, {1, 1, 1},
        false);
    row("empty view", "t1", {"t1"}, "empty view", "Empty view", true, false, O::UploadLost, {1, 1, 1}, false);
    row("one of two terminals unread", "t1=t9", {"t1", "t9"}, "refuse", kDataUploaded, true, false, O::Uploaded,
        {2, 1, 1}, true);
    row("one of two terminals silent", "t1=t8", {"t1"}, "", kDataUploaded, true, false, O::Uploaded, {2, 1, 1},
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
    if (setup == "noUpdate") reply_ = answer(false, "Nothing changed", true);
    if (setup == "lost") reply_ = answer(false, "Exceptionoccured", false);
    if (setup == "empty view") reply_ = answer(false, "Empty view", false);
    store(ips.toStdString(), setup == "late watermark" ? "2030-01-01 00:00:00" : kDefaultWatermark, "no");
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
    QTest::newRow("silent to the sweep") << QStringList{"t1"} << false;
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
    QCOMPARE(away.statuses.back(), std::string(kDataUploaded));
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
    QCOMPARE(read_user_data()["config"]["marks"], Json({{"t1", "2024-03-05 17:02:00"}}));

    terminals_.punch("t1", "8", "2024-03-05 17:03:00");
    RecordingView second;
    cycle(second);
    QCOMPARE(second.statuses.back(), std::string(kDataUploaded));
    QCOMPARE(uploads_.size(), std::size_t(2));
    const std::string att = uploads_[1]["att"].get<std::string>();
    QVERIFY(att.find("\"8\"") != std::string::npos);
    // What the first cycle delivered is not sent again, but for the punches of the mark's second.
    QVERIFY(att.find("\"6\"") == std::string::npos);

    RecordingView third;
    cycle(third);
    QCOMPARE(third.statuses.back(), std::string(kUpToDate));
  }

  // A terminal read while another is away keeps its own mark: its punches are not sent again,
  // and the other one's come when it is back.
  void readTerminal_keepsItsMark_whileAnotherIsAway() {
    answering_ = {"t1"};
    terminals_.punch("t2", "9", "2024-03-05 12:00:00");
    store("t1=t2", "2024-03-05 00:00:00", "no");
    RecordingView away;
    cycle(away);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 00:00:00"));
    QCOMPARE(read_user_data()["config"]["marks"], Json({{"t1", "2024-03-05 17:31:05"}}));

    answering_ = {"t1", "t2"};
    RecordingView back;
    cycle(back);
    const std::string att = uploads_.at(1)["att"].get<std::string>();
    QVERIFY(att.find("\"9\"") != std::string::npos);
    QVERIFY(att.find("08:59:12") == std::string::npos);
    QCOMPARE(stored("last_date"), std::string("2024-03-05 17:07:41"));
  }

  // Two punches in one second with the read between them: the second one is not skipped; it goes
  // with the next punch that is later than the mark.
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
    QCOMPARE(second.statuses.back(), std::string(kUpToDate));  // nothing later than the mark yet
    terminals_.punch("t1", "9", "2024-03-05 17:05:00");
    RecordingView third;
    cycle(third);
    QCOMPARE(third.statuses.back(), std::string(kDataUploaded));
    const std::string att = uploads_.back()["att"].get<std::string>();
    QVERIFY(att.find("\"8\"") != std::string::npos);
    QVERIFY(att.find("\"9\"") != std::string::npos);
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
    QTest::newRow("kept when no terminal answers") << false << false << "yes";
    // Its mark is as late as its log: without the reset it would have nothing to send.
    QTest::newRow("a terminal with a mark of its own sends everything") << true << true << "no";
  }
  void reset() {
    QFETCH(bool, answers);
    QFETCH(bool, marked);
    QFETCH(QString, resetAfter);
    if (answers) answering_ = {"t1"};
    store("t1", "2030-01-01 00:00:00", "yes");
    if (marked) update_user_data([](Json& record) { record["config"]["marks"] = Json({{"t1", "2024-03-05 17:31:05"}}); });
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
