// The simulator on UDP: the packet without the TCP prefix, one per datagram, at most 1024 data
// bytes each; the log in every layout over a session of datagrams; a TCP listener or none.
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "RawTerminal.h"
#include "SimRecords.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

// Tells whether something listens on the port by completing a TCP handshake and closing again. No
// protocol bytes are sent, so no session is opened and a single-carrier simulator is not
// disturbed.
bool tcp_accepts(const QString& address, quint16 port) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(port);
  ::inet_pton(AF_INET, address.toLatin1().constData(), &where.sin_addr);
  // Should no socket be had, connect fails on the descriptor -1 and the answer is false.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

class TermsimUdpTest : public QObject {
  Q_OBJECT

 private:
  PunchFiles files_;

 private slots:
  // The u suffix on the last value of a row matters: Qt Test compares each streamed value's type
  // with its column's, and the column is quint32.
  void logOverDatagrams_data() {
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<int>("punchCount");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<quint32>("fragment");  // as announced; 0 = the data came in one reply
    // Twenty records fit one datagram even in the widest layout, 20 * 49 = 980 bytes of at most
    // 1024. Two thousand do not even in the narrowest, 2000 * 8 = 16000 bytes, so those must be
    // announced in fragments.
    for (int size : {40, 49, 16, 8}) {
      QTest::addRow("%d direct", size) << size << 20 << QStringList{"--udp"} << 0u;
      QTest::addRow("%d chunked", size) << size << 2000 << QStringList{"--udp"} << 1024u;
    }
    QTest::newRow("40 chunked, udp beside tcp") << 40 << 2000 << QStringList{"--udp-also"} << 1024u;
    // The log's 2000 * 40 = 80000 bytes lie below the direct threshold asked for, and the fragment
    // asked for is far larger than a datagram carries. The expected 1024 shows that the datagram
    // limit overrules both switches.
    QTest::newRow("40 large fragments asked")
        << 40 << 2000 << QStringList{"--udp", "--fragment-size", "65528", "--direct-threshold", "100000"} << 1024u;
    // Ten 40-byte records a second: a datagram of 400 bytes a second, not 1024 bytes every 2.5 s.
    QTest::newRow("40 at a rate, small datagrams") << 40 << 30 << QStringList{"--udp", "--rate", "10"} << 400u;
  }

  // Reads the whole log over one UDP session, checks the announced fragment and the size of every
  // packet, then compares each record with the punch that was written, in order.
  void logOverDatagrams() {
    QFETCH(int, recordSize);
    QFETCH(int, punchCount);
    QFETCH(QStringList, arguments);
    QFETCH(quint32, fragment);
    const QList<SimPunchLine> punches = minute_punches(punchCount);
    auto sim = started_sim("127.0.23.2", arguments + QStringList{"--record-size", QString::number(recordSize),
                                                                 "--punches", files_.write(punches)});
    RawTerminal terminal(RawTerminal::Carrier::Udp, "127.0.23.2", sim->port());
    QVERIFY(terminal.open_session());
    const RawTableRead log = terminal.read_table(zk::code::kAttendanceTable, 16384);
    QVERIFY(log.complete);
    QCOMPARE(log.announced_fragment, fragment);
    // 8 bytes of packet header and at most 1024 of data, without the TCP prefix.
    for (const RawPacket& packet : log.packets)
      QVERIFY2(packet.wire_size <= 8 + 1024, qPrintable(QString::number(packet.wire_size)));
    QList<QString> ids;
    // In the 8-byte layout a record names its user by a number, not by the user id, so the user
    // table is read as well to translate it. The prepared log is released first.
    if (recordSize == 8) {
      const std::optional<RawPacket> freed = terminal.request(zk::code::kFreeBuffer);
      QVERIFY(freed && freed->packet.command == zk::code::kAckOk);
      const RawTableRead users = terminal.read_table(zk::code::kUserTable, 16384);
      QVERIFY(users.complete);
      ids = user_ids_of(users.dataset);
    }
    const std::vector<SimRecord> records = records_of(log.dataset, recordSize);
    QCOMPARE(static_cast<qsizetype>(records.size()), punches.size());
    for (qsizetype i = 0; i < punches.size(); ++i) {
      const SimRecord& r = records[static_cast<std::size_t>(i)];
      // The number counts from 1: user 1 is ids[0]. value() returns an empty string for an index
      // outside the list, so a wrong number fails the comparison below instead of reading out of
      // bounds.
      const QString user = recordSize == 8 ? ids.value(r.user.toInt() - 1) : r.user;
      QVERIFY2(user == punches[i].user_id && r.time == packed(punches[i].time),
               qPrintable(QString("record %1: %2 %3").arg(i).arg(user, unpacked(r.time))));
    }
    // An acknowledged exit shows that requests and replies are still in step after the transfer.
    const std::optional<RawPacket> bye = terminal.request(zk::code::kExit);
    QVERIFY(bye && bye->packet.command == zk::code::kAckOk);
  }

  void listenersPerTransport_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("udp");
    QTest::newRow("tcp only by default") << QStringList{} << true << false;
    QTest::newRow("udp only") << QStringList{"--udp"} << false << true;
    QTest::newRow("both") << QStringList{"--udp-also"} << true << true;
  }

  // One port number serves for both probes, whichever transports are on. A missing UDP listener
  // shows only as a CONNECT left unanswered for 700 ms.
  void listenersPerTransport() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, tcp);
    QFETCH(bool, udp);
    auto sim = started_sim("127.0.23.3", arguments);
    QVERIFY(sim->port() != 0);
    QCOMPARE(tcp_accepts("127.0.23.3", sim->port()), tcp);
    RawTerminal terminal(RawTerminal::Carrier::Udp, "127.0.23.3", sim->port());
    QCOMPARE(terminal.open_session(700), udp);
  }

  // A terminal reads at most 1032 bytes of a datagram: a longer request loses its checksum.
  void oversizedDatagramIsDropped() {
    auto sim = started_sim("127.0.23.5", {"--udp"});
    RawTerminal terminal(RawTerminal::Carrier::Udp, "127.0.23.5", sim->port());
    QVERIFY(terminal.open_session());
    // With the 8-byte header this makes a datagram of 1108 bytes, 76 more than the terminal reads.
    // The last byte is the terminating zero of the option name.
    zk::Bytes long_name(1100, 'x');
    long_name.back() = 0;
    QVERIFY(!terminal.request(zk::code::kOptionsRead, long_name, 500).has_value());
    zk::Bytes short_name = {'~', 'O', 'S', 0};
    // The short request on the same session is answered, so the oversized one cost only itself and
    // not the session.
    const std::optional<RawPacket> answer = terminal.request(zk::code::kOptionsRead, short_name);
    QVERIFY(answer && answer->packet.command == zk::code::kAckOk);
  }
};

QTEST_GUILESS_MAIN(TermsimUdpTest)
#include "tst_termsim_udp.moc"
