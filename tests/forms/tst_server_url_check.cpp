// The check of a server base URL as the operator types it, for the login window and the Server tab.
#include <QtTest>

#include "lib/core/ServerUrlCheck.h"

// Feeds typed addresses to check_server_url and compares the three fields of its result: accepted,
// url and why. The stored column decides what a row expects: text there means acceptance in
// exactly that form without a reason, an empty value means refusal with an empty url and a reason
// holding the why column. Qt Test pairs the slot ending in _data with the slot of the same name
// and runs the latter once per row, so the two must be renamed together.
class ServerUrlCheckTest : public QObject {
  Q_OBJECT

 private slots:
  void typedText_isStoredAsABaseUrl_orRefusedWithAReason_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");  // "" = refused
    QTest::addColumn<QString>("why");     // a piece of the reason given
    QTest::newRow("https with slash") << "https://greenfield.example.org/"
                                      << "https://greenfield.example.org/"
                                      << "";
    QTest::newRow("missing slash added") << "https://greenfield.example.org"
                                         << "https://greenfield.example.org/"
                                         << "";
    QTest::newRow("path gets its slash") << "https://example.org/zorvik"
                                         << "https://example.org/zorvik/"
                                         << "";
    QTest::newRow("port kept") << "https://example.org:8443/"
                               << "https://example.org:8443/"
                               << "";
    QTest::newRow("spaces around trimmed") << "  https://example.org/ \n"
                                           << "https://example.org/"
                                           << "";
    // Scheme and host don't depend on case, so both are stored in lower case; this row lacks the
    // final slash as well and gets it too.
    QTest::newRow("host in capitals") << "HTTPS://Example.ORG"
                                      << "https://example.org/"
                                      << "";
    QTest::newRow("http to loopback") << "http://127.0.0.1:8080"
                                      << "http://127.0.0.1:8080/"
                                      << "";
    QTest::newRow("http to localhost") << "http://localhost/"
                                       << "http://localhost/"
                                       << "";
    QTest::newRow("http to other loopback") << "http://127.0.0.9/"
                                            << "http://127.0.0.9/"
                                            << "";
    QTest::newRow("bare domain") << "greenfield.example.org"
                                 << ""
                                 << "must start with https://";
    // Same input as the row before, since a row can look for one piece of the reason only: here
    // the completed address offered to the operator.
    QTest::newRow("bare domain suggests the form") << "greenfield.example.org"
                                                   << ""
                                                   << "https://greenfield.example.org/";
    QTest::newRow("empty") << ""
                           << ""
                           << "Enter the server's address";
    QTest::newRow("only spaces") << "   "
                                 << ""
                                 << "Enter the server's address";
    QTest::newRow("plain http elsewhere") << "http://greenfield.example.org/"
                                          << ""
                                          << "only to this computer";
    QTest::newRow("other scheme") << "ftp://example.org/"
                                  << ""
                                  << "not ftp://";
    // The third slash ends an empty host, so "api" is the path and must not be taken for the
    // server.
    QTest::newRow("no host") << "https:///api/"
                             << ""
                             << "names no server";
    QTest::newRow("space inside") << "https://green field.org/"
                                  << ""
                                  << "spaces";
    QTest::newRow("credentials") << "https://user:pw@example.org/"
                                 << ""
                                 << "user name or password";
    QTest::newRow("query") << "https://example.org/?a=1"
                           << ""
                           << "query";
    QTest::newRow("fragment") << "https://example.org/#top"
                              << ""
                              << "fragment";
    // Ports end at 65535; a number above that is refused with the same reason as a missing host.
    QTest::newRow("bad port") << "https://example.org:99999/"
                              << ""
                              << "names no server";
  }
  void typedText_isStoredAsABaseUrl_orRefusedWithAReason() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, why);
    const ServerUrlCheck check = check_server_url(typed.toStdString());
    QCOMPARE(check.accepted, !stored.isEmpty());
    // Compared on refusals too, where url must come back empty.
    QCOMPARE(QString::fromStdString(check.url), stored);
    if (stored.isEmpty()) {
      // A piece is enough, so the wording around it may change; the full reason is printed when
      // the piece is missing.
      QVERIFY2(QString::fromStdString(check.why).contains(why), check.why.c_str());
    } else {
      QVERIFY(check.why.empty());
    }
  }
};

QTEST_GUILESS_MAIN(ServerUrlCheckTest)
#include "tst_server_url_check.moc"
