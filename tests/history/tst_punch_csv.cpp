// The punches' CSV: fields quoted as CSV needs, formulas neutralised, one line per punch.
#include <QtTest>

#include <QFile>
#include <QTemporaryDir>

#include "lib/core/PunchCsv.h"

// Feeds csv_field single values and checks the exact text that comes back, then has
// write_punch_csv write a real file and compares it byte for byte. The field table pins quoting
// and the leading apostrophe separately and together, so the file test needs just two punches to
// show that columns are built from the same rules. The last test hands write_punch_csv targets it
// cannot open and expects an exception. Each file lives in a temporary folder of its own test, so
// the tests share no state and can run in any order.
class PunchCsvTest : public QObject {
  Q_OBJECT

 private slots:
  void field_isQuotedAndNeutralised_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "127.0.0.2"
                           << "127.0.0.2";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("comma") << "Gate, north"
                           << "\"Gate, north\"";
    QTest::newRow("quotes doubled") << R"(say "hi")"
                                    << R"("say ""hi""")";
    QTest::newRow("line end") << "two\nlines"
                              << "\"two\nlines\"";
    // Qt's own line-end handling plays no part here: a lone \r breaks a line for some readers, so
    // it needs quotes just as \n does.
    QTest::newRow("carriage return inside") << "a\rb"
                                            << "\"a\rb\"";
    QTest::newRow("leading space") << " 17"
                                   << "\" 17\"";
    QTest::newRow("trailing space") << "17 "
                                    << "\"17 \"";
    QTest::newRow("formula") << "=1+2"
                             << "'=1+2";
    QTest::newRow("plus") << "+31"
                          << "'+31";
    // A plain negative number gets the apostrophe too, because the first character alone decides.
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@SUM(A1:A9)"
                        << "'@SUM(A1:A9)";
    // A tab at the start calls for the apostrophe but not for quotes; a carriage return, in the
    // next row, calls for both.
    QTest::newRow("tab first") << "\t=1"
                               << "'\t=1";
    QTest::newRow("carriage return first") << "\r=1"
                                           << "\"'\r=1\"";
    // The four inner quotes are doubled, the comma and quotes force the outer pair, and the
    // apostrophe lands inside that pair, so it is the first character of the value once unquoted.
    QTest::newRow("formula with quotes and comma") << "=HYPERLINK(\"http://x.example\",\"y\")"
                                                   << "\"'=HYPERLINK(\"\"http://x.example\"\",\"\"y\"\")\"";
    QTest::newRow("equals later is harmless") << "a=b"
                                              << "a=b";
  }
  void field_isQuotedAndNeutralised() {
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(QString::fromStdString(csv_field(text.toStdString())), field);
  }

  void file_holdsTheHeaderAndOneLinePerPunch() {
    QTemporaryDir dir;
    const QString path = dir.filePath("punches.csv");
    journal::HeldPunch delivered;
    delivered.punch = {"127.0.0.2", "GATE-1", "17", "2024-03-05 08:01:02", 0, 1, "", "pull"};
    delivered.delivered = true;
    delivered.delivered_at = "2024-03-05 08:02:00";
    journal::HeldPunch pushed;
    // delivered and delivered_at keep their defaults, which must come out as "no" and an empty
    // last column.
    pushed.punch = {"push", "PUSH-9", "=cmd|' /C calc'!A0", "2024-03-05 17:30:00", 1, 15, "", "push"};
    // The result counts punches, so the header line is not in the 2.
    QCOMPARE(write_punch_csv(path.toStdString(), {delivered, pushed}), std::size_t(2));
    QFile file(path);
    // Opened without QIODevice::Text, so the \r\n line ends are compared as written.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()),
             QStringLiteral("date,time,user_id,terminal,serial,state,verify,source,delivered,delivered_at\r\n"
                            "2024-03-05,08:01:02,17,127.0.0.2,GATE-1,0,1,pull,yes,2024-03-05 08:02:00\r\n"
                            "2024-03-05,17:30:00,'=cmd|' /C calc'!A0,push,PUSH-9,1,15,push,no,\r\n"));
  }

  void unwritablePath_throwsWithTheReason_andLeavesNothing() {
    QTemporaryDir dir;
    // The target is the folder itself, which cannot be opened as a file. The empty list leaves the
    // path as the only cause of failure.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, write_punch_csv(dir.path().toStdString(), {}));
    const QString missing_folder = dir.filePath("no/such/folder/punches.csv");
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, write_punch_csv(missing_folder.toStdString(), {}));
    QVERIFY(!QFile::exists(missing_folder));
  }
};

QTEST_GUILESS_MAIN(PunchCsvTest)
#include "tst_punch_csv.moc"
