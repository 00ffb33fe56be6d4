// Proves the cached Windows Qt: Widgets start, QSettings in native format (the registry) keeps a
// value, and TLS works through the Schannel backend.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QSslSocket>

class WindowsSmoke : public QObject {
  Q_OBJECT

 private slots:
  void platformIsWindows() {
    QCOMPARE(QSysInfo::kernelType(), QStringLiteral("winnt"));
    // QT_QPA_PLATFORM reaches the program (wine itself drops QT_* variables; run_wine passes them).
    const QString wanted = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!wanted.isEmpty()) QCOMPARE(QGuiApplication::platformName(), wanted);
  }

  void widgetShows() {
    QLabel label(QStringLiteral("Zorvik"));
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
  }

  void settingsKeepAValueInTheRegistry() {
    {
      QSettings settings(QStringLiteral("ZorvikSmoke"), QStringLiteral("Smoke"));
      QVERIFY(settings.fileName().startsWith(QStringLiteral("\\HKEY_CURRENT_USER\\Software\\ZorvikSmoke")));
      settings.setValue(QStringLiteral("answer"), 42);
      settings.sync();
      QCOMPARE(settings.status(), QSettings::NoError);
    }
    QSettings again(QStringLiteral("ZorvikSmoke"), QStringLiteral("Smoke"));
    QCOMPARE(again.value(QStringLiteral("answer")).toInt(), 42);
    again.clear();
  }

  void sslIsSupportedThroughSchannel() {
    QVERIFY(QSslSocket::supportsSsl());
    QCOMPARE(QSslSocket::activeBackend(), QStringLiteral("schannel"));
  }
};

QTEST_MAIN(WindowsSmoke)
#include "tst_windows_smoke.moc"
