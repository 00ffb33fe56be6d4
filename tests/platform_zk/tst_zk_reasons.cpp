// Every failure keeps its reason in the operator's words: ZkLib::open_device against scripted
// terminals on port 4370 (one loopback address per case), and the reads of an open connection.
// connect_device gives status false and "" for the same failures.
#include <QtTest>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "ScriptedTerminal.h"
#include "ZkScripts.h"
#include "lib/zklib/ZkLib.h"
#include "platform/zk/ZkReasons.h"

// QTest::addColumn and QFETCH carry their values through QVariant, which needs each custom column
// type declared as a metatype before its first use.
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(std::vector<Script>)
Q_DECLARE_METATYPE(zk::Failure)

namespace {

// The expected texts spell this value out ("no data for 1 s", "within 1 s"), and the clock limits
// of the tests are multiples of it, so a change here has to be carried into both.
constexpr int kTimeoutMs = 1000;

// Differs from kTimeoutMs so that the text tells which limit ended the wait: the unanswered log
// query has to report 1.5 s, not 1 s.
constexpr int kPrepareLimitMs = 1500;

// Replaces the echo by a fixed answer, so no ping decides a case. The lambda copies echo_answers
// because it lives on in the returned object after this call has ended. The default read limit of
// 600,000 ms is ten minutes, far beyond the other limits, and so plays no part unless a row lowers
// it.
TerminalAccess quick_access(bool echo_answers = true, int read_limit_ms = 600000) {
  TerminalAccess access;
  access.echo = [echo_answers](const std::string&) { return echo_answers; };
  access.timeout_ms = kTimeoutMs;
  access.read_limit_ms = read_limit_ms;
  access.prepare_limit_ms = kPrepareLimitMs;
  return access;
}

bool is_failure(const ConnectResult& result) {
  const auto* text = std::get_if<std::string>(&result.con_data);
  return !result.status && text && text->empty() && result.connection() == nullptr;
}

// 60 generated records, answered in fragments of 1204 bytes: 30 records in the first.
zk::Bytes sixty() { return generated_dataset(60); }

// Adds up the sizes of a step's first replies, which gives the byte position at which silent_after
// cuts the answer exactly between two frames. Asking for more frames than the step has throws from
// at().
std::size_t frame_bytes(const ScriptStep& step, std::size_t frames) {
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < frames; ++i) bytes += step.replies.at(i).size();
  return bytes;
}

// Names the read that a row of readFailures makes, since a data table can hold a value but not the
// call itself.
enum class Call { name, attendance, count, time };

}  // namespace

// Stands outside the unnamed namespace because the macro specialises a Qt template, which has to
// happen at global scope.
Q_DECLARE_METATYPE(Call)

class ZkReasonsTest : public QObject {
  Q_OBJECT

 private slots:
  void reasonTexts_data() {
    QTest::addColumn<qulonglong>("read");
    QTest::addColumn<qulonglong>("total");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the example") << 45000ull << 100000ull << 5000
                                 << "stopped after 45,000 of 100,000 records: no data for 5 s";
    QTest::newRow("small") << 0ull << 7ull << 1000 << "stopped after 0 of 7 records: no data for 1 s";
    QTest::newRow("millions") << 1234567ull << 10000000ull << 1500
                              << "stopped after 1,234,567 of 10,000,000 records: no data for 1.5 s";
    // A total of 0 means that the total is unknown, so the text leaves out the "of ..." part. 999
    // and the 1,000 of the next row lie on both sides of the first thousands separator.
    QTest::newRow("no total") << 999ull << 0ull << 300 << "stopped after 999 records: no data for 300 ms";
    QTest::newRow("minutes") << 1000ull << 1001ull << 600000
                             << "stopped after 1,000 of 1,001 records: no data for 10 min";
  }
  void reasonTexts() {
    QFETCH(qulonglong, read);
    QFETCH(qulonglong, total);
    QFETCH(int, silenceMs);
    QFETCH(QString, expected);
    // Joins the two helpers in the way the read failures word it: 1500 ms becomes "1.5 s", and the
    // whole sentence then ends in "no data for 1.5 s".
    const std::string why = "no data for " + zk::reason::duration_text(silenceMs);
    QCOMPARE(QString::fromStdString(zk::reason::stopped_after(read, total, why)), expected);
  }

  void openFailures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<std::vector<Script>>("sessions");  // one per connection; none: nothing listens
    QTest::addColumn<bool>("echoAnswers");
    QTest::addColumn<int>("clientKey");
    QTest::addColumn<zk::Failure>("failure");
    QTest::addColumn<QString>("reason");

