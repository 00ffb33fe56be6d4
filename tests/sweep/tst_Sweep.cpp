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

class SweepTest : public QObject {
  Q_OBJECT

 private slots:
  void splitIps_keepsEveryPieceAsWritten_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("pieces");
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

  void pingIp_keepsAnsweringPiecesInListOrder_data() {
    QTest::addColumn<QString>("ips");
    QTest::addColumn<QStringList>("answering");
    QTest::addColumn<int>("numPings");
    QTest::addColumn<QStringList>("pinged");
    const QStringList both{"192.168.0.1", "192.168.1.1"};
    QTest::newRow("empty list, no answer") << "" << QStringList{} << 1 << QStringList{};
    QTest::newRow("only the second answers")
        << "192.168.0.1=192.168.1.1" << QStringList{"192.168.1.1"} << 1 << QStringList{"192.168.1.1"};
    QTest::newRow("both answer") << "192.168.0.1=192.168.1.1" << both << 1 << both;
    QTest::newRow("list order, not sorted")
        << "192.168.1.1=192.168.0.1" << both << 1 << QStringList{"192.168.1.1", "192.168.0.1"};
    QTest::newRow("duplicate stays duplicate")
        << "192.168.0.1=192.168.0.1" << both << 1 << QStringList{"192.168.0.1", "192.168.0.1"};
    QTest::newRow("padded pieces are not the address") << "192.168.0.1 = 192.168.1.1" << both << 1 << QStringList{};
    QTest::newRow("a padded piece the facility answers stays")
        << "192.168.0.1 =192.168.1.1" << QStringList{"192.168.0.1 "} << 1 << QStringList{"192.168.0.1 "};
    QTest::newRow("none of three answers")
        << "192.168.0.1=192.168.0.2=192.168.0.3" << QStringList{} << 1 << QStringList{};
    QTest::newRow("one entry per answered echo") << "192.168.0.1=192.168.0.2" << QStringList{"192.168.0.2"} << 3
                                                 << QStringList{"192.168.0.2", "192.168.0.2", "192.168.0.2"};
    QTest::newRow("no echoes, no entries") << "192.168.0.1" << QStringList{"192.168.0.1"} << 0 << QStringList{};
  }
  void pingIp_keepsAnsweringPiecesInListOrder() {
    QFETCH(QString, ips);
    QFETCH(QStringList, answering);
    QFETCH(int, numPings);
    QFETCH(QStringList, pinged);
    const auto answering_texts = to_texts(answering);
    FakeEcho fake(std::set<std::string>(answering_texts.begin(), answering_texts.end()));
    const std::vector<std::string> pieces = split_ips(ips.toStdString());

    QCOMPARE(to_list(ping_ip(pieces, numPings, 0.3, fake)), pinged);

    // Every piece, unchanged, `numPings` times in a row, each with the time-out as given.
    std::vector<std::string> expected_calls;
    for (const auto& piece : pieces) expected_calls.insert(expected_calls.end(), numPings, piece);
    std::vector<std::string> calls;
    for (const auto& call : fake.calls()) {
      calls.push_back(call.address);
      QCOMPARE(call.timeout, 0.3);
    }
    QCOMPARE(to_list(calls), to_list(expected_calls));
    QVERIFY2(!fake.overlapped(), "echoes must be sent strictly one after another");
  }

  void pingIp_handsTheTimeoutOnUnchanged() {
    FakeEcho fake({"a"});
    ping_ip({"a"}, 1, 0.125, fake);
    QCOMPARE(fake.calls().at(0).timeout, 0.125);
  }

  void pingIp_facilityErrorEndsTheSweep() {
    FakeEcho fake({"192.168.0.1", "192.168.0.2", "192.168.0.3"}, /*fail_at_call=*/1);
    QVERIFY_THROWS_EXCEPTION(icmp::EchoUnavailable,
                             ping_ip({"192.168.0.1", "192.168.0.2", "192.168.0.3"}, 1, 0.3, fake));
    QCOMPARE(fake.calls().size(), std::size_t{2});
  }

  void pingIp_onLoopbackWithTheMachinesFacility() {
    const auto pieces = split_ips("127.0.20.1=127.0.20.2= 127.0.20.3=127.0.20.4\n==127.0.20.1");
    try {
      QCOMPARE(to_list(ping_ip(pieces)), (QStringList{"127.0.20.1", "127.0.20.2", "127.0.20.1"}));
    } catch (const icmp::EchoUnavailable& unavailable) {
      QSKIP(unavailable.what());
    }
  }
};

QTEST_GUILESS_MAIN(SweepTest)
#include "tst_Sweep.moc"
