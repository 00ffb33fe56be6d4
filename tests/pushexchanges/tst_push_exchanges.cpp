// The receiver's answers to scripted exchanges with terminals, and what it stores, without
// sockets: each row is one terminal's (or several) requests in order, with the operator's actions
// and the passing of time between them.
#include <QtTest>

#include <QDateTime>

#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "lib/push/OptionBlock.h"
#include "lib/push/PushReceiver.h"
#include "lib/push/PushRoster.h"
#include "lib/push/PushSettings.h"

using push::PushedPunch;
using push::TerminalStanding;
using pushserver::HttpExchange;

namespace {

// Plays scripted conversations against a PushReceiver held in memory and checks the replies and
// what ends up stored. The helper functions build Steps, a data row strings them into a Script,
// and exchange_answersAndStores runs that Script on a Bench of its own. Request steps go through
// the receiver and are compared at once; the other steps change what the receiver will meet next:
// a terminal's standing, the clock, a failing store or a rebuild. The settings, the held punches
// and the clock outlive a rebuild, while the roster and receiver do not, which is what makes a
// restart step meaningful.
enum class StepKind { request, accept, refuse, restart, wait_minutes, fail_store, heal_store };

// Which fields count depends on kind, and run reads no others. The answer is compared as a prefix,
// so an empty one accepts whatever body comes and leaves the status as the check.
struct Step {
  StepKind kind = StepKind::request;
  QString method;  // GET / POST
  QString target;  // path and query
  QByteArray body;
  int status = 200;
  QByteArray answer;  // the answer starts with this
  QString serial;     // accept, refuse
  int minutes = 0;    // wait_minutes
};

using Script = std::vector<Step>;

// Fills Step by position, as the other helpers do, so a member added or moved in Step has to be
// matched in each of them.
Step get(const QString& target, int status, const QByteArray& answer) {
  return {StepKind::request, "GET", target, {}, status, answer, {}, 0};
}
Step post(const QString& target, const QByteArray& body, int status, const QByteArray& answer) {
  return {StepKind::request, "POST", target, body, status, answer, {}, 0};
}
// The status 0 here is a filler, since run looks at status for request steps alone.
Step accept(const QString& serial) { return {StepKind::accept, {}, {}, {}, 0, {}, serial, 0}; }
Step refuse(const QString& serial) { return {StepKind::refuse, {}, {}, {}, 0, {}, serial, 0}; }
Step restart() { return {StepKind::restart, {}, {}, {}, 0, {}, {}, 0}; }
Step wait_minutes(int minutes) { return {StepKind::wait_minutes, {}, {}, {}, 0, {}, {}, minutes}; }
Step fail_store() { return {StepKind::fail_store, {}, {}, {}, 0, {}, {}, 0}; }
Step heal_store() { return {StepKind::heal_store, {}, {}, {}, 0, {}, {}, 0}; }

// Both lines end in a newline, so the text can be joined to itself: kTwoPunches + kTwoPunches is
// four well-formed lines, which the re-send row relies on.
const QByteArray kTwoPunches = "101\t2026-03-02 07:00:00\t0\t1\t0\t0\t0\n102\t2026-03-02 07:07:13\t1\t15\t0\t0\t0\n";
// The client's clock at the start of each row, in the machine's own zone.
const QDateTime kStart(QDate(2026, 3, 4), QTime(9, 0));
const QByteArray kHandshakeA = "GET /iclock/cdata?SN=TERMA&options=all&pushver=2.4.1&language=69";

// What the receiver needs, in memory: a journal that keeps each punch once (serial, user, time,
// state), the stored record's push members, a clock moved by hand.
class Bench {
 public:
  Bench() { rebuild(); }