    // The echo is a hint: without one the terminal is still tried, and the words say both.
    QTest::newRow("no echo, nothing listens") << "127.0.12.1" << std::vector<Script>{} << false << 0
                                              << zk::Failure::no_echo << "no reply to ping, and port 4370 closed";
    QTest::newRow("no echo, nothing listens on its own port")
        << "127.0.12.1:4371" << std::vector<Script>{} << false << 0 << zk::Failure::no_echo
        << "no reply to ping, and port 4371 closed";
    // The echo is set to answer here, so the reason has to come from the check of the text itself
    // and not from a failed ping.
    QTest::newRow("not an address") << "127.0.12.1;id" << std::vector<Script>{} << true << 0 << zk::Failure::other
                                    << "not an address: '127.0.12.1;id' is not an IP address or a host name";
    QTest::newRow("nothing listens") << "127.0.12.2" << std::vector<Script>{} << true << 0 << zk::Failure::refused
                                     << "port 4370 closed";
    {
      ScriptBuilder s;
      // The client says goodbye even when it was turned away for lack of a key, so the script
      // needs a step for the exit request; without it the session would not match what the client
      // sends.
      s.connect(zk::code::kAckUnauth).request(zk::code::kExit, {}, {s.reply(zk::code::kAckUnauth)});
      s.last().close_after = true;  // an exit without the key still ends the session
      QTest::newRow("key needed") << "127.0.12.3" << std::vector<Script>{s.build()} << true << 0
                                  << zk::Failure::key_needed << "needs a communication key";
    }
    {
      // A terminal that answers has its own reason, whatever the echo said.
      ScriptBuilder s;
      s.connect(zk::code::kAckUnauth).request(zk::code::kExit, {}, {s.reply(zk::code::kAckUnauth)});
      s.last().close_after = true;
      QTest::newRow("no echo, key needed") << "127.0.12.9" << std::vector<Script>{s.build()} << false << 0
                                           << zk::Failure::key_needed << "needs a communication key";
    }
    {
      ScriptBuilder s;
      // Key 3 is sent and refused with the same kAckUnauth that asked for it. Only the auth step
      // in between separates "wrong key" from "key needed".
      s.connect(zk::code::kAckUnauth)
          .auth(3, zk::code::kAckUnauth)
          .request(zk::code::kExit, {}, {s.reply(zk::code::kAckUnauth)});
      s.last().close_after = true;
      QTest::newRow("wrong key") << "127.0.12.4" << std::vector<Script>{s.build()} << true << 3
                                 << zk::Failure::wrong_key << "wrong communication key";
    }
    {
      ScriptBuilder s;
      s.connect(zk::code::kSecureFirmware);
      QTest::newRow("secure firmware") << "127.0.12.5" << std::vector<Script>{s.build()} << true << 0
                                       << zk::Failure::secure_firmware << "secure firmware (6001) is not supported";
    }
    {
      // Accepted, then dropped without an answer, on the retry too.
      const Script dropped = {{zk::encode_frame(zk::code::kConnect, 0, 0), {}, true}};
      QTest::newRow("busy") << "127.0.12.6" << std::vector<Script>{dropped, dropped} << true << 0 << zk::Failure::busy
                            << "busy: another program holds the terminal";
    }
    {
      // Connected, but the connect request is never answered; UDP is refused.
      const Script silent = {{zk::encode_frame(zk::code::kConnect, 0, 0), {}}};
      QTest::newRow("silent") << "127.0.12.7" << std::vector<Script>{silent} << true << 0 << zk::Failure::timed_out
                              << "no answer to CONNECT within 1 s: another program may hold the terminal, or a menu "
                                 "is open on it";
    }
    {
      ScriptBuilder s;
      // A reply code with no meaning of its own for the client has to turn up as a number in the
      // reason, here 2004.
      s.connect(2004);
      QTest::newRow("other refusal") << "127.0.12.8" << std::vector<Script>{s.build()} << true << 0
                                     << zk::Failure::other << "terminal refused the connection: unexpected reply 2004";
    }
  }
  void openFailures() {
    QFETCH(QString, address);
    QFETCH(std::vector<Script>, sessions);
    QFETCH(bool, echoAnswers);
    QFETCH(int, clientKey);
    QFETCH(zk::Failure, failure);
    QFETCH(QString, reason);
    // A named variable, because constData() points into this array and would dangle if the array
    // were a temporary.
    const QByteArray where = address.toLatin1();
    std::unique_ptr<ScriptedTerminal> terminal;
    // Rows without sessions leave the pointer null, so that nothing listens on the address. The
    // terminal has to exist before open_device is called.
    if (!sessions.empty()) terminal = std::make_unique<ScriptedTerminal>(where.constData(), 4370, sessions);
    const ZkLib zk_lib(clientKey, quick_access(echoAnswers));
    QElapsedTimer clock;
    clock.start();
    const OpenResult opened = zk_lib.open_device(address.toStdString());
    // 2 * 1000 + 1500 = 3500 ms: room for a time-out and the retry, while a client that hangs
    // still fails the test.
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!opened.connection);
    // The text is compared before the kind, so a mismatch shows the actual words first.
    QCOMPARE(QString::fromStdString(opened.reason), reason);
    QCOMPARE(opened.failure, failure);
    // finish() gives an empty text when the session went as scripted; otherwise the comparison
    // prints what it reports.
    if (terminal) QCOMPARE(terminal->finish(), QString());
    // The same failure, without its reason.
    if (sessions.empty()) QVERIFY(is_failure(zk_lib.connect_device(address.toStdString())));
  }

  void readFailures_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<Script>("script");
    QTest::addColumn<Call>("call");
    QTest::addColumn<int>("readLimitMs");
    QTest::addColumn<zk::Failure>("failure");
    QTest::addColumn<QString>("reason");  // a regular expression for the whole text
    QTest::addColumn<bool>("paced");      // every reply in pieces of 100 bytes, 50 ms apart

    {
      ScriptBuilder s;
      s.connect().request(zk::code::kOptionsRead, {}, std::vector<zk::Bytes>{});
      // The real request carries an option name, while the builder was given no data. An empty
      // expectation accepts any request, so the step does not fail over those bytes.
      s.last().expect.clear();
      s.last().close_after = true;
      QTest::newRow("closed on a query") << "127.0.12.20" << s.build() << Call::name << 600000 << zk::Failure::closed
                                         << "connection closed by the terminal" << false;
    }
    {
      ScriptBuilder s;
      s.connect().counts(0, 60).attendance(sixty(), 1204);
      ScriptStep& read = s.read_step(0);
      // The dataset is 4 bytes of size and 60 records of 40 bytes, 2404 in all. A fragment of 1204
      // bytes therefore holds the size and 30 whole records, which is the 30 in the reason.
      read.silent_after = frame_bytes(read, 2);  // the announcement and the first 30 records
      QTest::newRow("silent after 30 of 60")
          << "127.0.12.21" << s.build() << Call::attendance << 600000 << zk::Failure::timed_out
          << "stopped after 30 of 60 records: no data for 1 s" << false;
    }
    {
      ScriptBuilder s;
      s.connect().counts(0, 60).attendance(sixty(), 1204);
      ScriptStep& read = s.read_step(0);
      read.silent_after = frame_bytes(read, 2);
      // The same cut as in the row before, but the terminal hangs up, so the reason and the kind
      // change while the progress stays at 30 of 60.
      read.close_after = true;
      QTest::newRow("closed after 30 of 60")
          << "127.0.12.22" << s.build() << Call::attendance << 600000 << zk::Failure::closed
          << "stopped after 30 of 60 records: connection closed by the terminal" << false;
    }
    {
      // Two chunks of one fragment each; the second is never answered.
      ScriptBuilder s;
      s.connect().counts(0, 2000).attendance(generated_dataset(2000), 65472);
      // The first chunk brings 65,472 bytes: less the 4 of the size, 65,468 / 40 gives 1,636 whole
      // records and 28 bytes of the next, which must not be counted.
      s.read_step(1).silent_after = 0;
      QTest::newRow("silent after 1,636 of 2,000")
          << "127.0.12.23" << s.build() << Call::attendance << 600000 << zk::Failure::timed_out
          << "stopped after 1,636 of 2,000 records: no data for 1 s" << false;
    }
    {
      // The count (0) knows nothing; the announced size tells the total.
      ScriptBuilder s;
      s.connect().counts(0, 0).attendance(sixty(), 1204);
      ScriptStep& read = s.read_step(0);
      read.silent_after = frame_bytes(read, 2);
      QTest::newRow("silent, count unknown")
          << "127.0.12.24" << s.build() << Call::attendance << 600000 << zk::Failure::timed_out
          << "stopped after 30 of 60 records: no data for 1 s" << false;
    }
    {
      // Every fragment in time, but the read as a whole takes longer than its limit.
      ScriptBuilder s;
      // Fragments of 100 bytes make 25 data frames, about 2,800 bytes with their headers. In
      // pieces of 100 bytes every 50 ms that takes some 1.4 s, twice the 700 ms limit, although no
      // single gap comes near the 1 s time-out. Where the read stops depends on timing, hence the
      // \d+ in the reason.
      s.connect().counts(0, 60).attendance(sixty(), 100);
      QTest::newRow("read limit") << "127.0.12.25" << s.build() << Call::attendance << 700 << zk::Failure::timed_out
                                  << "stopped after \\d+ of 60 records: read limit of 700 ms reached" << true;
    }
    {
      ScriptBuilder s;
      // Here the prepare limit applies and not the ordinary time-out, as the terminal may need a
      // while to put its log together.
      s.connect().counts(0, 60).request(zk::code::kQueryBuffer, {}, std::vector<zk::Bytes>{});
      s.last().expect.clear();
      QTest::newRow("no answer to the log query")
          << "127.0.12.26" << s.build() << Call::attendance << 600000 << zk::Failure::timed_out
          << "stopped after 0 of 60 records: no answer to the log request within 1.5 s" << false;
    }
    {
      ScriptBuilder s;
      // A count of 0 together with a refusal fits an empty log as well as a wrong count, so the
      // read has to fail rather than give an empty list.
      s.connect().counts(0, 0).request(zk::code::kQueryBuffer, {}, {s.reply(zk::code::kAckError)});
      s.last().expect.clear();
      QTest::newRow("none counted and the log refused")
          << "127.0.12.29" << s.build() << Call::attendance << 600000 << zk::Failure::other
          << "the terminal reports 0 records and refuses its log: cannot tell whether it is empty" << false;
    }
    {
      ScriptBuilder s;
      s.connect().request(zk::code::kGetTime, {}, {s.reply(zk::code::kAckUnauth)});
      QTest::newRow("clock needs the key") << "127.0.12.27" << s.build() << Call::time << 600000
                                           << zk::Failure::key_needed << "needs a communication key" << false;
    }
    {
      ScriptBuilder s;
      // Nothing has been read that could be counted, so the reason is the bare "timed out" without
      // any progress.
      s.connect().request(zk::code::kGetFreeSizes, {}, std::vector<zk::Bytes>{});
      QTest::newRow("count never answered")
          << "127.0.12.28" << s.build() << Call::count << 600000 << zk::Failure::timed_out << "timed out" << false;
    }
  }
  void readFailures() {
    QFETCH(QString, address);
    QFETCH(Script, script);
    QFETCH(Call, call);
    QFETCH(int, readLimitMs);
    QFETCH(zk::Failure, failure);
    QFETCH(QString, reason);
    QFETCH(bool, paced);
    const QByteArray where = address.toLatin1();
    // The pacing of 100 bytes per 50 ms matters only for the row that asks for Delivery::Paced;
    // the others send whole frames.
    ScriptedTerminal terminal(where.constData(), 4370, {script}, paced ? Delivery::Paced : Delivery::Whole,
                              Pacing{100, 50});
    const ZkLib zk_lib(0, quick_access(true, readLimitMs));
    const OpenResult opened = zk_lib.open_device(address.toStdString());
    // Opening has to succeed in every row: the failures under test belong to the read, and the
    // clock starts only after this.
    QVERIFY2(opened.connection, opened.reason.c_str());
    QElapsedTimer clock;
    clock.start();
    try {
      switch (call) {
        case Call::name: opened.connection->get_device_name(); break;
        case Call::attendance: opened.connection->get_attendance(); break;
        case Call::count: opened.connection->get_attendance_count(); break;
        case Call::time: opened.connection->get_time(); break;
      }
      // Reached only when the call returned normally; QFAIL then leaves the test function.
      QFAIL("no error");
    } catch (const zk::Error& error) {
      const QString text = QString::fromStdString(error.what());
      // The anchors make the pattern cover the whole text. Since reason is a pattern, a new row
      // with parentheses or other special characters has to escape them.
      QVERIFY2(QRegularExpression("^" + reason + "$").match(text).hasMatch(), qPrintable(text));
      QCOMPARE(error.kind(), failure);
    }
    // 2 * 1000 + 500 = 2500 ms, enough for the longest single wait of 1.5 s but not for repeated
    // waits on a silent terminal.
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + 500, qPrintable(QString::number(clock.elapsed())));
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ZkReasonsTest)
#include "tst_zk_reasons.moc"
