// The attendance worker and the day summary, on terminals held in memory.
#include <QtTest>

#include "lib/helpers/Helpers.h"
#include "screens/DashboardScreen/PushData/Threds/LogSelection.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"
#include "screens/DashboardScreen/PushData/Threds/TerminalHarvest.h"
#include "support/FakeTerminals.h"

using jsontext::Json;

namespace {

// Builds the user record a collection run reads. The config holds no marks and no comm_key, so a
// test that needs them adds them to the returned object. The default ins is an empty object rather
// than null.
Json snapshot(const std::string& last_date, const std::string& reset, Json ins = Json::object()) {
  Json record = Json::object();
  record["user"] = Json::object({{"name", "Operator"}});
  record["ins"] = std::move(ins);
  record["config"] = Json::object();
  record["config"]["base_url"] = "https://attendance.example.com/";
  record["config"]["ips"] = "";
  record["config"]["last_date"] = last_date;
  record["config"]["reset"] = reset;
  return record;
}

// Runs the worker on its own thread, as the push cycle does.
std::optional<PushPayload> run_worker(const std::vector<std::string>& pinged, const Json& user_data,
                                      FakeTerminals& terminals, int* read = nullptr) {
  // The results are members of the worker and are filled on its thread, so they are read only
  // after wait() has returned. Reading them between start() and wait() would race with the run.
  PushData worker(pinged, user_data, ZkLib(0, terminals.connector()));
  worker.start();
  worker.wait();
  if (read) *read = worker.terminals_read;
  return worker.data;
}

using PunchList = std::vector<std::pair<std::string, std::string>>;  // user id, time text

// One terminal's punches, or several terminals' when `split` cuts the list into batches there.
std::vector<PunchBatch> batches(const PunchList& list, std::size_t split = 0) {
  // Starts with one batch, so an empty list gives one empty batch rather than no batches at all.
  std::vector<PunchBatch> out(1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // A split of 0 never cuts. Otherwise a new batch is opened just before punch number split:
    // with four punches and a split of 2, punches 0 and 1 go to the first batch, 2 and 3 to the
    // second.
    if (split && i == split) out.emplace_back();
    // The parsed time is dereferenced without a test, so each time text in a row has to be one
    // that read_punch_time accepts.
    out.back().add(list[i].first, *read_punch_time(list[i].second));
  }
  return out;
}

// Flattens the summaries to user|date|first_in|last_out rows joined by semicolons, in the order of
// the days vector, so that one string comparison checks both content and order. No summaries give
// an empty string.
QString summary_text(const DaySummaries& summaries) {
  QStringList rows;
  for (const auto& day : summaries.days) {
    std::string date;
    append_punch_date(date, day.first_in);
    // A day does not carry the user id itself; the summaries object resolves it from its own id
    // list.
    rows << QString::fromStdString(summaries.user_id(day) + "|" + date + "|" + punch_time_text(day.first_in) + "|" +
                                   (day.has_last_out() ? punch_time_text(day.last_out) : "null"));
  }
  return rows.join(";");
}

}  // namespace

// Qt Test finds the tests through the private slots and runs a slot once for each row of the slot
// with the same name plus _data. Each test builds its own fake terminals, so no punches or
// failures carry over from one test or row to the next.
class CollectionTest : public QObject {
  Q_OBJECT

 private slots:
  void eightPunchesOnTwoTerminals_givePayloadTextExactly();
  void summary_data();
  void summary();
  void watermarkFilter_data();
  void watermarkFilter();
  void malformedWatermark_withoutReset_givesNoPayload();
  void malformedWatermark_withReset_isNotRead();
  void watermarkDay_data();
  void watermarkDay();
  void failingTerminal_isLeftOut_theOthersGo_data();
  void failingTerminal_isLeftOut_theOthersGo();
  void onlyTerminal_failingMidLog_givesNoPayload();
  void noTerminalConnected_givesEmptyList();
  void emptyIns_isEmptyObjectText();
  void nothingPinged_givesNoPayload();
  void commKey_comesFromTheSnapshot();
  void concurrentReads_giveTheSequentialBody();
  void unchangedCount_leavesTheLogUnread_data();
  void unchangedCount_leavesTheLogUnread();
  void markedRecord_isFoundWhereTheLogMovedIt_data();
  void markedRecord_isFoundWhereTheLogMovedIt();
  void summaryText_equalsThePrettyFormOfTheList();
};

