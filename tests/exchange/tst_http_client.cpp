// The blocking HTTP client against the development service over real HTTPS and loopback http.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <memory>
#include <thread>

#include "support/DevServiceProcess.h"
#include "platform/http/HttpClient.h"
#include "support/TestPki.h"

namespace {

http::Request login_request(const QString& base_url, int timeout_ms = 5000) {
  http::Request request;
  request.url = QUrl(base_url + "api/v1/zorvik-login");
  request.body = R"({"email": "1", "password": "p", "service_domain": "d", "ips": "x"})";
  request.timeout_ms = timeout_ms;
  return request;
}

// A loopback port with nobody listening on it.
quint16 closed_port() {
  QTcpServer probe;
  probe.listen(QHostAddress("127.0.30.1"), 0);
  return probe.serverPort();
}

}  // namespace

class HttpClientTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestPki> pki_;

  QStringList trusted_cert() const { return {"--cert", pki_->server_cert_file(), "--key", pki_->server_key_file()}; }

 private slots:
  void initTestCase() {
    pki_ = std::make_unique<TestPki>();
    QVERIFY2(pki_->ok(), qPrintable(pki_->error()));
    pki_->trust_in_this_process();
  }

  void httpsWithTrustedCa_returnsStatusAndBody() {
    DevServiceProcess service(trusted_cert() + QStringList{"--mobile", "1", "--password", "p"});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    const http::Response response = http::send(login_request(service.url()));
    QCOMPARE(response.status, 200);
    QVERIFY(response.body.contains("\"type\": \"success\""));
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
    QTest::newRow("302 not followed") << 302;
  }
  void httpErrorStatus_isAResponse() {
    QFETCH(int, status);
    DevServiceProcess service(trusted_cert() +
                              QStringList{"--reply-body", "<html>down</html>", "--reply-status", QString::number(status)});
    QVERIFY2(service.ready(), qPrintable(service.output()));
    const http::Response response = http::send(login_request(service.url()));
    QCOMPARE(response.status, status);
    QCOMPARE(response.body, QByteArray("<html>down</html>"));
  }

  void untrustedCertificate_isTransportError() {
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
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(login_request(service.url(), 400)));
    QVERIFY2(clock.elapsed() >= 390, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(service.requests().size(), std::size_t(1));  // the request did arrive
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
    request.url = QUrl(url);
    QElapsedTimer clock;
    clock.start();
    QVERIFY_THROWS_EXCEPTION(http::TransportError, http::send(request));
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
        status = http::send(login_request(service.url())).status;
      } catch (const std::exception&) {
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
