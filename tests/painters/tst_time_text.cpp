// The operator's 12-hour time text, the stored watermark text, the clock seam, and reading
// display texts out of a record that may lack them.
#include <QtTest>

#include "lib/core/Clock.h"
#include "lib/core/RecordText.h"
#include "lib/core/TimeText.h"

namespace {
// Rows share one date and vary the time. Its month and day are single digits, so the expected
// texts also show the padding to 03 and 05.
QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2024, 3, 5), QTime(h, m, s)); }
// A date in the past, so a reading of the real clock cannot equal it by chance.
QDateTime fixed_now() { return QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58)); }
}  // namespace

// Qt Test runs a slot named with the suffix _data first and then calls its partner once per row,
// so the columns and the QFETCH names and types must agree.
class TimeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void last_push_text_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    // Hour 0 is written as 12 with AM: 0:30 becomes 12:30 AM, not 00:30 AM.
    QTest::newRow("half past midnight") << at(0, 30) << "Last Push: 2024-03-05 12:30 AM";
    QTest::newRow("midnight") << at(0, 0) << "Last Push: 2024-03-05 12:00 AM";
    QTest::newRow("one in the morning") << at(1, 0) << "Last Push: 2024-03-05 01:00 AM";
    // Seconds are cut off, not rounded. Rounding 11:59:59 up would give 12:00 and turn AM into PM.
    QTest::newRow("last minute before noon") << at(11, 59, 59) << "Last Push: 2024-03-05 11:59 AM";
    QTest::newRow("noon") << at(12, 0) << "Last Push: 2024-03-05 12:00 PM";
    QTest::newRow("five past noon") << at(12, 5) << "Last Push: 2024-03-05 12:05 PM";
    // 17 - 12 = 5, padded to 05; the 9 seconds do not show.
    QTest::newRow("afternoon") << at(17, 7, 9) << "Last Push: 2024-03-05 05:07 PM";
    QTest::newRow("last minute of the day") << at(23, 59) << "Last Push: 2024-03-05 11:59 PM";
    // The year is padded to four digits, so 987 reads 0987.
    QTest::newRow("early year") << QDateTime(QDate(987, 1, 2), QTime(9, 4)) << "Last Push: 0987-01-02 09:04 AM";
  }

  void last_push_text() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    // The leading :: is needed: inside the class the plain name means this slot, which hides the
    // free function.
    QCOMPARE(::last_push_text(time), expected);
  }

  // Markers and digits stay English and ASCII whatever the operator's locale.
  void texts_ignore_the_locale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("german") << QLocale(QLocale::German, QLocale::Germany);
    QTest::newRow("arabic") << QLocale(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("chinese") << QLocale(QLocale::Chinese, QLocale::China);
  }

  void texts_ignore_the_locale() {
    QFETCH(QLocale, locale);
    const QLocale before;
    QLocale::setDefault(locale);
    const QString shown = ::last_push_text(at(17, 7, 9));
    const QString stored = ::watermark_text(at(17, 7, 9));
    // The default locale is process-wide. It goes back before the comparisons, because a failing
    // QCOMPARE returns at once and would leave the row's locale set for later tests.
    QLocale::setDefault(before);
    QCOMPARE(shown, QStringLiteral("Last Push: 2024-03-05 05:07 PM"));
    QCOMPARE(stored, QStringLiteral("2024-03-05 17:07:09"));
  }

  void watermark_text_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("afternoon") << at(17, 7, 9) << "2024-03-05 17:07:09";
    QTest::newRow("midnight") << at(0, 0, 0) << "2024-03-05 00:00:00";
    QTest::newRow("default watermark") << QDateTime(QDate(1990, 1, 1), QTime(1, 1, 1)) << "1990-01-01 01:01:01";
  }

  void watermark_text() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(::watermark_text(time), expected);
  }

  void clock_seam_replaces_and_restores_now() {
    set_now_source_for_tests(&fixed_now);
    QCOMPARE(now_local(), fixed_now());
    // A null source brings the system clock back, which the drift check below relies on.
    set_now_source_for_tests(nullptr);
    const qint64 drift = qAbs(now_local().msecsTo(QDateTime::currentDateTime()));
    QVERIFY2(drift < 5000, qPrintable(QString::number(drift)));
  }

  void member_text_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    QTest::newRow("present") << R"({"user": {"name": "Ada"}})"
                             << "Ada";
    QTest::newRow("non-ascii") << R"({"user": {"name": "J\u00f8rn \u00c5se"}})" << QString::fromUtf8("Jørn Åse");
    QTest::newRow("empty text") << R"({"user": {"name": ""}})"
                                << "";
    QTest::newRow("member missing") << R"({"user": {}})"
                                    << "";
    QTest::newRow("section missing") << R"({"ins": {"name": "x"}})"
                                     << "";
    // The path's first step finds a string, which has no members to look into.
    QTest::newRow("section not an object") << R"({"user": "Ada"})"
                                           << "";
    // A value of another type gives an empty text; 42 is not turned into "42".
    QTest::newRow("number") << R"({"user": {"name": 42}})"
                            << "";
    QTest::newRow("null") << R"({"user": {"name": null}})"
                          << "";
    QTest::newRow("object") << R"({"user": {"name": {"first": "Ada"}}})"
                            << "";
    QTest::newRow("record not an object") << R"(["user"])"
                                          << "";
  }

  void member_text() {
    QFETCH(QString, record);
    QFETCH(QString, expected);
    const jsontext::Json parsed = jsontext::parse(record.toStdString());
    // The path runs from the outside in: "user" in the record, then "name" in that section.
    QCOMPARE(::member_text(parsed, {"user", "name"}), expected);
  }
};

QTEST_APPLESS_MAIN(TimeTextTest)
#include "tst_time_text.moc"
