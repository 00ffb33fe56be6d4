// The service exchange against a hostile stand-in for the service: replies without end and
// replies nested far deeper than any of the service's, on the push and on the sign-in. Each ends
// as a failed exchange with its cause, without a crash, a dialog, or memory beyond the cap.
#include <QtTest>

#include <QApplication>

#include <string>

#include "lib/helpers/Remote.h"
#include "platform/http/HttpClient.h"
#include "support/HostileService.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

// Sends the push and the sign-in through remote() to a HostileService and checks how the exchange
// fails. The data functions cross each kind of reply with both routes. Each test starts a service
// from its row, writes that service's URL into the shared store, and then makes the call; the
// store has to be reset first because the exchange takes its base URL from there. One group of
// rows measures how much the service could write before the client hung up, the other how deep a
// reply may nest.
const Json kLoginBody = Json{{"email", "0123"}, {"password", "p"}, {"service_domain", "d"}, {"ips", "x"}};
const Json kPushBody = Json{{"att", "[]"}, {"ins", "{}"}, {"reset", "no"}};

// Every level opens one list, so 3 gives "[[[]]]" and the innermost list is empty.
std::string nested_lists(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

void add_route_rows(const char* name, const QByteArray& body, const QString& title, const QString& cause) {
  for (const char* route : {"push", "login"}) {
    QTest::addRow("%s, %s", name, route) << QString(route) << body << title << cause;
  }
}

}  // namespace

class HostileRepliesTest : public QObject {
  Q_OBJECT

  TestStore store_;

  // The 20 second limit leaves room to read up to the cap, so that an endless reply fails for its
  // size and not for its time.
  RemoteResult call(const QString& route) {
    return remote(Params(), route.toStdString(), route == "login" ? kLoginBody : kPushBody, nullptr, "post", 20000);
  }

 private slots:
  void initTestCase() { QVERIFY(store_.valid()); }

  void replyWithoutEnd_failsAtTheCap_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("body");
    QTest::addColumn<qint64>("written_over");
    QTest::addColumn<qint64>("written_under");
    // The service must have written more than the cap, or the client gave up early. It may exceed
    // the cap by no more than the bytes that can sit in buffers between the two ends.
    const qint64 cap = http::kMaxReplyBytes;
    const qint64 in_flight = HostileService::most_in_flight();
    for (const char* route : {"push", "login"}) {
      QTest::addRow("endless body, %s", route)
          << QString(route) << int(HostileService::Body::endless) << cap << cap + in_flight;
      QTest::addRow("endless chunks, %s", route)
          << QString(route) << int(HostileService::Body::endless_chunked) << cap << cap + in_flight;
      // The declared length alone is enough to refuse this reply, so the upper bound leaves out
      // the cap: what was written is only what was on its way.
      QTest::addRow("100 GiB declared, %s", route)
          << QString(route) << int(HostileService::Body::declared_huge) << qint64(0) << in_flight;
    }
  }
  void replyWithoutEnd_failsAtTheCap() {
    QFETCH(QString, route);
    QFETCH(int, body);
    QFETCH(qint64, written_over);
    QFETCH(qint64, written_under);
    HostileService service({HostileService::Body(body)});
    QVERIFY(service.ready());
    store_.reset(service.url());
    const RemoteResult result = call(route);
    QCOMPARE(result.success, false);
    QCOMPARE(result.title, "Exceptionoccured");
    QVERIFY2(QString::fromStdString(result.cause).contains("reply too large (over 64 MiB)"), result.cause.c_str());
    // Bytes did arrive, yet a reply that was cut off does not count as having reached the service.
    QCOMPARE(result.reached_service, false);
    // The count of written bytes is compared only after the service has seen the connection close,
    // when it no longer grows.
    QTRY_COMPARE_WITH_TIMEOUT(service.connections_closed(), 1, 10000);
    qInfo("server wrote %lld bytes", static_cast<long long>(service.body_bytes_written()));
    QVERIFY(service.body_bytes_written() > written_over);
    QVERIFY(service.body_bytes_written() < written_under);
  }

  void replyNestedTooDeep_isNotTheServices_data() {
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("cause");
    const QString too_deep = "reply nested too deep (over 512 levels)";
    const auto deep = [](int levels) { return QByteArray::fromStdString(nested_lists(levels)); };
    add_route_rows("lists 100,000 deep", deep(100000), "Exceptionoccured", too_deep);
    add_route_rows("success with data 100,000 deep",
                   R"({"type": "success", "title": "x", "data": {"u": )" + deep(100000) + R"(, "ins": {}}})",
                   "Exceptionoccured", too_deep);
    add_route_rows("view with a list 100,000 deep", R"({"type": "view", "title": "x", "list": )" + deep(100000) + "}",
                   "Exceptionoccured", too_deep);
    add_route_rows("error with errors 100,000 deep",
                   R"({"type": "error", "errors": {"email": )" + deep(100000) + R"(}, "inputs": ["email"]})",
                   "Exceptionoccured", too_deep);
    // The enclosing object counts as a level too: 1 + 512 lists make 513, one over the limit of
    // 512.
    add_route_rows("one level past the limit", R"({"type": "noUpdate", "title": "x", "pad": )" + deep(512) + "}",
                   "Exceptionoccured", too_deep);
    // 1 + 511 lists make exactly 512, which is still read, so the reply's own title comes through
    // and the cause is empty.
    add_route_rows("at the limit", R"({"type": "noUpdate", "title": "Deep enough", "pad": )" + deep(511) + "}",
                   "Deep enough", "");
  }
  void replyNestedTooDeep_isNotTheServices() {
    QFETCH(QString, route);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QString, cause);
    HostileService service({HostileService::Body::fixed, body});
    QVERIFY(service.ready());
    store_.reset(service.url());
    const RemoteResult result = call(route);
    // This holds for the row at the limit as well, because a "noUpdate" is not a success.
    QCOMPARE(result.success, false);
    QCOMPARE(QString::fromStdString(result.title), title);
    // The cause names what was wrong, inside the words the operator reads.
    QCOMPARE(result.cause.empty(), cause.isEmpty());
    // An empty text is contained in any other, so for the row at the limit the comparison of
    // emptiness above does the checking.
    QVERIFY2(QString::fromStdString(result.cause).contains(cause), result.cause.c_str());
    QCOMPARE(result.reached_service, cause.isEmpty());
    QVERIFY(!result.data.has_value());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }
};

QTEST_MAIN(HostileRepliesTest)
#include "tst_hostile_replies.moc"
