// The settings tab "Push terminals": a terminal that makes contact is listed as waiting, its
// uploads are refused until the operator accepts it there, and the choice is in the stored record.
#include <QtTest>

#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>

#include "lib/core/ClientTurns.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "lib/journal/PunchJournal.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"
#include "screens/DashboardScreen/PushTerminals/PushTerminalsTab.h"
#include "support/PushStandIn.h"
#include "support/TestStore.h"

namespace {

// Port 0 lets the system pick an unused port. The probe closes on return, which leaves that number
// free for the receiver to bind; a failed listen gives 0.
quint16 free_port() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

}  // namespace

class PushTerminalsTabTest : public QObject {
  Q_OBJECT

 private slots:
  void waitingTerminal_isAcceptedOnTheTabAndThenStored_data();
  void waitingTerminal_isAcceptedOnTheTabAndThenStored();
};

// Each row pairs the object name of the button to click with the HTTP status that a repeated
// upload must then get.
void PushTerminalsTabTest::waitingTerminal_isAcceptedOnTheTabAndThenStored_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<int>("status_after");
  QTest::newRow("accepted") << "pushAccept" << 200;
  QTest::newRow("refused") << "pushRefuse" << 403;
}

void PushTerminalsTabTest::waitingTerminal_isAcceptedOnTheTabAndThenStored() {
  QFETCH(QString, button);
  QFETCH(int, status_after);
  TestStore store;
  store.reset(QStringLiteral("http://127.0.0.1:1/"));
  const quint16 port = free_port();
  // The port goes into the record before the host applies it, with no serial accepted or refused,
  // so TERMA starts out unknown.
  update_user_data([&](jsontext::Json& record) {
    push::PushSettings settings;
    settings.enabled = true;
    settings.port = port;
    StoredRecordWriter(record).set_push_settings(settings);
  });
  QTemporaryDir data;
  PushReceiverHost host(journal::PunchJournal::open(data.filePath("punches.sqlite").toStdString()),
                        std::make_shared<ClientTurns>(), "127.0.0.1");
  QCOMPARE(host.apply_stored_settings(), QString());
  PushTerminalsTab tab(&host);
  tab.show();

  const PushStandIn terminal("127.0.0.1", port, "TERMA");
  const QByteArray lines = PushStandIn::punch_lines("2026-03-02", 3);
  // The handshake succeeds even for a terminal nobody has accepted; only its punches are turned
  // away.
  QCOMPARE(terminal.handshake().status, 200);
  QCOMPARE(terminal.upload(lines).status, 403);
  auto* table = tab.findChild<QTableWidget*>("pushTerminals");
  // The row appears only once events have run, so this polls; the cell checks below rely on the
  // row being there.
  QTRY_COMPARE(table->rowCount(), 1);
  QCOMPARE(table->item(0, 0)->text(), QStringLiteral("TERMA"));
  QCOMPARE(table->item(0, 1)->text(), QStringLiteral("127.0.0.1"));
  QVERIFY2(table->item(0, 5)->text().startsWith("waiting to be accepted"), qPrintable(table->item(0, 5)->text()));
  QCOMPARE(host.tray_text(), QStringLiteral("Push terminals: 0 accepted, 1 waiting"));

  // The buttons are shared by the whole table, so the row is selected before the click.
  table->selectRow(0);
  tab.findChild<QPushButton*>(button)->click();
  // A refused terminal gets 403 just as a waiting one did, so the status alone can't show that the
  // click worked; the stored lists below tell the two apart.
  QCOMPARE(terminal.upload(lines).status, status_after);
  const push::PushSettings stored = StoredRecord(read_user_data()).push_settings();
  const bool accepted = status_after == 200;
  QCOMPARE(stored.accepted, accepted ? std::vector<std::string>{"TERMA"} : std::vector<std::string>{});
  QCOMPARE(stored.refused, accepted ? std::vector<std::string>{} : std::vector<std::string>{"TERMA"});
  QTRY_VERIFY(table->item(0, 5)->text().startsWith(accepted ? "accepted" : "refused"));
  // A refused terminal no longer counts as waiting, and with none accepted either the text is
  // empty.
  QCOMPARE(host.tray_text(), accepted ? QStringLiteral("Push terminals: 1 accepted") : QString());
}

QTEST_MAIN(PushTerminalsTabTest)
#include "tst_push_terminals_tab.moc"