// With the watermark at 2024-03-05 08:00:00, user 12's punch in that very second and user 7's
// punch of 4 March fall away. User 7 keeps three punches on 5 March, of which the middle one is
// dropped, and one on 6 March. User 12's 09:03:40 is on both terminals and counts once, so
// last_out is null. User 7's two days stand together although user 12's punch was read between
// them.
void CollectionTest::eightPunchesOnTwoTerminals_givePayloadTextExactly() {
  FakeTerminals terminals;
  terminals.punch("192.168.0.1", "7", "2024-03-05 08:59:12");
  terminals.punch("192.168.0.1", "12", "2024-03-05 08:00:00");
  terminals.punch("192.168.0.1", "12", "2024-03-05 09:03:40");
  terminals.punch("192.168.0.1", "7", "2024-03-05 12:10:00");
  terminals.punch("192.168.0.1", "7", "2024-03-05 17:31:05");
  terminals.punch("192.168.1.1", "12", "2024-03-05 09:03:40");
  terminals.punch("192.168.1.1", "7", "2024-03-06 08:55:00");
  terminals.punch("192.168.1.1", "7", "2024-03-04 18:00:00");
  Json ins = Json::object({{"service_name", "Caf\xc3\xa9 Nord"}});

  // Starts at a value no run can report, so the 2 checked below must have come from the worker.
  int read = -1;
  const auto payload = run_worker({"192.168.0.1", "192.168.1.1"}, snapshot("2024-03-05 08:00:00", "no", ins), terminals,
                                  &read);
  QVERIFY(payload.has_value());
  QCOMPARE(read, 2);
  const std::string att =
      "[\n"
      "    {\n"
      "        \"user_id\": \"7\",\n"
      "        \"date\": \"2024-03-05\",\n"
      "        \"first_in\": \"2024-03-05 08:59:12\",\n"
      "        \"last_out\": \"2024-03-05 17:31:05\"\n"
      "    },\n"
      "    {\n"
      "        \"user_id\": \"7\",\n"
      "        \"date\": \"2024-03-06\",\n"
      "        \"first_in\": \"2024-03-06 08:55:00\",\n"
      "        \"last_out\": null\n"
      "    },\n"
      "    {\n"
      "        \"user_id\": \"12\",\n"
      "        \"date\": \"2024-03-05\",\n"
      "        \"first_in\": \"2024-03-05 09:03:40\",\n"
      "        \"last_out\": null\n"
      "    }\n"
      "]";
  // Checks the expected literal itself, so that a slip in editing it shows up here and not as a
  // difference in the payload.
  QCOMPARE(att.size(), std::size_t(425));
  QCOMPARE(payload->att, att);
  QCOMPARE(payload->ins, std::string("{\n    \"service_name\": \"Caf\\u00e9 Nord\"\n}"));
  QCOMPARE(payload->reset, std::string("no"));
  // The nine characters end with an opening quote: att is the first key of the body, and its value
  // is the list as a JSON string, not as a nested array.
  QCOMPARE(jsontext::compact(payload->to_json()).substr(0, 9), std::string("{\"att\": \""));
}

