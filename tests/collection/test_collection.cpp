// The attendance worker and the day summary, on terminals held in memory.
#include <QtTest>

#include "support/FakeTerminals.h"
#include "lib/helpers/Helpers.h"
#include "screens/DashboardScreen/PushData/Threds/PushDataThred.h"

using jsontext::Json;

namespace {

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
  PushData worker(pinged, user_data, ZkLib(0, terminals.connector()));
  worker.start();
  worker.wait();
  if (read) *read = worker.terminals_read;
  return worker.data;
}

std::vector<PunchRecord> punches(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<PunchRecord> out;
  for (const auto& [user, when] : list) out.push_back({user, when});
  return out;
}

QString summary_text(const std::vector<DaySummary>& summaries) {
  QStringList rows;
  for (const auto& s : summaries) {
    rows << QString::fromStdString(s.user_id + "|" + s.date + "|" + s.first_in + "|" + s.last_out.value_or("null"));
  }
  return rows.join(";");
}

}  // namespace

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
  void terminalDroppingMidLog_givesNoPayload();
  void noTerminalConnected_givesEmptyList();
  void emptyIns_isEmptyObjectText();
  void nothingPinged_givesNoPayload();
  void commKey_comesFromTheSnapshot();
  void summaryText_equalsThePrettyFormOfTheList();
};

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

  int read = -1;
  const auto payload = run_worker({"192.168.0.1", "192.168.1.1"}, snapshot("2024-03-05 08:00:00", "no", ins),
                                  terminals, &read);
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
  QCOMPARE(att.size(), std::size_t(425));
  QCOMPARE(payload->att, att);
  QCOMPARE(payload->ins, std::string("{\n    \"service_name\": \"Caf\\u00e9 Nord\"\n}"));
  QCOMPARE(payload->reset, std::string("no"));
  QCOMPARE(jsontext::compact(payload->to_json()).substr(0, 9), std::string("{\"att\": \""));
}

void CollectionTest::summary_data() {
  QTest::addColumn<std::vector<PunchRecord>>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("one punch") << punches({{"1", "2024-03-05 08:00:00"}}) << "1|2024-03-05|2024-03-05 08:00:00|null";
  QTest::newRow("two punches") << punches({{"1", "2024-03-05 17:00:00"}, {"1", "2024-03-05 08:00:00"}})
                               << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 17:00:00";
  QTest::newRow("five punches, the middle ones dropped")
      << punches({{"1", "2024-03-05 12:00:00"}, {"1", "2024-03-05 08:00:00"}, {"1", "2024-03-05 18:00:00"},
                  {"1", "2024-03-05 09:00:00"}, {"1", "2024-03-05 13:00:00"}})
      << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 18:00:00";
  QTest::newRow("one punch read twice") << punches({{"1", "2024-03-05 08:00:00"}, {"1", "2024-03-05 08:00:00"}})
                                        << "1|2024-03-05|2024-03-05 08:00:00|null";
  QTest::newRow("dates in first-punch order, not calendar order")
      << punches({{"1", "2024-03-06 08:00:00"}, {"1", "2024-03-05 08:00:00"}})
      << "1|2024-03-06|2024-03-06 08:00:00|null;1|2024-03-05|2024-03-05 08:00:00|null";
  QTest::newRow("7 and 07 are different users")
      << punches({{"7", "2024-03-05 08:00:00"}, {"07", "2024-03-05 09:00:00"}})
      << "7|2024-03-05|2024-03-05 08:00:00|null;07|2024-03-05|2024-03-05 09:00:00|null";
  QTest::newRow("users in first-punch order")
      << punches({{"9", "2024-03-05 10:00:00"}, {"2", "2024-03-05 08:00:00"}, {"9", "2024-03-05 07:00:00"}})
      << "9|2024-03-05|2024-03-05 07:00:00|2024-03-05 10:00:00;2|2024-03-05|2024-03-05 08:00:00|null";
  QTest::newRow("a day revisited after another") << punches(
      {{"1", "2024-03-05 08:00:00"}, {"1", "2024-03-06 08:00:00"}, {"1", "2024-03-05 17:00:00"}})
      << "1|2024-03-05|2024-03-05 08:00:00|2024-03-05 17:00:00;1|2024-03-06|2024-03-06 08:00:00|null";
  QTest::newRow("nothing") << std::vector<PunchRecord>{} << "";
}