  // Models a client restart: the new roster knows just what settings_ holds, so anything the
  // receiver did not save is lost. The roster is made and loaded first because the receiver is
  // built on it.
  void rebuild() {
    roster_ = std::make_unique<push::PushRoster>();
    roster_->load(settings_);
    push::ReceiverServices services;
    // Returns how many punches were new, not how many came in. A re-sent pair returns 0 here while
    // the terminal is still told "OK: 2".
    services.store = [this](const std::string& serial, const std::vector<PushedPunch>& punches) {
      // Throws before anything is inserted, so a failed batch leaves held_ as it was and the
      // repeat can store it whole.
      if (store_fails_) throw std::runtime_error("disk full");
      std::size_t added = 0;
      for (const PushedPunch& punch : punches)
        if (held_.emplace(serial, punch.user_id, punch.time, punch.state).second) ++added;
      return added;
    };
    services.stored = [this](std::size_t) { ++stored_batches_; };
    // Applies the change at once, so a cursor saved during one request is already there for a
    // rebuild in the next step.
    services.save = [this](const std::function<void(push::PushSettings&)>& change) { change(settings_); };
    // Reads now_ at the time of the call, so wait_minutes takes effect without a rebuild.
    services.now = [this] { return now_; };
    services.log = [this](const std::string& line) { log_.push_back(line); };
    receiver_ = std::make_unique<push::PushReceiver>(*roster_, services);
  }

  void run(const Step& step) {
    switch (step.kind) {
      case StepKind::request: {
        HttpExchange request;
        request.method = step.method.toStdString();
        // The host and port are there to make a complete URL for QUrl to split; nothing connects
        // to them.
        const QUrl url(QStringLiteral("http://127.0.0.1:8081") + step.target);
        request.path = url.path().toStdString();
        // Values arrive percent-decoded: SN=TERM%27A;DROP reaches the receiver with a real quote
        // in it, which the wrong serials row needs.
        for (const auto& [name, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
          request.query.emplace(name.toStdString(), value.toStdString());
        request.body = step.body.toStdString();
        request.peer = "127.0.0.1";
        const pushserver::HttpAnswer answer = receiver_->answer(request);
        QVERIFY2(answer.status == step.status, qPrintable(QStringLiteral("%1 %2: status %3, body %4")
                                                              .arg(step.method, step.target)
                                                              .arg(answer.status)
                                                              .arg(QString::fromStdString(answer.body))));
        QVERIFY2(QByteArray::fromStdString(answer.body).startsWith(step.answer),
                 qPrintable(QStringLiteral("%1 %2 answered:\n%3")
                                .arg(step.method, step.target, QString::fromStdString(answer.body))));
        break;
      }
      case StepKind::accept:
      case StepKind::refuse: {
        const std::string serial = step.serial.toStdString();
        const bool accepted = step.kind == StepKind::accept;
        // The standing goes into the live roster for the next request and into settings_ for the
        // next rebuild. Setting one without the other would make a terminal's standing change at a
        // restart.
        roster_->set_standing(serial, accepted ? TerminalStanding::accepted : TerminalStanding::refused);
        // Erasing from both lists first keeps a serial in one list, once, even when it is accepted
        // twice or refused after being accepted.
        std::erase(settings_.accepted, serial);
        std::erase(settings_.refused, serial);
        (accepted ? settings_.accepted : settings_.refused).push_back(serial);
        break;
      }
      case StepKind::restart: rebuild(); break;
      case StepKind::wait_minutes: now_ = now_.addSecs(step.minutes * 60); break;
      case StepKind::fail_store: store_fails_ = true; break;
      case StepKind::heal_store: store_fails_ = false; break;
    }
  }

  std::size_t held() const { return held_.size(); }
  const push::PushSettings& settings() const { return settings_; }
  push::PushRoster& roster() { return *roster_; }

 private:
  std::unique_ptr<push::PushRoster> roster_;
  std::unique_ptr<push::PushReceiver> receiver_;
  push::PushSettings settings_;
  // Keyed by serial, user, time and state, so the same punch from two terminals counts twice, and
  // from one terminal once.
  std::set<std::tuple<std::string, std::string, std::string, int>> held_;
  QDateTime now_ = kStart;
  bool store_fails_ = false;
  int stored_batches_ = 0;
  std::vector<std::string> log_;
};

}  // namespace

// Lets a Script travel through addColumn and QFETCH. The macro specialises a Qt template, so it
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Script)

class PushExchanges : public QObject {
  Q_OBJECT