void CollectionTest::summary_data() {
  QTest::addColumn<PunchList>("input");
  QTest::addColumn<int>("split");  // where a second terminal's punches start; 0: one terminal
  QTest::addColumn<QString>("expected");
  // A single punch is an arrival without a departure: last_out is null, not a copy of first_in.
  QTest::newRow("one punch") << PunchList{{"1", "2024-03-05 08:00:00"}} << 0 << "1|2024-03-05|2024-03-05 08:00:00|null";
  // The later punch comes first in the input, so first_in has to be the smallest time and not the
  // first one read.
  QTest::newRow("two punches") << PunchList{{"1", "2024-03-05 17:00:00"}, {"1", "2024-03-05 08:00:00"}} << 0
                               << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 17:00:00";
  QTest::newRow("five punches, the middle ones dropped") << PunchList{{"1", "2024-03-05 12:00:00"},
                                                                      {"1", "2024-03-05 08:00:00"},
                                                                      {"1", "2024-03-05 18:00:00"},
                                                                      {"1", "2024-03-05 09:00:00"},
                                                                      {"1", "2024-03-05 13:00:00"}}
                                                         << 0 << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 18:00:00";
  // The same second read twice must not become a departure at the moment of arrival.
  QTest::newRow("one punch read twice") << PunchList{{"1", "2024-03-05 08:00:00"}, {"1", "2024-03-05 08:00:00"}} << 0
                                        << "1|2024-03-05|2024-03-05 08:00:00|null";
  // Neither days nor users are sorted; they keep the order in which their first punch was read.
  QTest::newRow("dates in first-punch order, not calendar order")
      << PunchList{{"1", "2024-03-06 08:00:00"}, {"1", "2024-03-05 08:00:00"}} << 0
      << "1|2024-03-06|2024-03-06 08:00:00|null;1|2024-03-05|2024-03-05 08:00:00|null";
  // User ids are compared as text. Comparing them as numbers would merge the two users into one
  // day from 08:00 to 09:00.
  QTest::newRow("7 and 07 are different users")
      << PunchList{{"7", "2024-03-05 08:00:00"}, {"07", "2024-03-05 09:00:00"}} << 0
      << "7|2024-03-05|2024-03-05 08:00:00|null;07|2024-03-05|2024-03-05 09:00:00|null";
  // User 9 stays in front because its 10:00 punch was read first. The later 07:00 punch lowers
  // first_in and turns 10:00 into last_out, but moves nothing in the order.
  QTest::newRow("users in first-punch order")
      << PunchList{{"9", "2024-03-05 10:00:00"}, {"2", "2024-03-05 08:00:00"}, {"9", "2024-03-05 07:00:00"}} << 0
      << "9|2024-03-05|2024-03-05 07:00:00|2024-03-05 10:00:00;2|2024-03-05|2024-03-05 08:00:00|null";
  QTest::newRow("a day revisited after another")
      << PunchList{{"1", "2024-03-05 08:00:00"}, {"1", "2024-03-06 08:00:00"}, {"1", "2024-03-05 17:00:00"}} << 0
      << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 17:00:00;1|2024-03-06|2024-03-06 08:00:00|null";
  // The first batch holds user 4 at 08:00 and user 1 at 09:00, the second user 1 at 07:00 and user
  // 4 at 18:00. Merging must both lower a first_in and raise a last_out found in an earlier batch.
  QTest::newRow("a user's day on two terminals is one day")
      << PunchList{{"4", "2024-03-05 08:00:00"},
                   {"1", "2024-03-05 09:00:00"},
                   {"1", "2024-03-05 07:00:00"},
                   {"4", "2024-03-05 18:00:00"}}
      << 2
      << "4|2024-03-05|2024-03-05 08:00:00|2024-03-05 18:00:00;1|2024-03-05|2024-03-05 07:00:00|2024-03-05 09:00:00";
  // Punch times are not checked against the calendar, unlike a watermark, where 30 February is
  // refused.
  QTest::newRow("a date a terminal cannot have is kept as it came")
      << PunchList{{"1", "2024-02-30 08:00:00"}, {"1", "2063-01-01 00:00:00"}} << 0
      << "1|2024-02-30|2024-02-30 08:00:00|null;1|2063-01-01|2063-01-01 00:00:00|null";
  QTest::newRow("nothing") << PunchList{} << 0 << "";
}

void CollectionTest::summary() {
  QFETCH(PunchList, input);
  QFETCH(int, split);
  QFETCH(QString, expected);
  QCOMPARE(summary_text(calculate_first_in_out_times(batches(input, static_cast<std::size_t>(split)))), expected);
}

