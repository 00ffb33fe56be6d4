// The body-line parser of attendance uploads, the option block's zone and time texts, the
// terminals' text encodings and the pacing of pushed uploads.
#include <QtTest>

#include <chrono>

#include "lib/push/AttendanceLines.h"
#include "lib/push/OptionBlock.h"
#include "lib/push/PushEndpoint.h"
#include "lib/push/TerminalText.h"
#include "lib/push/UploadPacing.h"

using push::PushedPunch;

// Makes the vector usable as a QVariant type, so that addColumn and QFETCH can carry it. The macro
// has to stand at global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(std::vector<PushedPunch>)

class PushBodyLines : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs slots by name: the one ending in _data fills a table, then its partner runs once
  // for each row. Renaming one without the other breaks the pair.
  void attendanceBody_givesWellFormedPunches_data();
  void attendanceBody_givesWellFormedPunches();
  void path_namesItsEndpoint_data();
  void path_namesItsEndpoint();
  void zone_isHoursOrMinutes_data();
  void zone_isHoursOrMinutes();
  void timeReply_packsTheTerminalsCalendar();
  void text_isUtf8ElseGb18030_data();
  void text_isUtf8ElseGb18030();
  void pacing_oneUploadPerIntervalAndNoneWaitsLonger();
};

void PushBodyLines::attendanceBody_givesWellFormedPunches_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<std::vector<PushedPunch>>("punches");
  QTest::addColumn<int>("malformed");

  // The last argument is the expected raw text, which is the whole line without its line ending
  // and, where needed, converted to UTF-8.
  const auto punch = [](std::string user, std::string time, int state, int verify, std::string raw) {
    return PushedPunch{std::move(user), std::move(time), state, verify, std::move(raw)};
  };
  QTest::newRow("seven fields") << QByteArray("101\t2026-03-02 07:00:00\t0\t1\t0\t0\t0\n")
                                << std::vector{punch("101", "2026-03-02 07:00:00", 0, 1,
                                                     "101\t2026-03-02 07:00:00\t0\t1\t0\t0\t0")}
                                << 0;
  // The empty fifth field must keep its place between two tabs. The body also has no final
  // newline, so the last line counts without one.
  QTest::newRow("ten fields, empty work code")
      << QByteArray("2\t2022-07-12 16:00:20\t1\t15\t\t0\t0\t\t\t43")
      << std::vector{punch("2", "2022-07-12 16:00:20", 1, 15, "2\t2022-07-12 16:00:20\t1\t15\t\t0\t0\t\t\t43")} << 0;
  // Absent state and verify read as 0. The user stays text, keeping the leading zeros of 0042, and
  // the carriage return is dropped from raw along with the newline.
  QTest::newRow("two fields only") << QByteArray("0042\t2026-03-02 07:00:00\r\n")
                                   << std::vector{punch("0042", "2026-03-02 07:00:00", 0, 0,
                                                        "0042\t2026-03-02 07:00:00")}
                                   << 0;
  QTest::newRow("state 255, leap day") << QByteArray("7\t2024-02-29 23:59:59\t255\t4")
                                       << std::vector{punch("7", "2024-02-29 23:59:59", 255, 4,
                                                            "7\t2024-02-29 23:59:59\t255\t4")}
                                       << 0;
  // The third line holds a tab, yet it counts as blank and not as a record with an empty user.
  QTest::newRow("blank lines are not counted") << QByteArray("\n\r\n  \t \n") << std::vector<PushedPunch>{} << 0;
  QTest::newRow("one field") << QByteArray("101") << std::vector<PushedPunch>{} << 1;
  QTest::newRow("no user") << QByteArray("\t2026-03-02 07:00:00\t0\t1") << std::vector<PushedPunch>{} << 1;
  QTest::newRow("user with a space or a quote")
      << QByteArray("1 1\t2026-03-02 07:00:00\n1'--\t2026-03-02 07:00:00") << std::vector<PushedPunch>{} << 2;
  // The id has 25 digits. The row shows that this length is refused, not where the limit lies.
  QTest::newRow("user id too long") << QByteArray("1234567890123456789012345\t2026-03-02 07:00:00")
                                    << std::vector<PushedPunch>{} << 1;
  // One line per rule: 29 February outside a leap year, month 13, hour 24, a T as separator,
  // unpadded numbers, and a time before 1970.
  QTest::newRow("not a real time")
      << QByteArray(
             "1\t2026-02-29 07:00:00\n1\t2026-13-01 07:00:00\n1\t2026-03-02 24:00:00\n1\t2026-03-02T07:00:00\n"
             "1\t2026-3-2 7:00:00\n1\t1969-12-31 23:59:59")
      << std::vector<PushedPunch>{} << 6;
  // The bad values are a word as state, a negative verify and a state of 70000; 255 is accepted
  // above.
  QTest::newRow("state or verify not a number")
      << QByteArray("1\t2026-03-02 07:00:00\tin\n1\t2026-03-02 07:00:00\t0\t-1\n1\t2026-03-02 07:00:00\t70000")
      << std::vector<PushedPunch>{} << 3;
  // D5 C5 is not valid UTF-8, so the pair is read as GB18030 and raw holds the same character as
  // the UTF-8 bytes E5 BC A0.
  QTest::newRow("bytes that are not UTF-8 kept as text")
      << QByteArray("9\t2026-03-02 07:00:00\t0\t1\t\xd5\xc5")
      << std::vector{punch("9", "2026-03-02 07:00:00", 0, 1, "9\t2026-03-02 07:00:00\t0\t1\t\xe5\xbc\xa0")} << 0;
  // The explicit length of 24 keeps the NUL and the two bytes after it. Without it the array would
  // end at the NUL, leaving a well-formed line of two fields.
  QTest::newRow("a NUL byte in the line")
      << QByteArray("1\t2026-03-02 07:00:00\0\t0", 24) << std::vector<PushedPunch>{} << 1;
}

