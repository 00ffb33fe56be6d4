// Whether the service took an upload, over every kind of reply it can give and every HTTP status
// it can come with, through the real exchange: only a 2xx "success" or "noUpdate" is taken. The
// texts of any other reply are still read (its title is what the push page shows).
#include <QtTest>

#include <QApplication>
#include <QMessageBox>
#include <QTcpServer>
#include <QThread>

#include <memory>

#include "lib/core/JournalUpload.h"
#include "lib/helpers/Remote.h"
#include "support/HostileService.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

const Json kPushBody = Json{{"att", "[]"}, {"ins", "{}"}, {"reset", "no"}};

struct Kind {
  const char* name;
  const char* body;
  const char* title;  // what the push page shows for it
  bool takes;         // taken with a 2xx status
};

const Kind kKinds[] = {
    {"success", R"({"type": "success", "title": "Saved"})", "Saved", true},
    {"noUpdate", R"({"type": "noUpdate", "title": "Held already"})", "Held already", true},
    {"error", R"({"type": "error", "title": "E", "errors": {"att": ["bad"]}, "inputs": ["att"]})", "Error occured",
     false},
    {"view", R"({"type": "view", "title": "V"})", "Error View", false},
    {"unknown", R"({"type": "later", "title": "x"})", "Exceptionoccured", false},
    {"not JSON", "<html>busy</html>", "", false},
};

void close_open_boxes() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
  }
}

}  // namespace

class AcceptanceTest : public QObject {
  Q_OBJECT

  TestStore store_;

  // The exchange runs on a thread of its own, as the push cycle's does.
  static RemoteResult push() {
    RemoteResult result;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = remote(Params(), "push", kPushBody); }));
    worker->start();
    while (!worker->wait(10)) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return result;
  }

 private slots:
  void initTestCase() { QVERIFY(store_.valid()); }
  void cleanup() { close_open_boxes(); }

  void taken_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("title");
    for (const Kind& kind : kKinds) {
      for (const int status : {200, 201, 204, 301, 400, 401, 500, 502, 503}) {
        const bool two_xx = status == 200 || status == 201;  // a 204 carries no body
        QTest::addRow("%s, HTTP %d", kind.name, status)
            << QByteArray(kind.body) << status << (kind.takes && two_xx) << QString(kind.title);
      }
    }
  }
  void taken() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, taken);
    QFETCH(QString, title);
    HostileService::Plan plan;
    plan.body = HostileService::Body::fixed;
    plan.fixed_body = body;
    plan.status = status;
    HostileService service(plan);
    QVERIFY(service.ready());
    store_.reset(service.url());
    const RemoteResult reply = push();
    QCOMPARE(upload_accepted(reply), taken);
    QCOMPARE(reply.success, taken && reply.reply_type == "success");
    // The service's own texts are kept whatever the status.
    if (!title.isEmpty() && status != 204 && status != 301) QCOMPARE(QString::fromStdString(reply.title), title);
  }

  void noReplyAtAll_isNotTaken() {
    quint16 port = 0;
    {
      QTcpServer probe;
      QVERIFY(probe.listen(QHostAddress("127.0.30.9"), 0));
      port = probe.serverPort();
    }
    store_.reset(QStringLiteral("http://127.0.30.9:%1/").arg(port));
    const RemoteResult reply = push();
    QVERIFY(!upload_accepted(reply));
    QVERIFY(!reply.reached_service);
    QCOMPARE(reply.http_status, 0);
  }
};

QTEST_MAIN(AcceptanceTest)
#include "tst_acceptance.moc"