// The kept column counts the surviving punches out of three. The first row pairs reset "yes" with
// a watermark years after the punches, so all three survive only if the watermark is not applied.
void CollectionTest::watermarkFilter_data() {
  QTest::addColumn<QString>("reset");
  QTest::addColumn<QString>("lastDate");
  QTest::addColumn<int>("kept");
  // Punches at 07:59:59, 08:00:00 and 08:00:01.
  QTest::newRow("yes keeps every punch") << "yes"
                                         << "2030-01-01 00:00:00" << 3;
  // Only the exact lower-case word resets. With any other spelling the watermark applies, and just
  // the 08:00:01 punch is later than 08:00:00.
  QTest::newRow("Yes is not yes") << "Yes"
                                  << "2024-03-05 08:00:00" << 1;
  QTest::newRow("YES is not yes") << "YES"
                                  << "2024-03-05 08:00:00" << 1;
  // A punch must be strictly later than the watermark. One in the same second counts as delivered
  // already, otherwise it would go out again with the next run.
  QTest::newRow("the watermark second is dropped") << "no"
                                                   << "2024-03-05 08:00:00" << 1;
  // Moving the watermark back one second lets 08:00:00 through, while 07:59:59 is now the equal
  // one and is dropped.
  QTest::newRow("a second earlier") << "no"
                                    << "2024-03-05 07:59:59" << 2;
  QTest::newRow("default watermark") << "no"
                                     << "1990-01-01 01:01:01" << 3;
}

void CollectionTest::watermarkFilter() {
  QFETCH(QString, reset);
  QFETCH(QString, lastDate);
  QFETCH(int, kept);
  // One user per punch, so that every punch kept is a day summary of its own.
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 07:59:59");
  terminals.punch("t1", "2", "2024-03-05 08:00:00");
  terminals.punch("t1", "3", "2024-03-05 08:00:01");
  const auto payload = run_worker({"t1"}, snapshot(lastDate.toStdString(), reset.toStdString()), terminals);
  QVERIFY(payload.has_value());
  const Json att = jsontext::parse(payload->att);
  QCOMPARE(int(att.size()), kept);
  // A count of one would also be right if the wrong punch had survived, so the survivor's time is
  // checked too.
  if (kept == 1) QCOMPARE(att[0]["first_in"], Json("2024-03-05 08:00:01"));
}

void CollectionTest::malformedWatermark_withoutReset_givesNoPayload() {
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  // Covers text that is no time, fields without leading zeros, a thirteenth month and a T between
  // date and time. Without a reset, a watermark that cannot be parsed stops the run, even though
  // the terminal has a punch to give.
  for (const char* bad : {"", "yesterday", "2024-3-5 8:00:00", "2024-13-01 00:00:00", "2024-03-05T08:00:00"}) {
    QVERIFY2(!run_worker({"t1"}, snapshot(bad, "no"), terminals).has_value(), bad);
  }
}

void CollectionTest::malformedWatermark_withReset_isNotRead() {
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  const auto payload = run_worker({"t1"}, snapshot("garbage", "yes"), terminals);
  QVERIFY(payload.has_value());
  QCOMPARE(payload->reset, std::string("yes"));
  // An empty list is the two characters "[]", so anything longer shows that the punch got in.
  QVERIFY(payload->att.size() > 2);
}

// Follows the Gregorian leap rule: 2024 divides by 4 and has a 29 February, 1900 divides by 100
// but not by 400 and has none, 2000 divides by 400 and has one.
void CollectionTest::watermarkDay_data() {
  QTest::addColumn<QString>("lastDate");
  QTest::addColumn<bool>("isATime");
  QTest::newRow("29 February of a leap year") << "2024-02-29 10:00:00" << true;
  QTest::newRow("29 February of a year after a leap year") << "2023-02-29 10:00:00" << false;
  QTest::newRow("29 February of a century") << "1900-02-29 10:00:00" << false;
  QTest::newRow("29 February of a fourth century") << "2000-02-29 10:00:00" << true;
  QTest::newRow("30 February") << "2024-02-30 10:00:00" << false;
  QTest::newRow("31 April") << "2024-04-31 10:00:00" << false;
  QTest::newRow("28 February") << "2023-02-28 10:00:00" << true;
}