void PushBodyLines::attendanceBody_givesWellFormedPunches() {
  QFETCH(QByteArray, body);
  QFETCH(std::vector<PushedPunch>, punches);
  QFETCH(int, malformed);
  // The view takes its length from size(), so a NUL inside the body reaches the parser.
  const push::AttendanceBody parsed = push::parse_attendance_lines(std::string_view(body.constData(), body.size()));
  QCOMPARE(parsed.malformed, static_cast<std::size_t>(malformed));
  // A failed QCOMPARE returns from the test, so the loop below indexes parsed.punches only when
  // both lists are equally long.
  QCOMPARE(parsed.punches.size(), punches.size());
  for (std::size_t i = 0; i < punches.size(); ++i)
    QVERIFY2(parsed.punches[i] == punches[i], parsed.punches[i].raw.c_str());
}

void PushBodyLines::path_namesItsEndpoint_data() {
  QTest::addColumn<QString>("path");
  // The endpoint travels as an int, which spares registering the enum as a metatype.
  QTest::addColumn<int>("endpoint");
  QTest::newRow("cdata") << "/iclock/cdata" << int(push::PushEndpoint::cdata);
  QTest::newRow("cdata.aspx, upper case") << "/IClock/CData.aspx" << int(push::PushEndpoint::cdata);
  QTest::newRow("trailing slash") << "/iclock/getrequest/" << int(push::PushEndpoint::getrequest);
  QTest::newRow("devicecmd") << "/iclock/devicecmd" << int(push::PushEndpoint::devicecmd);
  QTest::newRow("registry") << "/iclock/registry.aspx" << int(push::PushEndpoint::registry);
  // A path under the root with an unknown name is other, while a path not under the root is
  // outside.
  QTest::newRow("unknown under the root") << "/iclock/fdata" << int(push::PushEndpoint::other);
  QTest::newRow("the root") << "/iclock" << int(push::PushEndpoint::other);
  QTest::newRow("outside") << "/index.html" << int(push::PushEndpoint::outside);
  // The root must match as a whole path segment; a plain prefix test would let this one in.
  QTest::newRow("a look-alike root") << "/iclockx/cdata" << int(push::PushEndpoint::outside);
}

