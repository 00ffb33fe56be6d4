// The client over its two transports and with its session rules, against scripted terminals:
// a slow but steady terminal is read exactly over TCP and UDP, a log read over UDP is exact, a
// refused or silent TCP port falls back to UDP and the address remembers it, two threads never
// hold one address at once, progress is reported, and the clock and the count are read.
#include <QtTest>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QUdpSocket>

#include <atomic>
#include <future>
#include <thread>

#include "ScriptedTerminal.h"
#include "ZkScripts.h"
#include "lib/zklib/ZkLib.h"

// The two declarations let these enums travel through QTest data columns. In the usual pattern a
// test writes the exchange it expects with ScriptBuilder, starts a scripted terminal with it on a
// loopback address, and runs the client against it, either through a connector directly or through
// ZkLib::open_device. The connection lives in an inner block, so it has let go of the terminal
// before finish() is asked, and an empty string from finish() is the passing answer.
Q_DECLARE_METATYPE(zk::TransportKind)
Q_DECLARE_METATYPE(zk::Failure)

namespace {

// The silence limit for the client in this program. Other numbers hang on it: the 300 ms gaps must
// stay below it, the elapsed-time checks are set around it, and the expected reasons spell it out
// as "within 1 s".
constexpr int kTimeoutMs = 1000;

// The echo is replaced by a function that says yes, so no ping takes part in these tests. With
// `sessions` left null two ZkLibs do not share their turns, which the control row of the overlap
// test depends on.
TerminalAccess quick_access(std::shared_ptr<TerminalSessions> sessions = nullptr) {
  TerminalAccess access;
  access.echo = [](const std::string&) { return true; };
  access.timeout_ms = kTimeoutMs;
  access.sessions = std::move(sessions);
  return access;
}

zk::Options options_for(const char* address, quint16 port) {
  zk::Options options;
  options.address = address;
  options.port = port;
  options.timeout_ms = kTimeoutMs;
  return options;
}

// Pads with a zero on the left: 3 becomes "03", 45 stays "45".
QString two(int value) { return QString::number(value).rightJustified(2, '0'); }

// Only the user id and the time to the second take part in a comparison made through this text.
// The id is joined on after the arg() calls have run, so a percent sign in it would not be taken
// for a placeholder.
QString text_of(const zk::AttendanceRecord& r) {
  const zk::Timestamp& t = r.timestamp;
  return QString::fromStdString(r.user_id) +
         QString(" %1-%2-%3 %4:%5:%6")
             .arg(t.year)
             .arg(two(t.month), two(t.day), two(t.hour), two(t.minute), two(t.second));
}

// The generated log's records as the client must report them.
void compare_generated(const std::vector<zk::AttendanceRecord>& got, int count) {
  // A failed check here returns from this helper only: the test is marked as failed, but its
  // caller runs on. The size is checked first because the loop below indexes `got` up to `count`.
  QCOMPARE(static_cast<int>(got.size()), count);
  for (int i = 0; i < count; ++i) {
    // User ids repeat after 97 records: record 0 has "1000", record 96 "1096" and record 97 "1000"
    // again. This must stay in step with what generated_dataset() writes.
    const zk::AttendanceRecord expected{std::to_string(1000 + i % 97), generated_time(i)};
    // Stops at the first difference and names its index, which tells a lost or doubled record from
    // a damaged one better than a bare mismatch.
    if (text_of(got[static_cast<std::size_t>(i)]) != text_of(expected))
      QFAIL(qPrintable(QString("record %1: got %2, expected %3")
                           .arg(i)
                           .arg(text_of(got[static_cast<std::size_t>(i)]), text_of(expected))));
  }
}

// Opening, a whole log read and letting go; `chunk` as the transport asks.
Script log_visit(int records, std::uint32_t fragment, std::uint32_t chunk, std::uint32_t key = 0) {
  ScriptBuilder s;
  // A key other than 0 puts an authentication step in the script: CONNECT is answered with
  // kAckUnauth, and the client has to follow with its key before anything else.
  if (key != 0) s.connect(zk::code::kAckUnauth).auth(key, zk::code::kAckOk);
  else s.connect();
  // The order is the client's own: it asks for the counts before it reads the log, and ends with
  // the exit when the connection is destroyed.
  s.counts(0, records).attendance(generated_dataset(records), fragment, chunk).exit();
  return s.build();
}

// A short visit whose only content is the device name, so the name a client gets back tells which
// visit of the script it was served.
Script name_visit(const std::string& name) {
  ScriptBuilder s;
  s.connect().option("~DeviceName", name).exit();
  return s.build();
}

// Puts several visits end to end in one script, in the order given. The UDP terminal takes a
// single Script for its whole life, while the TCP one takes a list of them, one for each
// connection.
template <typename T>
Script joined(T scripts) {
  Script all;
  for (const Script& script : scripts) all.insert(all.end(), script.begin(), script.end());
  return all;
}

}  // namespace