// A watermark names a day that exists, or the run gives nothing rather than guess.
void CollectionTest::watermarkDay() {
  QFETCH(QString, lastDate);
  QFETCH(bool, isATime);
  // The parser is checked alone first, then the whole run, so a failure tells whether the parsing
  // or the worker's use of it is wrong.
  QCOMPARE(parse_timestamp(lastDate.toStdString()).has_value(), isATime);
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  QCOMPARE(run_worker({"t1"}, snapshot(lastDate.toStdString(), "no"), terminals).has_value(), isATime);
}

// A terminal that fails is left out with its reason; the punches of the others go.
void CollectionTest::failingTerminal_isLeftOut_theOthersGo_data() {
  QTest::addColumn<QString>("failure");
  QTest::addColumn<QString>("reason");
  QTest::newRow("refuses the connection") << "refuse"
                                          << "connection refused";
  // The fake holds only one punch for this terminal, so the 2 of 5 is not a count of its log; the
  // row checks that the failure's text reaches the reason unchanged.
  QTest::newRow("stops in the middle of its log") << "attendance"
                                                  << "stopped after 2 of 5 records: no data for 5 s";
  // An error that is not the client's own kind must also cost only the one terminal and leave its
  // text as the reason.
  QTest::newRow("client fails otherwise") << "attendance_not_zk"
                                          << "std::bad_alloc";
}

void CollectionTest::failingTerminal_isLeftOut_theOthersGo() {
  QFETCH(QString, failure);
  QFETCH(QString, reason);
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  terminals.punch("t2", "2", "2024-03-05 08:00:00");
  terminals.punch("t3", "3", "2024-03-05 08:00:00");
  if (failure == "refuse") terminals.at("t2").refuses = true;
  if (failure == "attendance") terminals.at("t2").fails = FakeTerminal::Fails::attendance;
  if (failure == "attendance_not_zk") terminals.at("t2").fails = FakeTerminal::Fails::attendance_not_zk;

  // Calls the collection directly, without the worker's thread. The failing terminal stands
  // between two good ones, so the run has to carry on after the failure.
  const Collection collection = collect_attendance({"t1", "t2", "t3"}, snapshot(kDefaultWatermark, "no"),
                                                   ZkLib(0, terminals.connector()));
  QVERIFY(collection.payload.has_value());
  const std::string& att = collection.payload->att;
  QVERIFY(att.find("\"user_id\": \"1\"") != std::string::npos);
  QVERIFY(att.find("\"user_id\": \"3\"") != std::string::npos);
  QVERIFY(att.find("\"user_id\": \"2\"") == std::string::npos);
  QCOMPARE(collection.terminals_read, 2);
  QCOMPARE(collection.unread, (std::vector<UnreadTerminal>{{"t2", reason.toStdString()}}));
  // A terminal that was not read gets no mark. With one, the next run could take its punches for
  // delivered and leave them out.
  QCOMPARE(collection.marks.count("t2"), std::size_t(0));
  QCOMPARE(collection.marks.count("t1"), std::size_t(1));
}

// With nothing read and a terminal that failed while being read, the run failed: no body.
void CollectionTest::onlyTerminal_failingMidLog_givesNoPayload() {
  FakeTerminals terminals;
  terminals.punch("t2", "2", "2024-03-05 08:00:00");
  terminals.at("t2").fails = FakeTerminal::Fails::attendance;
  // The second terminal only refuses the connection. By itself that would still give a payload
  // with an empty list; it is the failure in the middle of the log that withholds the body here.
  terminals.at("t3").refuses = true;
  const Collection collection = collect_attendance({"t2", "t3"}, snapshot(kDefaultWatermark, "no"),
                                                   ZkLib(0, terminals.connector()));
  QVERIFY(!collection.payload.has_value());
  QCOMPARE(collection.unread.size(), std::size_t(2));
}