void PushBodyLines::path_namesItsEndpoint() {
  QFETCH(QString, path);
  QFETCH(int, endpoint);
  QCOMPARE(int(push::endpoint_of(path.toStdString())), endpoint);
}

// Whole hours are written as hours and the rest as minutes: -300 / 60 gives -5, but 330 is no
// multiple of 60 and stays 330.
void PushBodyLines::zone_isHoursOrMinutes_data() {
  QTest::addColumn<int>("minutes");
  QTest::addColumn<QString>("text");
  QTest::newRow("UTC") << 0 << "0";
  QTest::newRow("one hour east") << 60 << "1";
  QTest::newRow("five hours west") << -300 << "-5";
  QTest::newRow("five and a half hours east") << 330 << "330";
  QTest::newRow("five and three quarter hours east") << 345 << "345";
}

void PushBodyLines::zone_isHoursOrMinutes() {
  QFETCH(int, minutes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(push::zone_text(minutes)), text);
}

void PushBodyLines::timeReply_packsTheTerminalsCalendar() {
  // 2000-01-01 02:46:39 UTC is 9999 on the packed calendar.
  const long long epoch_2000 = QDateTime(QDate(2000, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch();
  // The offset of 60 minutes shows up only in ServerTZ; DateTime stays in UTC.
  QCOMPARE(QString::fromStdString(push::time_reply(epoch_2000 + 9999, 60)),
           QStringLiteral("DateTime=9999,ServerTZ=+0100\n"));
  // 2000-02-01: one 31-day month on.
  QCOMPARE(QString::fromStdString(push::time_reply(epoch_2000 + 31 * 86400, -330)),
           QStringLiteral("DateTime=2678400,ServerTZ=-0530\n"));
}

void PushBodyLines::text_isUtf8ElseGb18030_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("ASCII") << QByteArray("Name=Ann") << "Name=Ann";
  QTest::newRow("UTF-8") << QByteArray("Name=Jos\xc3\xa9") << QString::fromUtf8("Name=Jos\xc3\xa9");
  QTest::newRow("GB2312") << QByteArray("Name=\xd5\xc5\xc8\xfd") << QString::fromUtf8("Name=\xe5\xbc\xa0\xe4\xb8\x89");
  // C0 AF would be an overlong form of the slash, which strict UTF-8 forbids. As GB18030 the two
  // bytes are one character, U+8721.
  QTest::newRow("overlong UTF-8 is read as GB18030") << QByteArray("\xc0\xaf") << QString(QChar(0x8721));
}

void PushBodyLines::text_isUtf8ElseGb18030() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(push::terminal_text(bytes.toStdString())).left(text.size()), text);
}

// Times are passed in as arguments, so the test steps through 25 seconds without sleeping.
void PushBodyLines::pacing_oneUploadPerIntervalAndNoneWaitsLonger() {
  using namespace std::chrono_literals;
  using Clock = push::UploadPacing::Clock;
  push::UploadPacing pacing(10s);
  const Clock::time_point t0{};
  // With no batch waiting, due() is empty, so it must be checked before it is dereferenced.
  QVERIFY(!pacing.due());
  pacing.arrived(t0);
  QCOMPARE(*pacing.due(), t0);  // the first batch goes at once
  pacing.started(t0);
  pacing.arrived(t0 + 2s);
  QCOMPARE(*pacing.due(), t0 + 10s);  // the next waits for the interval
  // The due time counts from the last start and not from the latest arrival, so a steady stream of
  // batches cannot keep pushing it back.
  pacing.arrived(t0 + 5s);
  QCOMPARE(*pacing.due(), t0 + 10s);  // and a later batch joins it
  // Starting takes up the batches from 2 s and 5 s together, which leaves nothing due, and opens a
  // new interval that ends at 20 s.
  pacing.started(t0 + 10s);
  QVERIFY(!pacing.due());
  pacing.arrived(t0 + 25s);
  QCOMPARE(*pacing.due(), t0 + 25s);  // after a quiet interval: at once again
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(PushBodyLines)
#include "tst_push_body_lines.moc"
