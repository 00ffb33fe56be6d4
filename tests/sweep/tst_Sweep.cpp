// The address list's split rule and the sweep over it: with a fake echo facility for the rules,
// and once against loopback with the machine's facility.
#include <QtTest>

#include "FakeEcho.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"

namespace {

QStringList to_list(const std::vector<std::string>& texts) {
  QStringList list;
  for (const auto& text : texts) list << QString::fromStdString(text);
  return list;
}

std::vector<std::string> to_texts(const QStringList& list) {
  std::vector<std::string> texts;
  for (const auto& text : list) texts.push_back(text.toStdString());
  return texts;
}

}  // namespace

// QtTest runs the private slots as tests; one ending in _data fills the table for its namesake,
// which then runs once per row. The class is defined in a .cpp file, so its moc output has to be
// included at the end.
class SweepTest : public QObject {
  Q_OBJECT

 private slots:
  void splitIps_keepsEveryPieceAsWritten_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("pieces");
    // The rows expect n + 1 pieces for n separators, so even an empty text gives one piece.
    QTest::newRow("empty list is one empty piece") << "" << QStringList{""};
    QTest::newRow("one address") << "192.168.0.1" << QStringList{"192.168.0.1"};
    QTest::newRow("two addresses") << "192.168.0.1=192.168.1.1" << QStringList{"192.168.0.1", "192.168.1.1"};
    QTest::newRow("order kept") << "192.168.1.1=192.168.0.1" << QStringList{"192.168.1.1", "192.168.0.1"};
    QTest::newRow("trailing =") << "a=" << QStringList{"a", ""};
    QTest::newRow("leading =") << "=a" << QStringList{"", "a"};
    QTest::newRow("double = keeps the empty middle") << "a==b" << QStringList{"a", "", "b"};
    QTest::newRow("lone =") << "=" << QStringList{"", ""};
    QTest::newRow("duplicates kept") << "192.168.0.1=192.168.0.1" << QStringList{"192.168.0.1", "192.168.0.1"};
    QTest::newRow("spaces untrimmed") << "192.168.0.1 = 192.168.1.1" << QStringList{"192.168.0.1 ", " 192.168.1.1"};
    QTest::newRow("line breaks untrimmed") << "a\n=\tb\r\n" << QStringList{"a\n", "\tb\r\n"};
    QTest::newRow("no parsing of pieces") << "x=10.0.0.1:4370=-c1" << QStringList{"x", "10.0.0.1:4370", "-c1"};
  }
  void splitIps_keepsEveryPieceAsWritten() {
    QFETCH(QString, ips);
    QFETCH(QStringList, pieces);
    QCOMPARE(to_list(split_ips(ips.toStdString())), pieces);
  }

  // answering is what the fake replies to, pinged the pieces expected back as written, and echoed
  // the hosts expected in each batch. pinged and echoed differ where a piece carries a port,
  // repeats a host or gets no answer.
  void pingIp_keepsAnsweringPiecesInListOrder_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<int>("numPings");
    QTest::addColumn<QStringList>("pinged");
    QTest::addColumn<QStringList>("echoed");  // the hosts of one round, in list order
    const QStringList both{"192.168.0.1", "192.168.1.1"};
    // The only piece is empty and gives no host, so no batch is expected although one ping is
    // asked for.
    QTest::newRow("empty list, no answer") << "" << QStringList{} << 1 << QStringList{} << QStringList{};
    QTest::newRow("only the second answers")
        << "192.168.0.1=192.168.1.1" << QStringList{"192.168.1.1"} << 1 << QStringList{"192.168.1.1"} << both;
    QTest::newRow("both answer") << "192.168.0.1=192.168.1.1" << both << 1 << both << both;
    QTest::newRow("list order, not sorted")
        << "192.168.1.1=192.168.0.1" << both << 1 << QStringList{"192.168.1.1", "192.168.0.1"}
        << QStringList{"192.168.1.1", "192.168.0.1"};
    QTest::newRow("duplicate stays duplicate, echoed once")
        << "192.168.0.1=192.168.0.1" << both << 1 << QStringList{"192.168.0.1", "192.168.0.1"}
        << QStringList{"192.168.0.1"};
    QTest::newRow("padded pieces are not the address")
        << "192.168.0.1 = 192.168.1.1" << both << 1 << QStringList{} << QStringList{};
    // The fake would answer the padded text, so an empty result shows that it was not asked.
    QTest::newRow("a padded piece is never echoed, whatever would answer")
        << "192.168.0.1 =192.168.1.1" << QStringList{"192.168.0.1 "} << 1 << QStringList{}
        << QStringList{"192.168.1.1"};
    QTest::newRow("texts that are no address are never echoed")
        << "-c1=127.0.0.1;id=$(id)=192.168.0.1" << QStringList{"-c1", "127.0.0.1;id", "$(id)", "192.168.0.1"} << 1
        << QStringList{"192.168.0.1"} << QStringList{"192.168.0.1"};
    QTest::newRow("none of three answers") << "192.168.0.1=192.168.0.2=192.168.0.3" << QStringList{} << 1
                                           << QStringList{} << QStringList{"192.168.0.1", "192.168.0.2", "192.168.0.3"};
    // Three rounds with one of the two hosts answering give 1 x 3 = 3 entries.
    QTest::newRow("one entry per answered echo")
        << "192.168.0.1=192.168.0.2" << QStringList{"192.168.0.2"} << 3
        << QStringList{"192.168.0.2", "192.168.0.2", "192.168.0.2"} << QStringList{"192.168.0.1", "192.168.0.2"};
    // With 0 rounds there is no batch to compare, so the echoed column is not checked for this
    // row.
    QTest::newRow("no echoes, no entries")
        << "192.168.0.1" << QStringList{"192.168.0.1"} << 0 << QStringList{} << QStringList{"192.168.0.1"};
    QTest::newRow("a piece with a port echoes its host")
        << "192.168.0.1:4371" << QStringList{"192.168.0.1"} << 1 << QStringList{"192.168.0.1:4371"}
        << QStringList{"192.168.0.1"};
    // Three pieces share one host, and its single answer counts for each of them: three entries
    // come back from one echo.
    QTest::newRow("several ports behind one address: one echo")
        << "192.168.0.1:4371=192.168.0.1=192.168.0.1:5005" << QStringList{"192.168.0.1"} << 1
        << QStringList{"192.168.0.1:4371", "192.168.0.1", "192.168.0.1:5005"} << QStringList{"192.168.0.1"};
    QTest::newRow("an octet with a leading zero echoes the decimal address")
        << "192.168.0.010" << QStringList{"192.168.0.10"} << 1 << QStringList{"192.168.0.010"}
        << QStringList{"192.168.0.10"};
    QTest::newRow("host names, with and without a port")
        << "gate.site.example=localhost:4371" << QStringList{"localhost"} << 1 << QStringList{"localhost:4371"}
        << QStringList{"gate.site.example", "localhost"};
  }
  void pingIp_keepsAnsweringPiecesInListOrder() {
    // QFETCH finds a column by its name, so these names must match the ones in the _data slot.
    QFETCH(QString, ips);
    QFETCH(QStringList, answering);
    QFETCH(int, numPings);
    QFETCH(QStringList, pinged);
    QFETCH(QStringList, echoed);
    const auto answering_texts = to_texts(answering);
    FakeEcho fake(std::set<std::string>(answering_texts.begin(), answering_texts.end()));
    const std::vector<std::string> pieces = split_ips(ips.toStdString());

    QCOMPARE(to_list(ping_ip(pieces, numPings, 0.3, fake)), pinged);

    // One batch a round, every host once in it, all under way together, each with the time-out
    // as given; never an echo of its own.
    QVERIFY(fake.calls().empty());
    // numPings 3 with two hosts means 3 batches of 2 addresses; no hosts at all means no batch,
    // however many pings are asked for.
    const auto rounds = static_cast<std::size_t>(echoed.isEmpty() ? 0 : numPings);
    QCOMPARE(fake.batches().size(), rounds);
    for (const auto& batch : fake.batches()) {
      QCOMPARE(to_list(batch.addresses), echoed);
      QCOMPARE(batch.timeout, 0.3);
    }
  }

  void pingIp_handsTheTimeoutOnUnchanged() {
    FakeEcho fake({"a"});
    ping_ip({"a"}, 1, 0.125, fake);
    // at(0) throws if no batch was sent, so the test cannot pass without one.
    QCOMPARE(fake.batches().at(0).timeout, 0.125);
  }

  void pingIp_facilityErrorEndsTheSweep() {
    // Batch 0 goes through, batch 1 throws and the third round is not reached, so one batch is on
    // record.
    FakeEcho fake({"192.168.0.1", "192.168.0.2", "192.168.0.3"}, /*fail_at_call=*/1);
    QVERIFY_THROWS_EXCEPTION(icmp::EchoUnavailable,
                             ping_ip({"192.168.0.1", "192.168.0.2", "192.168.0.3"}, 3, 0.3, fake));
    QCOMPARE(fake.batches().size(), std::size_t{1});
  }

  void pingIp_onLoopbackWithTheMachinesFacility() {
    const auto pieces = split_ips(
        "127.0.20.1=127.0.20.2= 127.0.20.3=127.0.20.4\n==127.0.20.1=127.0.20.5:4371=localhost");
    // A machine that offers no way to send echoes skips the test instead of failing it; other
    // exceptions are not caught here.
    try {
      QCOMPARE(to_list(ping_ip(pieces)),
               (QStringList{"127.0.20.1", "127.0.20.2", "127.0.20.1", "127.0.20.5:4371", "localhost"}));
    } catch (const icmp::EchoUnavailable& unavailable) {
      QSKIP(unavailable.what());
    }
  }
};

QTEST_GUILESS_MAIN(SweepTest)
#include "tst_Sweep.moc"