// Failing to connect is not a failed run: the payload exists and its list is empty. The second
// address is pinged although no punches or settings were given for it.
void CollectionTest::noTerminalConnected_givesEmptyList() {
  FakeTerminals terminals;
  terminals.at("t1").refuses = true;
  int read = -1;
  const auto payload = run_worker({"t1", "t2"}, snapshot(kDefaultWatermark, "no"), terminals, &read);
  QVERIFY(payload.has_value());
  QCOMPARE(payload->att, std::string("[]"));
  QCOMPARE(read, 0);
}

void CollectionTest::emptyIns_isEmptyObjectText() {
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  const auto payload = run_worker({"t1"}, snapshot(kDefaultWatermark, "no"), terminals);
  QVERIFY(payload.has_value());
  QCOMPARE(payload->ins, std::string("{}"));
}

// An empty list of addresses gives no payload, unlike addresses that answered the ping but could
// not be connected to.
void CollectionTest::nothingPinged_givesNoPayload() {
  FakeTerminals terminals;
  QVERIFY(!run_worker({}, snapshot(kDefaultWatermark, "no"), terminals).has_value());
}

// A missing key reads as 0. The value must be a JSON number: the same digits as a string are not
// converted and also give 0.
void CollectionTest::commKey_comesFromTheSnapshot() {
  Json record = snapshot(kDefaultWatermark, "no");
  QCOMPARE(comm_key_from(record), 0);
  record["config"]["comm_key"] = 1234;
  QCOMPARE(comm_key_from(record), 1234);
  record["config"]["comm_key"] = "1234";
  QCOMPARE(comm_key_from(record), 0);
}

// The list has a writer that makes its text directly. The general JSON printer serves as the
// reference, and both must agree byte for byte.
void CollectionTest::summaryText_equalsThePrettyFormOfTheList() {
  QCOMPARE(day_summaries_text({}), std::string("[]"));
  DaySummaries summaries;
  summaries.user_ids = {"7", "07", "J\xc3\xb6rg", "a\"b\\c", "\xf0\x9f\x98\x80", "tab\there"};
  const PunchTime morning = *read_punch_time("2024-03-05 08:00:00");
  for (std::uint32_t i = 0; i < 60; ++i) {
    // The index runs through the six ids above, ten summaries each.
    DaySummary s{i % 6, morning, morning};
    // Every third summary keeps last_out equal to first_in, so 20 of the 60 have equal times and
    // 40 differ. The single digit i % 10 completes the seconds to 00 through 09.
    if (i % 3) s.last_out = *read_punch_time("2024-03-05 17:00:0" + std::to_string(i % 10));
    summaries.days.push_back(s);
  }
  // Years a terminal cannot encode, and one that is not four digits wide.
  summaries.days.push_back(DaySummary{0, *read_punch_time("2133-12-31 23:59:59"), morning});
  summaries.days.push_back(DaySummary{1, punch_time(zk::Timestamp{12024, 1, 2, 3, 4, 5}), morning});
  QCOMPARE(day_summaries_text(summaries), jsontext::pretty(day_summaries_json(summaries)));
}