void CollectionTest::summary() {
  QFETCH(std::vector<PunchRecord>, input);
  QFETCH(QString, expected);
  QCOMPARE(summary_text(calculate_first_in_out_times(input)), expected);
}

void CollectionTest::watermarkFilter_data() {
  QTest::addColumn<QString>("reset");
  QTest::addColumn<QString>("lastDate");
  QTest::addColumn<int>("kept");
  // Punches at 07:59:59, 08:00:00 and 08:00:01.
  QTest::newRow("yes keeps every punch") << "yes" << "2030-01-01 00:00:00" << 3;
  QTest::newRow("Yes is not yes") << "Yes" << "2024-03-05 08:00:00" << 1;
  QTest::newRow("YES is not yes") << "YES" << "2024-03-05 08:00:00" << 1;
  QTest::newRow("the watermark second is dropped") << "no" << "2024-03-05 08:00:00" << 1;
  QTest::newRow("a second earlier") << "no" << "2024-03-05 07:59:59" << 2;
  QTest::newRow("default watermark") << "no" << "1990-01-01 01:01:01" << 3;
}

void CollectionTest::watermarkFilter() {
  QFETCH(QString, reset);
  QFETCH(QString, lastDate);
  QFETCH(int, kept);
  const auto input =
      punches({{"1", "2024-03-05 07:59:59"}, {"1", "2024-03-05 08:00:00"}, {"1", "2024-03-05 08:00:01"}});
  const auto out = filter_by_watermark(input, lastDate.toStdString(), reset.toStdString());
  QCOMPARE(int(out.size()), kept);
  if (kept == 1) QCOMPARE(out[0].timestamp, std::string("2024-03-05 08:00:01"));
}

void CollectionTest::malformedWatermark_withoutReset_givesNoPayload() {
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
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
  QVERIFY(payload->att.size() > 2);
}

void CollectionTest::terminalDroppingMidLog_givesNoPayload() {
  FakeTerminals terminals;
  terminals.punch("t1", "1", "2024-03-05 08:00:00");
  terminals.punch("t2", "2", "2024-03-05 08:00:00");
  terminals.at("t2").fails = FakeTerminal::Fails::attendance;
  QVERIFY(!run_worker({"t1", "t2"}, snapshot(kDefaultWatermark, "no"), terminals).has_value());
}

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

void CollectionTest::nothingPinged_givesNoPayload() {
  FakeTerminals terminals;
  QVERIFY(!run_worker({}, snapshot(kDefaultWatermark, "no"), terminals).has_value());
}

void CollectionTest::commKey_comesFromTheSnapshot() {
  Json record = snapshot(kDefaultWatermark, "no");
  QCOMPARE(comm_key_from(record), 0);
  record["config"]["comm_key"] = 1234;
  QCOMPARE(comm_key_from(record), 1234);
  record["config"]["comm_key"] = "1234";
  QCOMPARE(comm_key_from(record), 0);
}

void CollectionTest::summaryText_equalsThePrettyFormOfTheList() {
  QCOMPARE(day_summaries_text({}), std::string("[]"));
  std::vector<DaySummary> summaries;
  const char* ids[] = {"7", "07", "J\xc3\xb6rg", "a\"b\\c", "\xf0\x9f\x98\x80", "tab\there"};
  for (int i = 0; i < 60; ++i) {
    DaySummary s{ids[i % 6], "2024-03-05", "2024-03-05 08:00:00", std::nullopt};
    if (i % 3) s.last_out = "2024-03-05 17:00:0" + std::to_string(i % 10);
    summaries.push_back(s);
  }
  QCOMPARE(day_summaries_text(summaries), jsontext::pretty(day_summaries_json(summaries)));
}

QTEST_GUILESS_MAIN(CollectionTest)
#include "test_collection.moc"
