// How the simulator serves the prepared log: reads at any offset, a first read away from the
// start refused on request, chunks without their closing acknowledgement, and datagrams lost on
// the way both ways.
#include <QtTest>

#include "RawTerminal.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

zk::Bytes read_request(std::uint32_t offset, std::uint32_t length) {
  zk::Bytes data;
  zk::append_u32(data, offset);
  zk::append_u32(data, length);
  return data;
}

// The log prepared for reading: its size from the descriptor (0 when none came).
std::uint32_t prepared_size(RawTerminal& terminal) {
  const std::optional<RawPacket> reply = terminal.request(zk::code::kQueryBuffer, log_query());
  if (!reply || reply->packet.command != zk::code::kAckOk || reply->packet.data.size() < 5) return 0;
  return zk::read_u32(reply->packet.data.data() + 1);
}

// The bytes of one chunk read and the packets that carried them.
struct Chunk {
  std::uint16_t first = 0;  // the command of the first reply
  zk::Bytes data;
  std::vector<std::uint16_t> commands;
};

Chunk read_chunk(RawTerminal& terminal, std::uint32_t offset, std::uint32_t length) {
  Chunk chunk;
  std::optional<RawPacket> packet = terminal.request(zk::code::kReadBuffer, read_request(offset, length));
  if (!packet) return chunk;
  chunk.first = packet->packet.command;
  for (; packet; packet = terminal.receive(300)) {
    chunk.commands.push_back(packet->packet.command);
    if (packet->packet.command == zk::code::kData)
      chunk.data.insert(chunk.data.end(), packet->packet.data.begin(), packet->packet.data.end());
    if (chunk.first != zk::code::kPrepareData) break;
  }
  return chunk;
}

}  // namespace

class TermsimReadsTest : public QObject {
  Q_OBJECT

 private:
  PunchFiles files_;

 private slots:
  // Any part of the prepared log, directly or in fragments: the same bytes as the whole read.
  void servesReadsAtAnyOffset_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("length");
    QTest::newRow("the last record") << QStringList{} << 4 + 40 * 299 << 40;
    QTest::newRow("from record 10 on") << QStringList{} << 4 + 40 * 10 << 40 * 290;
    QTest::newRow("odd place, fragments") << QStringList{"--fragment-size", "100"} << 1001 << 2000;
    QTest::newRow("from the start") << QStringList{} << 0 << 4 + 40 * 300;
  }
  void servesReadsAtAnyOffset() {
    QFETCH(QStringList, arguments);
    QFETCH(int, offset);
    QFETCH(int, length);
    auto sim = started_sim("127.0.22.2", arguments + QStringList{"--punches", files_.write(minute_punches(300))});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.22.2", sim->port());
    QVERIFY(terminal.open_session());
    const RawTableRead whole = terminal.read_table(zk::code::kAttendanceTable, 65472);
    QVERIFY(whole.complete);
    terminal.request(zk::code::kFreeBuffer);
    QCOMPARE(prepared_size(terminal), static_cast<std::uint32_t>(whole.dataset.size()));
    const Chunk part = read_chunk(terminal, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length));
    QCOMPARE(part.data, zk::Bytes(whole.dataset.begin() + offset, whole.dataset.begin() + offset + length));
  }

  // With --refuse-offset-reads the first read of a prepared log must start at 0; once it did,
  // and after a refusal, the log is served as usual.
  void refusesAFirstReadAwayFromTheStart() {
    auto sim = started_sim("127.0.22.3", {"--refuse-offset-reads", "--punches", files_.write(minute_punches(300))});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.22.3", sim->port());
    QVERIFY(terminal.open_session());
    QVERIFY(prepared_size(terminal) > 0);
    QCOMPARE(read_chunk(terminal, 4 + 40 * 299, 40).first, zk::code::kAckError);
    QCOMPARE(read_chunk(terminal, 0, 44).data.size(), std::size_t{44});
    QCOMPARE(read_chunk(terminal, 4 + 40 * 299, 40).data.size(), std::size_t{40});
    // A new preparation: its first read is judged again.
    QVERIFY(prepared_size(terminal) > 0);
    QCOMPARE(read_chunk(terminal, 4 + 40 * 299, 40).first, zk::code::kAckError);
  }

  void leavesOutTheClosingAcknowledgement_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("acknowledged");
    QTest::newRow("as terminals do") << QStringList{} << true;
    QTest::newRow("--no-trailing-ack") << QStringList{"--no-trailing-ack"} << false;
  }
  void leavesOutTheClosingAcknowledgement() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, acknowledged);
    auto sim = started_sim("127.0.22.4", arguments + QStringList{"--fragment-size", "1008", "--punches",
                                                                 files_.write(minute_punches(300))});
    RawTerminal terminal(RawTerminal::Carrier::Tcp, "127.0.22.4", sim->port());
    QVERIFY(terminal.open_session());
    const std::uint32_t size = prepared_size(terminal);
    const Chunk chunk = read_chunk(terminal, 0, size);
    QCOMPARE(chunk.data.size(), std::size_t{size});
    QCOMPARE(chunk.commands.back() == zk::code::kAckOk, acknowledged);
  }

  // Every third datagram lost, counted both ways: after the connect (datagrams 1 and 2) the
  // first request is the third datagram and lost, the second and its answer (4 and 5) arrive,
  // the third request is lost again, and so on: four of nine requests answered.
  void losesDatagramsBothWays() {
    auto sim = started_sim("127.0.22.5", {"--udp", "--drop-every", "3", "--punches", files_.write(minute_punches(5))});
    RawTerminal terminal(RawTerminal::Carrier::Udp, "127.0.22.5", sim->port());
    QVERIFY(terminal.open_session());  // datagrams 1 and 2
    int answered = 0;
    for (int i = 0; i < 9; ++i) {
      if (terminal.request(zk::code::kGetFreeSizes, {}, 300)) ++answered;
    }
    QCOMPARE(answered, 4);
  }
};

QTEST_GUILESS_MAIN(TermsimReadsTest)
#include "tst_termsim_reads.moc"