// Ten terminals with the same users on the same days, read side by side and one after another.
void CollectionTest::concurrentReads_giveTheSequentialBody() {
  FakeTerminals terminals;
  std::vector<std::string> pinged;
  for (int t = 0; t < 10; ++t) {
    // Appended, not "t" + a temporary: GCC 12 at -O3 warns of an overlap there that cannot happen.
    const std::string address = std::string("t").append(std::to_string(t));
    pinged.push_back(address);
    for (int i = 0; i < 200; ++i) {
      // 7 and 23 share no factor, so 200 punches bring all 23 users to every terminal. Because the
      // terminals overlap in users and days, the body depends on the order in which their punches
      // are merged.
      const int user = (i * 7 + t * 3) % 23;
      char when[32];
      // The ranges keep every text a valid time: days 1 to 5, hours 6 to 17, minutes and seconds
      // below 60. For t = 0 and i = 1 this gives user 7 at 2024-03-02 11:11:13.
      std::snprintf(when, sizeof when, "2024-03-%02d %02d:%02d:%02d", 1 + (i + t) % 5, 6 + (i * 5 + t) % 12,
                    (i * 11 + t) % 60, (i * 13) % 60);
      terminals.punch(address, std::to_string(user), when);
    }
  }
  const Json record = snapshot(kDefaultWatermark, "no");
  const ZkLib zkLib(0, terminals.connector());

  // Eight at once: the other two wait for a free place.
  terminals.hold_reads_until(8);
  const Collection side_by_side = collect_attendance(pinged, record, zkLib);
  // Exactly eight: fewer would mean the reads did not overlap, more that the limit was passed.
  QCOMPARE(terminals.most_reads_at_once(), std::size_t(8));
  // The hold has to be lifted before the next collection, which reads one terminal at a time and
  // would never bring eight reads together.
  terminals.hold_reads_until(0);
  const Collection in_turn = collect_attendance(pinged, record, zkLib, 1);

  QVERIFY(side_by_side.payload && in_turn.payload);
  // Two empty lists would be equal as well, so the body must first be shown to hold something.
  QVERIFY(in_turn.payload->att.size() > 1000);
  // Punches are merged in the order of the address list and not in the order in which the reads
  // finish; otherwise users and days could change places between runs.
  QCOMPARE(side_by_side.payload->att, in_turn.payload->att);
  QCOMPARE(jsontext::compact(side_by_side.payload->to_json()), jsontext::compact(in_turn.payload->to_json()));
  QCOMPARE(side_by_side.terminals_read, 10);
}

// A second collection after a first one whose marks were stored: whether the log is transferred.
void CollectionTest::unchangedCount_leavesTheLogUnread_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("logRead");
  QTest::newRow("serial and count as marked") << "" << false;
  QTest::newRow("a punch added") << "punch" << true;
  // A count of zero says nothing about whether the log changed, so it cannot justify leaving the
  // log unread.
  QTest::newRow("firmware reports no count") << "zero counts" << true;
  QTest::newRow("another terminal with as many records") << "serial" << true;
  QTest::newRow("reset asked") << "reset" << true;
  // A mark may also be a bare time text, which has no serial or count to compare, so the log is
  // transferred.
  QTest::newRow("mark of the earlier form") << "time mark" << true;
  QTest::newRow("left unread for as many cycles as allowed") << "skipped" << true;
  // A log that drops its oldest record for each new one keeps the same count while its content
  // changes, so an equal count no longer means unchanged.
  QTest::newRow("log seen dropping its oldest") << "drops oldest" << true;
  QTest::newRow("serial unreadable, as when it was marked") << "no serial" << false;
}

void CollectionTest::unchangedCount_leavesTheLogUnread() {
  QFETCH(QString, change);
  QFETCH(bool, logRead);
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  terminals.punch("t1", "2", "2024-03-05 08:05:00");
  // Set before the first collection, so that the mark too is made without a serial; the second
  // collection then finds the same state as the first.
  if (change == "no serial") terminals.at("t1").fails = FakeTerminal::Fails::serial;
  const ZkLib zkLib(0, terminals.connector());
  Json record = snapshot(kDefaultWatermark, "no");
  const Collection first = collect_attendance({"t1"}, record, zkLib);
  QCOMPARE(first.logs_read, 1);
  // A copy, because some rows alter the mark before it is stored in the record for the second
  // collection.
  LogMark mark = first.marks.at("t1");
  QCOMPARE(mark.count, std::size_t(2));

  if (change == "punch") terminals.punch("t1", "3", "2024-03-05 09:00:00");
  if (change == "zero counts") terminals.at("t1").zero_counts = true;
  if (change == "serial") terminals.at("t1").serial = "FAKE0002";
  if (change == "reset") record["config"]["reset"] = "yes";
  if (change == "skipped") mark.skipped_reads = kMaxSkippedReads;
  if (change == "drops oldest") mark.drops_oldest = true;
  record["config"]["marks"] = Json::object({{"t1", log_mark_json(mark)}});
  // Comes after the regular mark has been stored and replaces it; the other way round, the object
  // would overwrite the time text.
  if (change == "time mark") record["config"]["marks"]["t1"] = "2024-03-05 08:05:00";

  const Collection second = collect_attendance({"t1"}, record, zkLib);
  QCOMPARE(second.terminals_read, 1);
  // The fake's tally runs over both collections. The first accounts for one transfer, so 2 means
  // the log was read again and 1 that it was left alone.
  QCOMPARE(terminals.count("attendance t1"), std::size_t(logRead ? 2 : 1));
  // terminals_read is 1 in every row, since a terminal whose log was left unread still counts as
  // read. Only logs_read tells the two cases apart.
  QCOMPARE(second.logs_read, logRead ? 1 : 0);
  if (!logRead) {
    QCOMPARE(second.payload->att, std::string("[]"));
    // The skip is counted in the new mark, so repeated cycles reach the limit that forces a full
    // read; a read sets the count back to 0.
    QCOMPARE(second.marks.at("t1").skipped_reads, mark.skipped_reads + 1);
    QCOMPARE(second.marks.at("t1").count, mark.count);
  } else {
    QCOMPARE(second.marks.at("t1").skipped_reads, 0);
  }
}