// Each test function keeps to loopback addresses in 127.0.12.x that no other one here uses, so
// remembered transports, held turns and listening ports cannot leak from one into the next.
class ZkTransportsTest : public QObject {
  Q_OBJECT

 private slots:
  // The timeout limits silence, not the whole read: data that keeps coming in gaps shorter than
  // the limit must be read to the end, however long that takes.
  void slowSteadyTerminalIsReadExactly_data() {
    QTest::addColumn<zk::TransportKind>("transport");
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("fragment");
    QTest::addColumn<int>("piece");
    QTest::addColumn<int>("gapMs");
    // TCP: each 1220-byte frame trickles in 200-byte pieces 300 ms apart (a frame takes longer
    // than the silence limit); UDP: 1024-byte datagrams 300 ms apart.
    QTest::newRow("tcp") << zk::TransportKind::tcp << 60 << 1204 << 200 << 300;
    // The TCP row's frame of 1220 bytes makes 7 pieces with 6 gaps, about 1.8 s for one frame.
    // Here 250 records of about 40 bytes are some 10,000 bytes, or 10 datagrams, about 3 s in all.
    // A piece size of 0 leaves the datagrams whole.
    QTest::newRow("udp") << zk::TransportKind::udp << 250 << 1024 << 0 << 300;
  }
  void slowSteadyTerminalIsReadExactly() {
    QFETCH(zk::TransportKind, transport);
    QFETCH(int, records);
    QFETCH(int, fragment);
    QFETCH(int, piece);
    QFETCH(int, gapMs);
    const bool udp = transport == zk::TransportKind::udp;
    // The script has to name the chunk size the client will ask for, and that differs: 16,384
    // bytes over UDP and 65,472 over TCP.
    const Script script = log_visit(records, static_cast<std::uint32_t>(fragment), udp ? 16384 : 0xFFC0);
    const Pacing pacing{static_cast<std::size_t>(piece), gapMs};
    // Only one of the two is created. Port 0 lets the system choose a free port, which is read
    // back before the client is set up.
    std::unique_ptr<ScriptedTerminal> tcp;
    std::unique_ptr<ScriptedUdpTerminal> datagrams;
    quint16 port = 0;
    if (udp) {
      datagrams = std::make_unique<ScriptedUdpTerminal>("127.0.12.30", 0, script, pacing);
      port = datagrams->port();
    } else {
      tcp = std::make_unique<ScriptedTerminal>("127.0.12.30", 0, std::vector<Script>{script}, Delivery::Paced, pacing);
      port = tcp->port();
    }
    QElapsedTimer clock;
    clock.start();
    {
      // The connection must be gone before finish() is called, since the script's last step is the
      // exit that the client sends when it lets go.
      auto connection = (udp ? zk::udp_connector() : zk::tcp_connector())(options_for("127.0.12.30", port));
      compare_generated(connection->get_attendance(), records);
    }
    // Proves that the pacing took effect. A terminal that answered at once would pass the
    // comparison above without testing the limit at all.
    QVERIFY2(clock.elapsed() > 2 * kTimeoutMs, qPrintable(QString::number(clock.elapsed())));  // slower than the limit
    QCOMPARE(udp ? datagrams->finish() : tcp->finish(), QString());
  }

