// A single-session terminal leaves CONNECT unanswered while another session is open, over TCP
// and UDP alike, and answers it once that session has ended; a terminal without the switch
// serves both at once.
#include <QtTest>

#include <memory>

#include "RawTerminal.h"
#include "TermsimFixture.h"
#include "platform/zk/ZkCodes.h"

namespace {

using Carrier = RawTerminal::Carrier;
// How the first session ends: Exit sends the exit command and expects an acknowledgement, Close
// destroys the holder without sending one.
enum class Ending { Exit, Close };

}  // namespace

// The macro specializes a Qt template, so it stands at global scope, after the unnamed namespace.
// addColumn and QFETCH need it for both enums.
Q_DECLARE_METATYPE(Carrier)
Q_DECLARE_METATYPE(Ending)

class TermsimSessionsTest : public QObject {
  Q_OBJECT

 private slots:
  // Only TCP has a row for a closed connection: closing a UDP socket sends the peer nothing, so
  // there the exit command ends the session.
  void secondSessionWaitsForTheFirst_data() {
    QTest::addColumn<Carrier>("first");
    QTest::addColumn<Carrier>("second");
    QTest::addColumn<Ending>("ending");
    QTest::newRow("tcp then tcp, exit") << Carrier::Tcp << Carrier::Tcp << Ending::Exit;
    QTest::newRow("tcp then tcp, connection closed") << Carrier::Tcp << Carrier::Tcp << Ending::Close;
    QTest::newRow("tcp then udp, exit") << Carrier::Tcp << Carrier::Udp << Ending::Exit;
    QTest::newRow("udp then tcp, exit") << Carrier::Udp << Carrier::Tcp << Ending::Exit;
    QTest::newRow("udp then udp, exit") << Carrier::Udp << Carrier::Udp << Ending::Exit;
  }

  void secondSessionWaitsForTheFirst() {
    QFETCH(Carrier, first);
    QFETCH(Carrier, second);
    QFETCH(Ending, ending);
    auto sim = started_sim("127.0.22.2", {"--single-session", "--udp-also"});
    auto holder = std::make_unique<RawTerminal>(first, "127.0.22.2", sim->port());
    QVERIFY(holder->open_session());
    RawTerminal waiter(second, "127.0.22.2", sim->port());
    QVERIFY(waiter.is_open());
    // CONNECT is sent without expecting a reply, so that the silence of the next 700 ms can be
    // checked as the result.
    waiter.send(zk::code::kConnect);
    const std::optional<RawPacket> busy = waiter.receive(700);
    // The message may be built even when the check passes, so it must not dereference an empty
    // reply.
    QVERIFY2(!busy,
             qPrintable(QString("a busy terminal answered CONNECT with %1").arg(busy ? busy->packet.command : 0)));
    // The open session is served as before.
    const std::optional<RawPacket> name = holder->request(zk::code::kOptionsRead, zk::Bytes{'~', 'O', 'S', 0});
    QVERIFY(name && name->packet.command == zk::code::kAckOk);
    if (ending == Ending::Exit) {
      const std::optional<RawPacket> bye = holder->request(zk::code::kExit);
      QVERIFY(bye && bye->packet.command == zk::code::kAckOk);
    } else {
      holder.reset();
    }
    // Tried again for up to 5 s, since the simulator may notice the end of the first session,
    // above all a closed connection, a moment later.
    QTRY_VERIFY_WITH_TIMEOUT(waiter.open_session(300), 5000);
  }

  // The same busy state seen through the client library: the holder keeps its session to the end
  // of the test, so the connector has to throw.
  void busyTerminalTimesTheClientOut() {
    auto sim = started_sim("127.0.22.3", {"--single-session"});
    RawTerminal holder(Carrier::Tcp, "127.0.22.3", sim->port());
    QVERIFY(holder.open_session());
    QVERIFY_THROWS_EXCEPTION(zk::Error, zk::tcp_connector()(client_options("127.0.22.3", sim->port(), 800)));
  }

  void withoutTheSwitchSessionsOverlap_data() {
    QTest::addColumn<Carrier>("second");
    QTest::newRow("tcp") << Carrier::Tcp;
    QTest::newRow("udp") << Carrier::Udp;
  }

  // The holder is still connected when the second CONNECT goes out. The UDP listener is on in both
  // rows, so only the carrier differs.
  void withoutTheSwitchSessionsOverlap() {
    QFETCH(Carrier, second);
    auto sim = started_sim("127.0.22.4", {"--udp-also"});
    RawTerminal holder(Carrier::Tcp, "127.0.22.4", sim->port());
    QVERIFY(holder.open_session());
    RawTerminal other(second, "127.0.22.4", sim->port());
    QVERIFY(other.open_session(2000));
  }
};

QTEST_GUILESS_MAIN(TermsimSessionsTest)
#include "tst_termsim_sessions.moc"
