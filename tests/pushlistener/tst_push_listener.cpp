// The push receiver over real sockets on loopback, driven by a stand-in terminal: answers in plain
// text with Date and Content-Length, punches of accepted terminals in the journal before the OK and
// handed to the upload within the pacing interval, and hostile input answered with nothing stored
// and no thread or connection left growing.
#include <QtTest>

#include <QDir>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <atomic>
#include <memory>

#include "lib/journal/PunchJournal.h"
#include "lib/push/PushService.h"
#include "support/PushStandIn.h"
#include "support/TestStore.h"

namespace {

// Runs a real PushService on a loopback port and checks its replies together with what reaches the
// journal. For each test init builds a fresh store, journal and service with TERMA accepted, and
// cleanup takes them down in reverse. Tests send through PushStandIn or a bare QTcpSocket, then
// read journal_ directly, sharing it with the service. The upload callback merely counts its calls
// in uploads_, so nothing leaves the machine and punches stay undelivered.
constexpr char kHost[] = "127.0.0.1";

// Linux lists one directory per thread of the process here; the dot entries are left out so that
// they do not add two.
int thread_count() {
  return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

class PushListener : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void answers_arePlainTextWithDateAndLength();
  void keepAlive_answersEveryRequestOfAConnection();
  void acceptedUpload_isJournaledBeforeItsOkAndGoesUpSoon();
  void hostileRequest_isAnsweredAndNothingIsStored_data();
  void hostileRequest_isAnsweredAndNothingIsStored();
  void connectionFlood_addsNoThreadAndATerminalIsStillAnswered();

 private:
  // Asks the service for its port on each call, since the port is known only once init has made it
  // listen.
  PushStandIn terminal(const QString& serial) const { return PushStandIn(kHost, service_->port(), serial); }

  std::unique_ptr<TestStore> store_;
  std::unique_ptr<QTemporaryDir> data_;
  std::shared_ptr<journal::PunchJournal> journal_;
  std::unique_ptr<push::PushService> service_;
  // Atomic, so the callback may count from another thread while a test polls the value.
  std::atomic<int> uploads_ = 0;
};

void PushListener::init() {
  store_ = std::make_unique<TestStore>();
  store_->reset(QStringLiteral("http://127.0.0.1:1/"));
  data_ = std::make_unique<QTemporaryDir>();
  journal_ = journal::PunchJournal::open(data_->filePath(QStringLiteral("punches.sqlite")).toStdString());
  // Qt Test runs all the tests on one object, so the count of an earlier test would otherwise
  // carry over.
  uploads_ = 0;
  push::PushServiceParts parts;
  parts.journal = journal_;
  parts.upload = [this](const std::function<bool()>&) { ++uploads_; };
  parts.now = [] { return QDateTime::currentDateTime(); };
  parts.host = kHost;
  // 65536 bytes. The row with a body over the cap sends 2000 lines, so they must average about 33
  // bytes or more to exceed it.
  parts.limits.max_body_bytes = 64 * 1024;
  // Kept short because the row with a cut-off body gets its answer only after the service stops
  // waiting for the rest.
  parts.limits.read_timeout_s = 1;
  parts.limits.idle_timeout_s = 1;
  service_ = std::make_unique<push::PushService>(parts);
  push::PushSettings settings;
  settings.enabled = true;
  settings.port = 0;  // any free port
  // apply returns an error text, empty on success; comparing it instead of testing it puts the
  // reason in the failure message.
  QCOMPARE(QString::fromStdString(service_->apply(settings)), QString());
  QVERIFY(service_->listening());
  service_->accept("TERMA");
}

// The service goes first because it shares the journal and its callback points at this object. The
// journal is then released before the directory holding its file is removed.
void PushListener::cleanup() {
  service_.reset();
  journal_.reset();
  data_.reset();
  store_.reset();
}

void PushListener::answers_arePlainTextWithDateAndLength() {
  const PushStandIn::Answer answer = terminal("TERMA").handshake();
  QCOMPARE(answer.status, 200);
  QVERIFY(answer.body.startsWith("GET OPTION FROM: TERMA\nATTLOGStamp=None\n"));
  QVERIFY(answer.headers.value("content-type").startsWith("text/plain"));
  QCOMPARE(answer.headers.value("content-length").toLongLong(), answer.body.size());
  // The C locale reads the English day and month names whatever the machine's language is.
  QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(answer.headers.value("date")),
                                           QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
  // The quoted GMT is matched as plain text, so the parsed time counts as local. Relabelling keeps
  // the clock reading and makes it UTC; without it the check below would be off by the machine's
  // offset.
  date.setTimeZone(QTimeZone::utc());
  QVERIFY2(date.isValid(), answer.headers.value("date").constData());
  QVERIFY(qAbs(date.secsTo(QDateTime::currentDateTimeUtc())) < 60);
}

void PushListener::keepAlive_answersEveryRequestOfAConnection() {
  QTcpSocket socket;
  socket.connectToHost(kHost, service_->port());
  QVERIFY(socket.waitForConnected(5000));
  QByteArray received;
  // The first answer is read to its end before the second request goes out, so the two are not
  // pipelined. The second asks for the connection to be closed, which ends the last reading loop.
  socket.write("GET /iclock/ping?SN=TERMA HTTP/1.1\r\nHost: x\r\n\r\n");
  while (!received.endsWith("\r\n\r\nOK") && socket.waitForReadyRead(5000)) received += socket.readAll();
  socket.write("GET /iclock/getrequest?SN=TERMA HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  while (socket.waitForReadyRead(5000)) received += socket.readAll();
  QCOMPARE(received.count("HTTP/1.1 200 OK"), 2);
}

void PushListener::acceptedUpload_isJournaledBeforeItsOkAndGoesUpSoon() {
  const PushStandIn standin = terminal("TERMA");
  const PushStandIn::Answer answer = standin.upload(PushStandIn::punch_lines("2026-03-02", 50), "841250007");
  QCOMPARE(answer.status, 200);
  QCOMPARE(answer.body, QByteArray("OK: 50"));
  // Read straight after the reply with no waiting, so a journal write that came after the OK could
  // fail here.
  QCOMPARE(journal_->totals().undelivered, 50);
  const std::vector<journal::HeldPunch> held = journal_->punches_on("2026-03-02", "TERMA");
  QCOMPARE(held.size(), std::size_t(50));
  QCOMPARE(QString::fromStdString(held.front().punch.source), QStringLiteral("push"));
  QCOMPARE(QString::fromStdString(held.front().punch.serial), QStringLiteral("TERMA"));
  QTRY_VERIFY_WITH_TIMEOUT(uploads_ > 0, 11000);
  // The same batch again (a lost reply): answered, stored once.
  QCOMPARE(standin.upload(PushStandIn::punch_lines("2026-03-02", 50), "841250007").body, QByteArray("OK: 50"));
  QCOMPARE(journal_->totals().held, 50);
  // The stamp is kept for the next handshake, also through a restart of the client.
  QVERIFY(standin.handshake().body.contains("\nATTLOGStamp=841250007\n"));
  const push::PushSettings stored = push::read_push_settings(read_user_data());
  QCOMPARE(QString::fromStdString(stored.cursors.at("TERMA").attendance_stamp), QStringLiteral("841250007"));
}

void PushListener::hostileRequest_isAnsweredAndNothingIsStored_data() {
  QTest::addColumn<QByteArray>("request");
  QTest::addColumn<int>("status");
  const QByteArray lines = PushStandIn::punch_lines("2026-03-02", 2);
  // Takes the length from the body, so these rows are well-formed HTTP and are turned away for
  // their content or size. The target is sent as written, so special characters must already be
  // percent-encoded.
  const auto upload = [](const QByteArray& target, const QByteArray& body) {
    return "POST " + target +
           " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
  };
  QTest::newRow("body over the cap") << upload("/iclock/cdata?SN=TERMA&table=ATTLOG",
                                               PushStandIn::punch_lines("2026-03-02", 2000))
                                     << 413;
  // The declared length alone must bring the 413; waiting for the body would end in a timeout
  // instead.
  QTest::newRow("length over the cap, no body sent")
      << QByteArray("POST /iclock/cdata?SN=TERMA&table=ATTLOG HTTP/1.1\r\nHost: x\r\nContent-Length: 999999999\r\n\r\n")
      << 413;
  QTest::newRow("a serial never accepted") << upload("/iclock/cdata?SN=OTHER&table=ATTLOG", lines) << 403;
  QTest::newRow("no serial") << upload("/iclock/cdata?table=ATTLOG", lines) << 400;
  QTest::newRow("a serial of quotes and spaces")
      << upload("/iclock/cdata?SN=%27%20OR%201=1&table=ATTLOG", lines) << 400;
  // The body names the accepted TERMA and the query names OTHER. The 403 shows that the serial in
  // the query decides.
  QTest::newRow("form-encoded body") << QByteArray(
                                            "POST /iclock/cdata?SN=OTHER&table=ATTLOG HTTP/1.1\r\nHost: x\r\n"
                                            "Content-Type: application/x-www-form-urlencoded\r\n"
                                            "Content-Length: 12\r\n\r\nSN=TERMA&a=b")
                                     << 403;
  QTest::newRow("not HTTP (closed unanswered)") << QByteArray("\x16\x03\x01\x02\x00garbage\r\n\r\n") << 0;
  // Only 28 of the 500 declared bytes arrive. They form a complete punch line of an accepted
  // terminal, and still it must not be stored.
  QTest::newRow("a body cut off") << QByteArray(
                                         "POST /iclock/cdata?SN=TERMA&table=ATTLOG HTTP/1.1\r\nHost: x\r\n"
                                         "Content-Length: 500\r\n\r\n101\t2026-03-02 07:00:00\t0\t1\n")
                                  << 400;
  QTest::newRow("a path outside the protocol")
      << QByteArray("GET /../../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
}

void PushListener::hostileRequest_isAnsweredAndNothingIsStored() {
  QFETCH(QByteArray, request);
  QFETCH(int, status);
  const PushStandIn standin = terminal("TERMA");
  QCOMPARE(standin.raw(request, 10000).status, status);
  QCOMPARE(journal_->totals().held, 0);
  QCOMPARE(standin.handshake().status, 200);  // and the listener goes on
}

void PushListener::connectionFlood_addsNoThreadAndATerminalIsStillAnswered() {
  // Comes before the count so that threads started for a first request are already included in it.
  QVERIFY(terminal("TERMA").handshake().status == 200);
  const int before = thread_count();
  // Holds the sockets until the test ends, so the client does not close them before the upload
  // below.
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 60; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(kHost, service_->port());
    idle.push_back(std::move(socket));
  }
  for (auto& socket : idle) socket->waitForConnected(2000);
  // One extra thread is tolerated; a thread for each of the 60 connections would go far past that.
  QVERIFY2(thread_count() <= before + 1,
           qPrintable(QStringLiteral("%1 threads, %2 before").arg(thread_count()).arg(before)));
  const PushStandIn::Answer answer = terminal("TERMA").upload(PushStandIn::punch_lines("2026-03-03", 3), "1", 30000);
  QCOMPARE(answer.status, 200);
  QCOMPARE(journal_->totals().held, 3);
}

QTEST_GUILESS_MAIN(PushListener)
#include "tst_push_listener.moc"