 private slots:
  void exchange_answersAndStores_data();
  void exchange_answersAndStores();
  void manyUnknownSerials_onlySomeAreListed();
};

// Qt Test pairs this with exchange_answersAndStores by the _data suffix and runs that test once
// per row. The held column is the number of distinct punches left at the end, not the sum of the
// answers.
void PushExchanges::exchange_answersAndStores_data() {
  QTest::addColumn<Script>("script");
  QTest::addColumn<int>("held");

  const QString upload_a = "/iclock/cdata?SN=TERMA&table=ATTLOG&Stamp=841250007";
  // A terminal nobody has accepted still gets its options. The expected zone is worked out from
  // kStart, so the row passes in whatever zone the machine uses; offsetFromUtc gives seconds, and
  // 3600 / 60 hands zone_text 60 minutes.
  QTest::newRow("handshake of a new terminal")
      << Script{get(kHandshakeA, 200,
                    "GET OPTION FROM: TERMA\nATTLOGStamp=None\nOPERLOGStamp=9999\nATTPHOTOStamp=None\nErrorDelay=30\n"
                    "Delay=10\nTransTimes=00:00;14:05\nTransInterval=1\nTransFlag=TransData AttLog\nTimeZone=" +
                        QByteArray::fromStdString(push::zone_text(kStart.offsetFromUtc() / 60)) +
                        "\nRealtime=1\nEncrypt=None\nServerVer=2.4.1\nPushProtVer=2.4.1\n")}
      << 0;
  QTest::newRow("handshake under the .aspx path")
      << Script{get("/iclock/CDATA.aspx?SN=TERMA&options=all", 200, "GET OPTION FROM: TERMA\n")} << 0;
  QTest::newRow("a batch of an accepted terminal")
      << Script{accept("TERMA"), get(kHandshakeA, 200, "GET OPTION FROM: TERMA\nATTLOGStamp=None"),
                post(upload_a, kTwoPunches, 200, "OK: 2")}
      << 2;
  // The second body ends without a line break and its three lines still count, so 2 + 3 + 0 gives
  // 5 held.
  QTest::newRow("batches in a row, crlf lines, an empty body")
      << Script{accept("TERMA"), post(upload_a, kTwoPunches, 200, "OK: 2"),
                post(upload_a,
                     "103\t2026-03-02 08:00:00\t0\t1\r\n104\t2026-03-02 08:01:00\t0\t1\r\n105\t2026-03-02 08:02:00",
                     200, "OK: 3"),
                post(upload_a, "", 200, "OK: 0")}
      << 5;
  // The answers count the lines taken, 2, 2 and 4, while the store keeps 2.
  QTest::newRow("repeats and re-sends stored once")
      << Script{accept("TERMA"), post(upload_a, kTwoPunches, 200, "OK: 2"), post(upload_a, kTwoPunches, 200, "OK: 2"),
                post(upload_a, kTwoPunches + kTwoPunches, 200, "OK: 4")}
      << 2;
  // Turned away are a line without fields, an empty user, 30 February and a state that is not a
  // number. The last line has empty fields further on and is still taken, which with the first
  // makes 2.
  QTest::newRow("malformed lines skipped, the rest stored")
      << Script{accept("TERMA"), post(upload_a,
                                      "101\t2026-03-02 07:00:00\t0\t1\nnot a punch\n\t2026-03-02 07:00:00\t0\t1\n"
                                      "106\t2026-02-30 07:00:00\t0\t1\n107\t2026-03-02 07:00:00\tx\t1\n"
                                      "2\t2022-07-12 16:00:20\t1\t15\t\t0\t0\t\t\t43\n",
                                      200, "OK: 2")}
      << 2;
  QTest::newRow("unknown serial refused, then accepted")
      << Script{get(kHandshakeA, 200, "GET OPTION FROM: TERMA\nATTLOGStamp=None"), post(upload_a, kTwoPunches, 403, ""),
                get("/iclock/getrequest?SN=TERMA", 200, "OK"), accept("TERMA"),
                post(upload_a, kTwoPunches, 200, "OK: 2")}
      << 2;
  QTest::newRow("refused terminal's uploads turned away")
      << Script{refuse("TERMA"), get(kHandshakeA, 200, "GET OPTION FROM: TERMA"), post(upload_a, kTwoPunches, 403, "")}
      << 0;
  // A well-formed serial that was not accepted gets 403; a missing or malformed one gets 400. The
  // lowercase sn counts as missing, so parameter names are case-sensitive.
  QTest::newRow("wrong serials") << Script{accept("TERMA"),
                                           post("/iclock/cdata?SN=TERMB&table=ATTLOG&Stamp=1", kTwoPunches, 403, ""),
                                           post("/iclock/cdata?table=ATTLOG&Stamp=1", kTwoPunches, 400, ""),
                                           post("/iclock/cdata?SN=TERM%27A;DROP&table=ATTLOG", kTwoPunches, 400, ""),
                                           post("/iclock/cdata?sn=TERMA&table=ATTLOG", kTwoPunches, 400, "")}
                                 << 0;
  // The second upload carries a lower stamp, 841000000, yet the handshake after the restart names
  // 841250007: the cursor does not go back. The newline in the expected text makes the whole stamp
  // match.
  QTest::newRow("restart with a stored stamp")
      << Script{accept("TERMA"), post(upload_a, kTwoPunches, 200, "OK: 2"),
                post("/iclock/cdata?SN=TERMA&table=ATTLOG&Stamp=841000000", kTwoPunches, 200, "OK: 2"), restart(),
                get(kHandshakeA, 200, "GET OPTION FROM: TERMA\nATTLOGStamp=841250007\n")}
      << 2;
  // The first poll is on 4 March at 09:00 and 2880 minutes lead to 6 March at 09:00, so the days
  // asked for are the 4th, 5th and 6th, both ends included. The restart in between means the time
  // of last contact has to come from the settings.
  QTest::newRow("away then back: asked for each missed day, one per poll")
      << Script{accept("TERMA"),
                get("/iclock/getrequest?SN=TERMA", 200, "OK"),
                wait_minutes(2 * 24 * 60),
                restart(),
                get("/iclock/getrequest?SN=TERMA", 200,
                    "C:1:DATA QUERY ATTLOG StartTime=2026-03-04 00:00:00\tEndTime=2026-03-04 23:59:59"),
                get("/iclock/getrequest?SN=TERMA", 200, "C:2:DATA QUERY ATTLOG StartTime=2026-03-05 00:00:00\t"),
                get("/iclock/getrequest?SN=TERMA", 200, "C:3:DATA QUERY ATTLOG StartTime=2026-03-06 00:00:00\t"),
                get("/iclock/getrequest?SN=TERMA", 200, "OK"),
                post("/iclock/devicecmd?SN=TERMA", "ID=1&Return=0&CMD=DATA\nID=2&Return=-1&CMD=DATA\n", 200, "OK"),
                post(upload_a, kTwoPunches, 200, "OK: 2"),
                post(upload_a, kTwoPunches, 200, "OK: 2")}
      << 2;
  QTest::newRow("a short silence asks for nothing")
      << Script{accept("TERMA"), get("/iclock/getrequest?SN=TERMA", 200, "OK"), wait_minutes(4),
                get("/iclock/getrequest?SN=TERMA", 200, "OK")}
      << 0;
  // The 503 must not be an OK, or the terminal would count the batch as delivered.
  QTest::newRow("a batch not stored is answered so that it comes again")
      << Script{accept("TERMA"), fail_store(), post(upload_a, kTwoPunches, 503, ""), heal_store(),
                post(upload_a, kTwoPunches, 200, "OK: 2")}
      << 2;
  // The photo body is given its length, 10 + 15 + 3 = 28 bytes, because QByteArray would otherwise
  // stop at the zero byte. OPERLOG lines are counted in the answer but add nothing to held.
  QTest::newRow("other tables, polls, pings and newer paths answered")
      << Script{accept("TERMA"),
                post("/iclock/cdata?SN=TERMA&table=OPERLOG&Stamp=1",
                     "OPLOG 4\t0\t2026-03-02 07:00:00\t0\t0\t0\t0\nUSER PIN=101\tName=A\n", 200, "OK: 2"),
                post("/iclock/cdata?SN=TERMA&table=ATTPHOTO&Stamp=1",
                     QByteArray("PIN=1.jpg\nCMD=uploadphoto\0\xff\xd8", 28), 200, "OK"),
                post("/iclock/cdata?SN=TERMA&table=options", "IPAddress=10.0.0.5\n", 200, "OK"),
                get("/iclock/cdata?SN=TERMA&table=RemoteAtt&PIN=101", 200, "OK"),
                get("/iclock/getrequest?SN=TERMA&INFO=Ver%202.0.12,3,0,5,127.0.0.1", 200, "OK"),
                get("/iclock/ping?SN=TERMA", 200, "OK"),
                post("/iclock/registry?SN=TERMA", "DeviceType=acc", 200, "RegistryCode=TERMA"),
                post("/iclock/push?SN=TERMA", "", 200, "ServerVersion="),
                get("/iclock/rtdata?SN=TERMA&type=time", 200, "DateTime="),
                post("/iclock/exchange?SN=TERMA&type=publickey", "PublicKey=00", 200, "OK"),
                get("/iclock/anything/else?SN=TERMA", 200, "OK"),
                get("/favicon.ico", 404, "")}
      << 0;
  // The third line names a pin and is left out all the same, so a pin alone does not make a punch;
  // the first line is the one stored.
  QTest::newRow("newer terminals' real-time log, door events left out")
      << Script{accept("TERMA"),
                post("/iclock/cdata?SN=TERMA&table=rtlog",
                     "time=2026-03-02 07:00:00\tpin=101\tcardno=0\tevent=0\tinoutstatus=0\tverifytype=1\n"
                     "time=2026-03-02 07:01:00\tpin=0\tevent=206\n"
                     "time=2026-03-02 07:02:00\tpin=102\tevent=220\tinoutstatus=1\n",
                     200, "OK: 1")}
      << 1;
}

void PushExchanges::exchange_answersAndStores() {
  QFETCH(Script, script);
  QFETCH(int, held);
  Bench bench;
  for (const Step& step : script) {
    bench.run(step);
    // A failed QVERIFY2 inside run returns from run alone, so without this check the script would
    // go on after a wrong answer.
    if (QTest::currentTestFailed()) return;
  }
  QCOMPARE(bench.held(), static_cast<std::size_t>(held));
  // Only accepted terminals leave cursors in the stored record.
  for (const auto& [serial, cursor] : bench.settings().cursors)
    QVERIFY(std::find(bench.settings().accepted.begin(), bench.settings().accepted.end(), serial) !=
            bench.settings().accepted.end());
}

// A hundred different serials shake hands and each is answered, but the roster stops at its limit.
// The test needs kMaxWaitingTerminals to be no more than 100.
void PushExchanges::manyUnknownSerials_onlySomeAreListed() {
  Bench bench;
  for (int i = 0; i < 100; ++i)
    bench.run(get(QStringLiteral("/iclock/cdata?SN=MADEUP%1&options=all").arg(i), 200, "GET OPTION FROM: MADEUP"));
  QCOMPARE(bench.roster().snapshot().size(), push::kMaxWaitingTerminals);
}

QTEST_GUILESS_MAIN(PushExchanges)
#include "tst_push_exchanges.moc"