  // The sizes pick the way the log is read. At about 40 bytes a record, 20 records are some 800
  // bytes and come in the direct reply; 300 are about 12,000 and fit one chunk of 16,384; 1000 are
  // about 40,000 and need three.
  void udpReadsExactly_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("key");
    QTest::newRow("direct reply") << 20 << 0;
    QTest::newRow("one chunk, key") << 300 << 5;
    QTest::newRow("three chunks") << 1000 << 0;
  }
  void udpReadsExactly() {
    QFETCH(int, records);
    QFETCH(int, key);
    ScriptBuilder s;
    if (key != 0) s.connect(zk::code::kAckUnauth).auth(static_cast<std::uint32_t>(key), zk::code::kAckOk);
    else s.connect();
    // The terminal follows the script step by step, so the calls on the connection below must come
    // in this same order: name, serial number, log.
    s.option("~DeviceName", "Yard").option("~SerialNumber", "UDP-1");
    s.counts(0, records).attendance(generated_dataset(records), 1024, 16384).exit();
    ScriptedUdpTerminal terminal("127.0.12.31", 0, s.build());
    {
      zk::Options options = options_for("127.0.12.31", terminal.port());
      // The same key as in the script's authentication step; the two have to agree for the visit
      // to get past CONNECT.
      options.comm_key = key;
      auto connection = zk::udp_connector()(options);
      QCOMPARE(connection->get_device_name(), std::string("Yard"));
      QCOMPARE(connection->get_serialnumber(), std::string("UDP-1"));
      compare_generated(connection->get_attendance(), records);
    }
    QCOMPARE(terminal.finish(), QString());
  }

  // Datagrams that are no protocol packets (too short, or with a wrong checksum) arriving every
  // 100 ms do not hold a wait open: the unanswered request fails at the silence limit. The ones
  // with a wrong checksum are otherwise the whole answer to the request, so taking one for a
  // packet would answer it.
  void junkDatagramsKeepNoWaitOpen() {
    ScriptBuilder s;
    s.connect();
    zk::Bytes answer = text_id("~DeviceName=Junk");
    // Option replies end with a zero byte, so this makes the answer complete apart from the
    // checksum spoiled below.
    answer.push_back(0);
    zk::Bytes bad_checksum = bare_packet(zk::encode_frame(zk::code::kAckOk, kScriptSession, 1, answer));
    // XOR with 0xFF changes every bit of the byte, so the result cannot happen to equal the right
    // checksum.
    bad_checksum[2] ^= 0xFF;
    std::vector<zk::Bytes> junk;
    // Thirty datagrams at 100 ms apart last about 3 s, well past the 1 s limit. Even positions
    // carry the answer with the wrong checksum, odd ones the four bytes that are too short for a
    // packet.
    for (int i = 0; i < 30; ++i) junk.push_back(i % 2 ? zk::Bytes{'j', 'u', 'n', 'k'} : bad_checksum);
    s.request(zk::code::kOptionsRead, {}, junk);
    s.last().expect.clear();
    ScriptedUdpTerminal terminal("127.0.12.32", 0, s.build(), Pacing{0, 100});
    auto connection = zk::udp_connector()(options_for("127.0.12.32", terminal.port()));
    QElapsedTimer clock;
    // Started after the connection is open, so that only the unanswered name request is measured.
    clock.start();
    QVERIFY_THROWS_EXCEPTION(zk::Error, connection->get_device_name());
    // The request has to fail within 1500 ms. If each stray datagram started the wait anew, it
    // would last as long as the junk does, about 3 s, and then the limit on top.
    QVERIFY2(clock.elapsed() < kTimeoutMs + 500, qPrintable(QString::number(clock.elapsed())));
  }

  void fallsBackToUdpAndRemembers_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("tcpSilent");  // false: nothing listens on TCP
    QTest::newRow("tcp refused") << "127.0.12.40" << false;
    QTest::newRow("tcp silent") << "127.0.12.41" << true;
  }
  void fallsBackToUdpAndRemembers() {
    QFETCH(QString, address);
    QFETCH(bool, tcpSilent);
    const QByteArray where = address.toLatin1();
    // Port 4370 is fixed here because ZkLib gets the bare address and then uses that port. Both
    // visits go into one script: the first open reads the log, the second reads the name.
    ScriptedUdpTerminal udp(where.constData(), 4370,
                            joined(std::vector<Script>{log_visit(40, 1024, 16384), name_visit("Back door")}));
    std::unique_ptr<ScriptedTerminal> tcp;
    // The silent terminal accepts the TCP connection, expects a CONNECT and has an empty list of
    // replies, so the client has to wait out the whole limit before it turns to UDP.
    if (tcpSilent)
      tcp = std::make_unique<ScriptedTerminal>(where.constData(), 4370,
                                               std::vector<Script>{{{zk::encode_frame(zk::code::kConnect, 0, 0), {}}}});
    // One ZkLib serves both opens, because the remembered transport lives in its sessions.
    const ZkLib zk_lib(0, quick_access());
    const std::string ip = address.toStdString();
    // An address that nothing is known about starts with TCP.
    QCOMPARE(zk_lib.sessions()->transport_for(ip), zk::TransportKind::tcp);
    {
      const OpenResult first = zk_lib.open_device(ip);
      QVERIFY2(first.connection, first.reason.c_str());
      compare_generated(first.connection->get_attendance(), 40);
    }
    QCOMPARE(zk_lib.sessions()->transport_for(ip), zk::TransportKind::udp);
    QElapsedTimer clock;
    clock.start();
    {
      const OpenResult second = zk_lib.open_device(ip);
      QVERIFY2(second.connection, second.reason.c_str());
      // The bound is telling in the silent row, where another TCP attempt would cost the full 1000
      // ms. A refused port answers at once, so there the time alone would not show it.
      QVERIFY2(clock.elapsed() < 250, qPrintable(QString::number(clock.elapsed())));  // no TCP attempt first
      QCOMPARE(second.connection->get_device_name(), std::string("Back door"));
    }
    QCOMPARE(udp.finish(), QString());
    if (tcp) {
      QCOMPARE(tcp->finish(), QString());
      // One TCP connection over both opens: the first open made it, the second went straight to
      // UDP.
      QCOMPARE(tcp->connections(), 1);
    }
  }

  // Neither way answers: the reason calls a port closed only where it refused, names the port
  // the terminal is listed on, and gives the silent way's own words. A terminal that answered
  // over UDP before is tried over UDP first, and is told of in the same words.
  void neitherWayAnswers_reasonSaysWhatEachWayDid_data() {
    // Each row combines what TCP does, what UDP does, which is tried first and whether the echo
    // answers. Without an echo the failure is no_echo whatever the ports did, and the reason
    // starts with "no reply to ping, and".
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("tcpSilent");  // false: nothing listens on TCP
    QTest::addColumn<bool>("udpSilent");  // false: nothing listens on UDP
    QTest::addColumn<bool>("udpFirst");   // the terminal answered over UDP before
    QTest::addColumn<bool>("echoAnswers");
    QTest::addColumn<zk::Failure>("failure");
    QTest::addColumn<QString>("reason");
    // The "1 s" in both texts is kTimeoutMs, so a change there has to be made here too.
    const QString udp_silent =
        "UDP: no answer to CONNECT within 1 s: another program may hold the terminal, or a menu is open on it";
    const QString tcp_silent =
        "no answer to CONNECT within 1 s: another program may hold the terminal, or a menu is open on it";
    // With both ways refused the port is called closed without naming a transport; "TCP port ...
    // closed" is kept for the rows where UDP was silent instead.
    QTest::newRow("both refused") << "127.0.12.70" << false << false << false << true << zk::Failure::refused
                                  << "port 4370 closed";
    QTest::newRow("both refused, UDP first, own port, no echo")
        << "127.0.12.70:4371" << false << false << true << false << zk::Failure::no_echo
        << "no reply to ping, and port 4371 closed";
    QTest::newRow("TCP refused, UDP silent") << "127.0.12.71" << false << true << false << true
                                             << zk::Failure::timed_out << "TCP port 4370 closed, " + udp_silent;
    QTest::newRow("TCP refused, UDP silent, own port")
        << "127.0.12.72:4371" << false << true << false << true << zk::Failure::timed_out
        << "TCP port 4371 closed, " + udp_silent;
    QTest::newRow("TCP refused, UDP silent, no echo")
        << "127.0.12.73:4372" << false << true << false << false << zk::Failure::no_echo
        << "no reply to ping, and TCP port 4372 closed, " + udp_silent;
    QTest::newRow("UDP terminal silent, TCP refused")
        << "127.0.12.74" << false << true << true << true << zk::Failure::timed_out
        << "TCP port 4370 closed, " + udp_silent;
    QTest::newRow("UDP terminal silent, TCP refused, no echo")
        << "127.0.12.75" << false << true << true << false << zk::Failure::no_echo
        << "no reply to ping, and TCP port 4370 closed, " + udp_silent;
    // When TCP is silent its words stand alone, and the refusal over UDP is not mentioned. The
    // next row expects the same text with UDP tried first.
    QTest::newRow("TCP silent, UDP refused")
        << "127.0.12.76" << true << false << false << true << zk::Failure::timed_out << tcp_silent;
    QTest::newRow("TCP silent, UDP refused, UDP first")
        << "127.0.12.77" << true << false << true << true << zk::Failure::timed_out << tcp_silent;
    // With neither an echo nor an answer over TCP, the long advice about another program or an
    // open menu gives way to "no answer on port 4371".
    QTest::newRow("TCP silent, UDP refused, no echo")
        << "127.0.12.78:4371" << true << false << false << false << zk::Failure::no_echo
        << "no reply to ping, and no answer on port 4371";
    QTest::newRow("both silent") << "127.0.12.79" << true << true << false << true << zk::Failure::timed_out
                                 << tcp_silent;
    QTest::newRow("both silent, no echo") << "127.0.12.79" << true << true << false << false << zk::Failure::no_echo
                                          << "no reply to ping, and no answer on port 4370";
  }
  void neitherWayAnswers_reasonSaysWhatEachWayDid() {
    QFETCH(QString, address);
    QFETCH(bool, tcpSilent);
    QFETCH(bool, udpSilent);
    QFETCH(bool, udpFirst);
    QFETCH(bool, echoAnswers);
    QFETCH(zk::Failure, failure);
    QFETCH(QString, reason);
    const QString host = address.section(':', 0, 0);
    const quint16 port = address.contains(':') ? quint16(address.section(':', 1).toUInt()) : quint16(4370);
    const QByteArray where = host.toLatin1();
    std::unique_ptr<ScriptedTerminal> tcp;
    if (tcpSilent)
      tcp = std::make_unique<ScriptedTerminal>(where.constData(), port,
                                               std::vector<Script>{{{zk::encode_frame(zk::code::kConnect, 0, 0), {}}}});
    QUdpSocket udp;  // bound and never answering: silent
    // Binding is what makes UDP silent: the system takes the datagrams in and sends no refusal, as
    // it would for a port that nobody holds.
    if (udpSilent) QVERIFY(udp.bind(QHostAddress(host), port));
    TerminalAccess access = quick_access();
    access.echo = [echoAnswers](const std::string&) { return echoAnswers; };
    const ZkLib zk_lib(0, access);
    // Remembered under the whole listed text, port included, because open_device() below is given
    // that same text.
    if (udpFirst) zk_lib.sessions()->remember(address.toStdString(), zk::TransportKind::udp);

    const OpenResult opened = zk_lib.open_device(address.toStdString());

    QVERIFY(!opened.connection);
    QCOMPARE(QString::fromStdString(opened.reason), reason);
    QCOMPARE(opened.failure, failure);
    // The echo's result is reported on its own, also when the failure is about the ports.
    QCOMPARE(opened.echo_answered, echoAnswers);
    if (tcp) QCOMPARE(tcp->finish(), QString());
  }

  void twoThreadsNeverOverlapOnOneAddress_data() {
    QTest::addColumn<bool>("shared");
    QTest::newRow("one set of sessions, two ZkLibs") << true;
    QTest::newRow("control: private sessions overlap") << false;
  }
  void twoThreadsNeverOverlapOnOneAddress() {
    QFETCH(bool, shared);
    const char* address = shared ? "127.0.12.50" : "127.0.12.51";
    // The visits are handed out in the order of the connections, so "First" and "Second" show
    // which thread came first.
    ScriptedTerminal terminal(address, 4370, {name_visit("First"), name_visit("Second")});
    const auto sessions = std::make_shared<TerminalSessions>();
    // As in the application: each worker has its own ZkLib, made from the process's sessions.
    const ZkLib device_list(0, quick_access(shared ? sessions : nullptr));
    const ZkLib push_cycle(0, quick_access(shared ? sessions : nullptr));
    std::atomic<qint64> first_released{0};
    std::atomic<bool> first_open{false};
    QElapsedTimer clock;
    clock.start();
    auto first = std::async(std::launch::async, [&] {
      const OpenResult opened = device_list.open_device(address);
      // Set even when the open failed; otherwise the waiting loop below would never end.
      first_open = true;
      if (!opened.connection) return opened.reason;
      const std::string name = opened.connection->get_device_name();
      QThread::msleep(1500);  // longer than the silence limit
      // Taken while the connection is still held, as it is released only when the lambda returns.
      // The recorded time is therefore never later than the real release, and the comparison below
      // cannot fail through late bookkeeping.
      first_released = clock.elapsed();
      return name;
    });
    while (!first_open) QThread::msleep(5);
    // The second thread starts about 100 ms into a hold of at least 1500 ms, so it waits some 1.4
    // s for its turn. That is more than the silence limit, and it must still get the terminal.
    QThread::msleep(100);
    auto second = std::async(std::launch::async, [&]() -> std::pair<std::string, qint64> {
      const OpenResult opened = push_cycle.open_device(address);
      const qint64 opened_at = clock.elapsed();
      if (!opened.connection) return {opened.reason, opened_at};
      return {opened.connection->get_device_name(), opened_at};
    });
    const std::string first_name = first.get();
    const auto [second_name, second_opened] = second.get();
    if (shared) {
      QCOMPARE(first_name, std::string("First"));
      QCOMPARE(second_name, std::string("Second"));
      QVERIFY2(second_opened >= first_released,
               qPrintable(QString("%1 < %2").arg(second_opened).arg(first_released.load())));
      QVERIFY(!terminal.overlapped());
      QCOMPARE(terminal.finish(), QString());
      // Both futures have been collected by now, so both connections are destroyed and no holder
      // may be left.
      QCOMPARE(sessions->holders(address), 0);
    } else {
      // Without the shared turn the second visit comes while the first holds the terminal.
      QVERIFY(terminal.overlapped());
    }
  }

  void oneThreadMayHoldAnAddressTwice() {
    // The argument is how long take_turn() waits for an address held by another thread before it
    // gives up and returns null.
    const auto sessions = std::make_shared<TerminalSessions>(std::chrono::milliseconds(200));
    auto outer = sessions->take_turn("127.0.12.52");
    QVERIFY(outer);
    // Taken by the same thread, so it is granted at once and counted. If it waited like a
    // stranger, the thread would be waiting for itself.
    auto inner = sessions->take_turn("127.0.12.52");
    QVERIFY(inner);
    QCOMPARE(sessions->holders("127.0.12.52"), 2);
    // Another thread waits, and gives up at the limit.
    auto other = std::async(std::launch::async, [&] { return sessions->take_turn("127.0.12.52") != nullptr; });
    QCOMPARE(other.get(), false);
    // Each turn gives back one of the two holds; the address is free only when both are gone.
    inner.reset();
    outer.reset();
    QCOMPARE(sessions->holders("127.0.12.52"), 0);
    // The turn is a temporary here, so it is released again as soon as it has been compared with
    // null.
    auto later = std::async(std::launch::async, [&] { return sessions->take_turn("127.0.12.52") != nullptr; });
    QCOMPARE(later.get(), true);
  }

  // A thread that ends while holding a turn leaves the address held until the turn itself ends;
  // a thread started later, which the system may give the ended thread's id, waits like any
  // other instead of passing for the holder.
  void turnOfAThreadThatEnded_isNotTakenByALaterThread() {
    const char* address = "127.0.12.53";
    const auto sessions = std::make_shared<TerminalSessions>(std::chrono::milliseconds(100));
    std::unique_ptr<TerminalSessions::Turn> left_behind;
    std::thread::id ended;
    std::thread([&] {
      // The turn is stored outside the thread and so outlives it, which is the state this test is
      // about.
      left_behind = sessions->take_turn(address);
      ended = std::this_thread::get_id();
    }).join();
    QVERIFY(left_behind);
    bool id_given_again = false;
    // Up to 20 threads are tried, each waiting 100 ms in vain, so about 2 s at most. The loop
    // stops early once the ended thread's id has come round again, since that is the case that
    // matters.
    for (int later = 0; later < 20 && !id_given_again; ++later) {
      std::thread::id id;
      bool taken = false;
      std::thread([&] {
        id = std::this_thread::get_id();
        taken = sessions->take_turn(address) != nullptr;
      }).join();
      id_given_again = id == ended;
      QVERIFY2(!taken, id_given_again ? "taken by a thread with the ended thread's id" : "taken by a later thread");
      QCOMPARE(sessions->holders(address), 1);
    }
    // Whether ids are reused is up to the system, so their not being reused is noted and does not
    // fail the test.
    if (!id_given_again) qInfo("no later thread was given the ended thread's id here");
    // Released by the main thread, which never took it: a turn ends with its object, whichever
    // thread destroys that.
    left_behind.reset();
    QCOMPARE(sessions->holders(address), 0);
    bool taken = false;
    std::thread([&] { taken = sessions->take_turn(address) != nullptr; }).join();
    QVERIFY(taken);
  }

  void progressIsReported() {
    // 2000 records are about 80,000 bytes, more than one chunk of 65,472, so the reports also have
    // to run on correctly across a chunk boundary.
    ScriptedTerminal terminal("127.0.12.60", 0, {log_visit(2000, 1008, 0xFFC0)});
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    zk::Options options = options_for("127.0.12.60", terminal.port());
    // The callback writes to `steps` by reference, so the vector is declared before the connection
    // and outlives it.
    options.on_progress = [&](std::size_t read, std::size_t total) { steps.emplace_back(read, total); };
    {
      auto connection = zk::tcp_connector()(options);
      compare_generated(connection->get_attendance(), 2000);
    }
    QCOMPARE(terminal.finish(), QString());
    QVERIFY(steps.size() > 10);  // at least once per fragment of 1008 bytes (25 records)
    // The first report comes before any record has been read and already carries the total; the
    // last one has both numbers equal.
    QCOMPARE(steps.front(), std::make_pair(std::size_t(0), std::size_t(2000)));
    QCOMPARE(steps.back(), std::make_pair(std::size_t(2000), std::size_t(2000)));
    // Equal neighbours are allowed, since a fragment need not complete a record; going backwards
    // or changing the total is not.
    for (std::size_t i = 1; i < steps.size(); ++i) {
      QVERIFY(steps[i].first >= steps[i - 1].first);
      QCOMPARE(steps[i].second, std::size_t(2000));
    }
  }

  void clockAndCount() {
    ScriptBuilder s;
    zk::Bytes clock;
    zk::append_u32(clock, zk::encode_time({2024, 3, 15, 8, 30, 45}));
    s.connect().request(zk::code::kGetTime, {}, {s.reply(zk::code::kAckOk, clock)});
    // 123456 does not fit in 16 bits (it would shrink to 57920), and 7 differs from it, so a
    // narrowed or mixed-up count shows. The second request for the counts is answered with an
    // error.
    s.counts(7, 123456).request(zk::code::kGetFreeSizes, {}, {s.reply(zk::code::kAckError)}).exit();
    ScriptedTerminal terminal("127.0.12.61", 0, {s.build()});
    {
      auto connection = zk::tcp_connector()(options_for("127.0.12.61", terminal.port()));
      const zk::Timestamp t = connection->get_time();
      QCOMPARE(text_of({"clock", t}), QString("clock 2024-03-15 08:30:45"));
      QCOMPARE(connection->get_attendance_count(), std::size_t(123456));
      // The error reply has to come out as 0 and not as an exception.
      QCOMPARE(connection->get_attendance_count(), std::size_t(0));  // a firmware without counts
    }
    QCOMPARE(terminal.finish(), QString());
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(ZkTransportsTest)
#include "tst_zk_transports.moc"