// Where the records after a mark start, in logs that moved under it.
void CollectionTest::markedRecord_isFoundWhereTheLogMovedIt_data() {
  // The from column is the index of the first record to send, so a value equal to the log's size
  // means nothing is new.
  QTest::addColumn<PunchList>("log");
  QTest::addColumn<int>("from");
  QTest::addColumn<bool>("shifted");
  // The mark: serial FAKE0001, 3 records delivered, the last one user 3 at 08:03.
  const std::pair<std::string, std::string> a{"1", "2024-03-05 08:01:00"}, b{"2", "2024-03-05 08:02:00"},
      c{"3", "2024-03-05 08:03:00"}, d{"4", "2024-03-05 08:04:00"}, e{"5", "2024-03-05 08:05:00"};
  QTest::newRow("unchanged") << PunchList{a, b, c} << 3 << false;
  QTest::newRow("grown") << PunchList{a, b, c, d, e} << 3 << false;
  // The count is still 3, but the marked record moved from index 2 to index 1. Sending starts at
  // index 2, with user 4 only.
  QTest::newRow("oldest dropped") << PunchList{b, c, d} << 2 << true;
  QTest::newRow("two oldest dropped, shorter") << PunchList{c, d} << 1 << true;
  QTest::newRow("the marked record dropped too") << PunchList{d, e} << 0 << false;
  // As many records as the mark counted, yet the marked one is gone, so the whole log is new. User
  // 1's 08:01 goes as well, although it is earlier than the mark's time.
  QTest::newRow("cleared and refilled") << PunchList{d, e, a} << 0 << false;
  // The marked record is looked for at its old place first, index 2, so only user 4 is new.
  // Stopping at the first match, index 1, would send the second copy again.
  QTest::newRow("same user, same time, twice") << PunchList{a, c, c, d} << 3 << false;
  QTest::newRow("empty") << PunchList{} << 0 << false;
}

void CollectionTest::markedRecord_isFoundWhereTheLogMovedIt() {
  QFETCH(PunchList, log);
  QFETCH(int, from);
  QFETCH(bool, shifted);
  FakeTerminals terminals;
  for (const auto& [user, when] : log) terminals.punch("t1", user, when);
  const StoredMark mark = LogMark{"FAKE0001", 3, "3", "2024-03-05 08:03:00"};
  const LogSelection selection = select_new_records(terminals.at("t1").log, "FAKE0001", &mark, CommonWatermark{});
  QCOMPARE(int(selection.from), from);
  QCOMPARE(selection.shifted, shifted);
  // In none of the rows does the selection fall back to a time limit; the position alone decides
  // what is sent.
  QVERIFY(!selection.later_than);
}

// Provides a main() with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(CollectionTest)
#include "test_collection.moc"
