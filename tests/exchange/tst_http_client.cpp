// The blocking HTTP client against the development service over real HTTPS and loopback http.
#include <QtTest>

#include <QElapsedTimer>
#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>

#include <memory>
#include <thread>

#include "platform/http/HttpClient.h"
#include "support/DevServiceProcess.h"
#include "support/HostileService.h"
#include "support/TestPki.h"

namespace {

// Checks what http::send gives back or throws when called as a blocking function. Most tests start
// a DevServiceProcess with the certificate from TestPki, which initTestCase must first make
// trusted in this process, and post a small sign-in request to it. Replies over the size limit
// come from a HostileService that counts what it wrote, and the protocol check runs a TLS server
// inside the test itself. Any HTTP status is expected back as a Response, while refusals, bad
// certificates, timeouts and oversized replies are expected as exceptions.
http::Request login_request(const QString& base_url, int timeout_ms = 5000) {
  http::Request request;
  request.url = QUrl(base_url + "api/v1/zorvik-login");
  request.body = R"({"email": "1", "password": "p", "service_domain": "d", "ips": "x"})";
  request.timeout_ms = timeout_ms;
  return request;
}

// A loopback port with nobody listening on it.
quint16 closed_port() {
  // Port 0 lets the system pick a free port. The probe stops listening when it goes out of scope,
  // so the number returned belongs to a port that was just given up.
  QTcpServer probe;
  probe.listen(QHostAddress("127.0.30.1"), 0);
  return probe.serverPort();
}

}  // namespace

class HttpClientTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestPki> pki_;

  // Arguments that make the service present the certificate this process trusts. A service started
  // without them uses its own, and the client refuses it.
  QStringList trusted_cert() const { return {"--cert", pki_->server_cert_file(), "--key", pki_->server_key_file()}; }

 private slots:
  void initTestCase() {
    pki_ = std::make_unique<TestPki>();
    QVERIFY2(pki_->ok(), qPrintable(pki_->error()));
    // This has to run before the first HTTPS request; the tests that expect a reply depend on it.
    pki_->trust_in_this_process();
  }

  void httpsWithTrustedCa_returnsStatusAndBody() {
    DevServiceProcess service(trusted_cert() + QStringList{"--mobile", "1", "--password", "p"});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    const http::Response response = http::send(login_request(service.url()));
    QCOMPARE(response.status, 200);
    QVERIFY(response.body.contains("\"type\": \"success\""));
    // The service's own record of what came in shows that the body arrived byte for byte and with
    // its content type.
    const auto requests = service.requests();
    QCOMPARE(requests.size(), std::size_t(1));
    QCOMPARE(requests[0]["content_type"], "application/json");
    QCOMPARE(requests[0]["body"], R"({"email": "1", "password": "p", "service_domain": "d", "ips": "x"})");
  }

  void httpErrorStatus_isAResponse_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
    QTest::newRow("502") << 502;
    // The redirect itself comes back as the response, with its status and body, instead of a
    // second request to another place.
    QTest::newRow("302 not followed") << 302;
  }
  void httpErrorStatus_isAResponse() {
    QFETCH(int, status);
    DevServiceProcess service(
        trusted_cert() + QStringList{"--reply-body", "<html>down</html>", "--reply-status", QString::number(status)});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    const http::Response response = http::send(login_request(service.url()));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, QByteArray("<html>down</html>"));
  }

  void untrustedCertificate_isTransportError() {
    // With no arguments the service has no certificate from the test's own authority, so the
    // handshake fails and no status exists to return.
    DevServiceProcess service({});  // presents a self-signed certificate of its own
    QVERIFY2(service.ready(), qPrintable(service.output()));
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(login_request(service.url())));
  }

  void connectionRefused_isTransportError() {
    const QString url = QString("https://127.0.30.1:%1/").arg(closed_port());
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(login_request(url)));
  }

  void silentServer_failsAtTheTimeLimit() {
    DevServiceProcess service(trusted_cert() + QStringList{"--silent"});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    QElapsedTimer clock;
    clock.start();
    // The limit here is 400 ms in place of the helper's default of 5000.
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(login_request(service.url(), 400)));
    // The lower bound of 390 allows 10 ms of timer inaccuracy below the limit of 400. It shows
    // that the call really waited and did not fail for another reason at once.
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(service.requests().size(), std::size_t(1));  // the request did arrive
  }

  // The server's count of what it wrote bounds what the client took in: past the limit the client
  // stops at once, whatever the server would still send.
  void replyOverTheLimit_isRefusedUnread_data() {
    QTest::addColumn<int>("body");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("message");
    QTest::addColumn<qint64>("written_over");
    QTest::addColumn<qint64>("written_under");
    const qint64 cap = http::kMaxReplyBytes;
    // Takes the columns in order and turns the body kind into an int, which the test turns back
    // when it builds the service.
    const auto row = [](const char* name, HostileService::Body body, qint64 limit, const char* message, qint64 over,
                        qint64 under) { QTest::newRow(name) << int(body) << limit << message << over << under; };
    row("endless body, read up to the cap", HostileService::Body::endless, cap, "reply too large (over 64 MiB)", cap,
        cap + HostileService::most_in_flight());
    row("endless chunks, read up to the cap", HostileService::Body::endless_chunked, cap,
        "reply too large (over 64 MiB)", cap, cap + HostileService::most_in_flight());
    // Here the length in the head already exceeds the cap. The bounds therefore leave out the cap
    // and allow only what was in flight.
    row("100 GiB declared, refused at the head", HostileService::Body::declared_huge, cap,
        "reply too large (over 64 MiB)", 0, HostileService::most_in_flight());
    // With a limit of 1000 bytes the buffers dwarf the limit, so the upper bound is just the
    // amount in flight.
    row("endless body over a small limit", HostileService::Body::endless, 1000, "reply too large (over 1000 bytes)",
        1000, HostileService::most_in_flight());
    row("a byte over a small limit, declared", HostileService::Body::fixed, 1000, "reply too large (over 1000 bytes)",
        0, HostileService::most_in_flight());
  }
  void replyOverTheLimit_isRefusedUnread() {
    QFETCH(int, body);
    QFETCH(qint64, limit);
    QFETCH(QString, message);
    QFETCH(qint64, written_over);
    QFETCH(qint64, written_under);
    // The 1001 bytes serve the row with the fixed body and are exactly one more than its limit of
    // 1000.
    HostileService service({HostileService::Body(body), QByteArray(1001, 'x')});
    QVERIFY(service.ready());
    // A long time limit keeps a timeout from being the reason the call fails.
    http::Request request = login_request(service.url(), 20000);
    request.max_reply_bytes = limit;
    try {
      // Coming back normally is a failure here, so the next line ends the test unless an exception
      // was thrown.
      http::send(request);
      QFAIL("a reply over the limit came back as a response");
    } catch (const http::ReplyTooLarge& error) {
      QCOMPARE(QString(error.what()), message);
    } catch (const http::TransportError& error) {
      QFAIL(qPrintable(QString("failed, but not for its size: ") + error.what()));
    }
    // Waiting for the close makes the count final before it is compared, and it shows that the
    // client dropped the connection instead of leaving it open.
    QTRY_COMPARE_WITH_TIMEOUT(service.connections_closed(), 1, 10000);
    qInfo("server wrote %lld bytes (limit %lld)", static_cast<long long>(service.body_bytes_written()),
          static_cast<long long>(limit));
    QVERIFY(service.body_bytes_written() > written_over);
    QVERIFY(service.body_bytes_written() < written_under);
  }

  void replyAtTheLimit_isRead() {
    // Together with the 1001 byte row this fixes the edge: a body as long as the limit is read in
    // full, one byte more is refused.
    const QByteArray body(1000, 'x');
    HostileService service({HostileService::Body::fixed, body});
    QVERIFY(service.ready());
    http::Request request = login_request(service.url());
    request.max_reply_bytes = 1000;
    const http::Response response = http::send(request);
    QCOMPARE(response.status, 200);
    QCOMPARE(response.body, body);
  }

  // The read buffer that keeps an oversized reply from piling up is honoured on HTTP/1.1; an
  // HTTP/2 connection takes in a reply as fast as it comes, however slowly we read.
  void https_offersHttp11Only() {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate::fromPath(pki_->server_cert_file()).value(0));
    QFile key(pki_->server_key_file());
    QVERIFY(key.open(QIODevice::ReadOnly));
    // The algorithm must match the key in the file; QSslKey does not detect it and would yield a
    // null key for another kind.
    config.setPrivateKey(QSslKey(&key, QSsl::Ec));
    // This concerns the server's side: it asks the client for no certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    // The server names h2 first, so a client that offered h2 would end up with it and the check
    // below would notice.
    config.setAllowedNextProtocols({"h2", QSslConfiguration::NextProtocolHttp1_1});
    QSslServer server;
    server.setSslConfiguration(config);
    QVERIFY(server.listen(QHostAddress("127.0.30.1"), 0));
    QByteArray negotiated = "nothing";
    // The server lives on the calling thread, so this handler can run only while http::send lets
    // that thread's events through.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
      // QSslServer hands out a connection after its handshake, so the negotiated protocol is
      // already settled here.
      auto* socket = static_cast<QSslSocket*>(server.nextPendingConnection());
      negotiated = socket->sslConfiguration().nextNegotiatedProtocol();
      // Content-Length 2 matches the two bytes of "{}", so the client knows the body is complete
      // before the connection closes.
      socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
      socket->disconnectFromHost();
    });
    QByteArray body;
    try {
      body = http::send(login_request(QString("https://127.0.30.1:%1/").arg(server.serverPort()))).body;
    } catch (const http::TransportError& error) {
      // The error is logged and not rethrown, so that the negotiated protocol is judged first and
      // the empty body fails the test afterwards.
      qInfo("%s", error.what());
    }
    QVERIFY2(negotiated != "h2", negotiated.constData());  // no protocol named, or http/1.1
    // This also covers a connection that never came: the protocol would still read "nothing" and
    // pass the check above, but the body would be empty.
    QCOMPARE(body, QByteArray("{}"));
  }

  void plainHttp_onlyToLoopback_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("name that must never be resolved") << "http://example.invalid/api/v1/zorvik-login";
    QTest::newRow("private address") << "http://10.1.2.3/api/v1/zorvik-login";
    QTest::newRow("other scheme") << "ftp://127.0.30.1/x";
  }
  void plainHttp_onlyToLoopback() {
    QFETCH(QString, url);
    http::Request request = login_request("");
    // Replaces the URL made from the empty base; the row supplies the complete address.
    request.url = QUrl(url);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(request));
    // A name lookup or a connection attempt would usually take longer than 200 ms to fail, so a
    // quick exception points to a check made on the URL alone.
    QVERIFY(clock.elapsed() < 200);  // refused before any lookup or connection
  }

  void plainHttpToLoopback_isSent() {
    DevServiceProcess service({"--http", "--mobile", "1", "--password", "p"});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    QVERIFY(service.url().startsWith("http://127.0.30.1:"));
    QCOMPARE(http::send(login_request(service.url())).status, 200);
    const QString by_name = QString(service.url()).replace("127.0.30.1", "localhost");
    // localhost may resolve to ::1 first, where nobody listens: either a reply or a refusal, never a refusal
    // for being plain http.
    try {
      http::send(login_request(by_name, 2000));
    } catch (const http::TransportError& error) {
      QVERIFY2(!QString(error.what()).contains("plain http"), error.what());
    }
  }

  void getMethod_carriesBody() {
    DevServiceProcess service(trusted_cert());
    QVERIFY2(service.ready(), qPrintable(service.output()));
    http::Request request = login_request(service.url());
    request.method = "GET";
    // The routes take POST only: the GET reaches the service and is turned away with a status.
    const http::Response response = http::send(request);
    // The exact status is left open; what matters is that a GET is sent and its refusal comes back
    // as a response.
    QVERIFY(response.status >= 400);
  }

  void fromThreadsWithoutEventLoop_data() {
    QTest::addColumn<bool>("std_thread");
    QTest::newRow("QThread without exec") << false;
    QTest::newRow("std::thread") << true;
  }
  void fromThreadsWithoutEventLoop() {
    QFETCH(bool, std_thread);
    DevServiceProcess service(trusted_cert() + QStringList{"--mobile", "1", "--password", "p"});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    int status = 0;
    const auto work = [&] {
      try {
        // The call must work on a thread that never runs an event loop of its own.
        status = http::send(login_request(service.url())).status;
      } catch (const std::exception&) {
        // An exception leaving a thread's function would end the whole process. The value -1 tells
        // a throw from 0, where the work never finished.
        status = -1;
      }
    };
    if (std_thread) {
      std::thread(work).join();
    } else {
      std::unique_ptr<QThread> thread(QThread::create(work));
      thread->start();
      QVERIFY(thread->wait(20000));
    }
    QCOMPARE(status, 200);
  }
};

QTEST_GUILESS_MAIN(HttpClientTest)
#include "tst_http_client.moc"
