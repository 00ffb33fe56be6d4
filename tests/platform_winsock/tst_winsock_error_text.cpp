// winsock::error_text over Winsock and Windows error codes: the system's own sentence, whole and
// in UTF-8 whatever the user's language. scripts/windows/test.sh also runs this in a Russian
// locale (ZORVIK_EXPECT_NON_ASCII=1), where the texts are Cyrillic and the system's code page
// is not UTF-8.
#include <QtTest>

#include <QStringDecoder>

#include <windows.h>  // the WSAE... codes too (winerror.h)

#include <algorithm>

#include "platform/winsock/Winsock.h"

class WinsockErrorTextTest : public QObject {
  Q_OBJECT

 private slots:
  void text_isTheSystemsSentenceInUtf8_data() {
    QTest::addColumn<int>("code");
    // Winsock codes whose texts wine 8 has too, in English and in Russian (it has none for
    // WSAETIMEDOUT or WSAEHOSTUNREACH; Windows has them all).
    QTest::newRow("connection refused") << WSAECONNREFUSED;
    QTest::newRow("connection reset") << WSAECONNRESET;
    QTest::newRow("socket access denied") << WSAEACCES;
    QTest::newRow("file not found") << static_cast<int>(ERROR_FILE_NOT_FOUND);
    QTest::newRow("access denied") << static_cast<int>(ERROR_ACCESS_DENIED);
  }
  void text_isTheSystemsSentenceInUtf8() {
    QFETCH(int, code);
    const std::string text = winsock::error_text(code);
    QVERIFY(!text.empty());
    QVERIFY2(text != "error " + std::to_string(code), text.c_str());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(QByteArray::fromStdString(text));
    QVERIFY2(!utf8.hasError(), "not UTF-8");
    QVERIFY2(!decoded.endsWith('.') && !decoded.endsWith('\n') && !decoded.endsWith(' '), text.c_str());
    if (qEnvironmentVariableIntValue("ZORVIK_EXPECT_NON_ASCII") == 1) {
      QVERIFY2(std::any_of(decoded.begin(), decoded.end(), [](QChar c) { return c.unicode() > 127; }), text.c_str());
    }
  }

  void unknownCode_saysItsNumber() { QCOMPARE(winsock::error_text(0x2FFFFFFF), std::string("error 805306367")); }
};

QTEST_GUILESS_MAIN(WinsockErrorTextTest)
#include "tst_winsock_error_text.moc"
