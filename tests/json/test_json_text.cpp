// The text forms written by the client, against cases where nlohmann's own dump differs.
#include <QtTest>

#include <QThread>

#include <memory>

#include "platform/json/JsonText.h"

using jsontext::Json;

// The tables compare exact output, so a change of one space or digit in a writer shows up here.
// Each slot ending in _data fills the rows for the slot named without that ending.
class JsonTextTest : public QObject {
  Q_OBJECT

 private slots:
  void compactForm_data();
  void compactForm();
  void prettyForm_data();
  void prettyForm();
  void prettyForm_ofTheInstitutionAndThreeDaySummaries();
  void parse_keepsIntegersAndDoublesApart();
  void parse_rejectsWhatIsNotJson_data();
  void parse_rejectsWhatIsNotJson();
  void nesting_refusedPastTheLimit_data();
  void nesting_refusedPastTheLimit();
  void writers_atTheLimit_needLittleStack();
  void invalidUtf8_isReplacedNotDropped();
  void mappingLiteral_data();
  void mappingLiteral();
};

// Each input goes through parse() before it is written, so a row covers both directions. A space
// follows each comma and colon, while empty containers stay tight.
void JsonTextTest::compactForm_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("separators") << R"({"a":1,"b":[1,2,{}],"c":[]})"
                              << R"({"a": 1, "b": [1, 2, {}], "c": []})";
  QTest::newRow("member order kept") << R"({"z":1,"a":2,"m":3})"
                                     << R"({"z": 1, "a": 2, "m": 3})";
  QTest::newRow("slash unescaped") << R"(["https:\/\/x.example.com\/"])"
                                   << R"(["https://x.example.com/"])";
  // The two bytes c3 a9 are the one character U+00E9, so a single escape is expected and not one
  // for each byte.
  QTest::newRow("non-ascii as lowercase escape") << "[\"Caf\xc3\xa9 \xe2\x82\xac\"]"
                                                 << R"(["Caf\u00e9 \u20ac"])";
  // U+1F600 does not fit in four hex digits. Less 0x10000 it is 0xF600, whose upper ten bits give
  // d83d and lower ten bits de00.
  QTest::newRow("beyond the BMP as surrogates") << "[\"\xf0\x9f\x98\x80\"]"
                                                << R"(["\ud83d\ude00"])";
  QTest::newRow("control characters") << R"(["\u0001\u001f\b\f\n\r\t"])"
                                      << R"(["\u0001\u001f\b\f\n\r\t"])";
  // Delete is plain ASCII but is still escaped, so a test for bytes above 0x7f alone would miss
  // it.
  QTest::newRow("delete is escaped") << "[\"\x7f\"]"
                                     << R"(["\u007f"])";
  QTest::newRow("quote and backslash") << R"(["a\"b\\c"])"
                                       << R"(["a\"b\\c"])";
  // The last number is 2^64 - 1, the largest unsigned 64-bit value. Read as a signed integer or a
  // double it would come out changed.
  QTest::newRow("integers stay integers") << "[1, -7, 18446744073709551615]"
                                          << "[1, -7, 18446744073709551615]";
  QTest::newRow("doubles keep their point") << "[1.0, 100.0, 2.5, -0.5]"
                                            << "[1.0, 100.0, 2.5, -0.5]";
  // The switch to an exponent lies at 1e16 upwards and below 0.0001, so 1e15 is written out and
  // keeps its ".0". The exponent has a sign and at least two digits, as in 1e-05, and the last
  // value is rounded to 17 digits.
  QTest::newRow("exponent forms") << "[1e16, 1e15, 1e-5, 0.0001, 1.5e300, 12345678901234567890.0]"
                                  << "[1e+16, 1000000000000000.0, 1e-05, 0.0001, 1.5e+300, 1.2345678901234567e+19]";
  QTest::newRow("literals") << "[true, false, null]"
                            << "[true, false, null]";
  QTest::newRow("empty containers") << R"({"u": {}, "l": []})"
                                    << R"({"u": {}, "l": []})";
}
void JsonTextTest::compactForm() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(jsontext::compact(jsontext::parse(input.toStdString()))), expected);
}

void JsonTextTest::prettyForm_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("empty object") << "{}"
                                << "{}";
  QTest::newRow("empty list") << "[]"
                              << "[]";
  // Nesting adds four spaces a level, but an empty container takes no line break even inside
  // another one.
  QTest::newRow("nested empties stay inline") << R"({"a": [], "b": {}})"
                                              << "{\n    \"a\": [],\n    \"b\": {}\n}";
  QTest::newRow("nested list") << R"([1, [2, 3]])"
                               << "[\n    1,\n    [\n        2,\n        3\n    ]\n]";
  QTest::newRow("numbers") << "[100.0, 1e16, 1e-5]"
                           << "[\n    100.0,\n    1e+16,\n    1e-05\n]";
  QTest::newRow("escapes") << "{\"n\": \"Caf\xc3\xa9\\n/\"}"
                           << "{\n    \"n\": \"Caf\\u00e9\\n/\"\n}";
  QTest::newRow("scalar") << "\"x\""
                          << "\"x\"";
}
void JsonTextTest::prettyForm() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(jsontext::pretty(jsontext::parse(input.toStdString()))), expected);
}

void JsonTextTest::prettyForm_ofTheInstitutionAndThreeDaySummaries() {
  Json ins = Json::object();
  ins["service_name"] = "Caf\xc3\xa9 Nord";
  const std::string ins_text = jsontext::pretty(ins);
  QCOMPARE(ins_text.size(), std::size_t(40));
  QCOMPARE(ins_text, std::string("{\n    \"service_name\": \"Caf\\u00e9 Nord\"\n}"));

  const auto day = [](const char* user, const char* date, const char* first, const char* last) {
    Json d = Json::object();
    d["user_id"] = user;
    d["date"] = date;
    d["first_in"] = first;
    // A null pointer stands for a day without a last punch. It is turned into JSON null here,
    // because building a string from a null pointer is not allowed.
    d["last_out"] = last ? Json(last) : Json(nullptr);
    return d;
  };
  const Json att = Json::array({day("7", "2024-03-05", "2024-03-05 08:59:12", "2024-03-05 17:31:05"),
                                day("7", "2024-03-06", "2024-03-06 08:55:00", nullptr),
                                day("12", "2024-03-05", "2024-03-05 09:03:40", nullptr)});
  const std::string att_text = jsontext::pretty(att);
  QCOMPARE(att_text.size(), std::size_t(425));
  // One line break follows the opening bracket and each of the three objects adds six: 1 + 3 * 6 =
  // 19. There is none after the closing bracket.
  QCOMPARE(std::count(att_text.begin(), att_text.end(), '\n'), 19);
  QVERIFY(att_text.find("        \"last_out\": \"2024-03-05 17:31:05\"\n    },\n    {\n") != std::string::npos);
  // The ending is seven characters long, so finding it at size minus 7 shows that nothing follows,
  // not even a line break.
  QVERIFY(att_text.rfind("    }\n]") == att_text.size() - 7);
}

void JsonTextTest::parse_keepsIntegersAndDoublesApart() {
  const Json value = jsontext::parse("[1, 1.0]");
  QVERIFY(value[0].is_number_integer());
  QVERIFY(value[1].is_number_float());
}

void JsonTextTest::parse_rejectsWhatIsNotJson_data() {
  QTest::addColumn<QString>("text");
  QTest::newRow("empty") << "";
  QTest::newRow("garbage") << "{not json";
  QTest::newRow("trailing") << "{} {}";
  // The length is given because a conversion without it would stop at the NUL and leave a valid
  // "{}". The parser must look at the whole text and refuse what comes after.
  QTest::newRow("text after a NUL byte") << QString::fromLatin1("{}\0 and more", 13);
  QTest::newRow("a NUL byte alone after a value") << QString::fromLatin1("83\0", 3);
}
void JsonTextTest::parse_rejectsWhatIsNotJson() {
  QFETCH(QString, text);
  // A value set beforehand shows that a failed try_parse() leaves its output alone instead of
  // clearing it or storing half a result.
  Json out = "untouched";
  QVERIFY(!jsontext::try_parse(text.toStdString(), out));
  QCOMPARE(out, Json("untouched"));
  QVERIFY_THROWS_EXCEPTION(std::exception, jsontext::parse(text.toStdString()));
}

namespace {

// `levels` lists inside one another around `core`.
std::string nested_lists(int levels, const std::string& core = "") {
  // Two levels without a core give "[[]]", so the innermost list counts as a level and the depth
  // equals the argument.
  return std::string(static_cast<std::size_t>(levels), '[') + core + std::string(static_cast<std::size_t>(levels), ']');
}

// The parts one after another, appended left to right: a literal + a temporary string would be
// an insert at the front, where GCC 12 at -O3 warns of an overlap that cannot happen.
template <typename... Parts>
std::string joined(const Parts&... parts) {
  std::string text;
  (text += ... += parts);
  return text;
}

std::string nested_objects(int levels) {
  std::string text;
  // Two levels give {"a": {"a": 1}}. The number inside adds no level.
  for (int i = 0; i < levels; ++i) text += R"({"a": )";
  text += "1";
  text += std::string(static_cast<std::size_t>(levels), '}');
  return text;
}

}  // namespace

void JsonTextTest::nesting_refusedPastTheLimit_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<bool>("accepted");
  const int limit = jsontext::kMaxNesting;
  const auto row = [](const char* name, const std::string& text, bool accepted) {
    QTest::newRow(name) << QByteArray::fromStdString(text) << accepted;
  };
  row("lists at the limit", nested_lists(limit), true);
  row("lists one past the limit", nested_lists(limit + 1), false);
  row("objects at the limit", nested_objects(limit), true);
  row("objects one past the limit", nested_objects(limit + 1), false);
  // Lists and objects share one count: 256 lists around 257 objects make 513, one more than the
  // 512 allowed.
  row("mixed one past the limit", nested_lists(limit / 2, nested_objects(limit / 2 + 1)), false);
  row("a record nested 200,000 deep", joined(R"({"user": {"name": )", nested_lists(200000), "}}"), false);
  // This text is also malformed, but the test expects the nesting error, so the depth has to be
  // noticed before the missing brackets are.
  row("deep and never closed", std::string(100000, '['), false);
  // Depth is what counts, not the number of brackets: each sibling is 511 deep inside one outer
  // list, which makes 512.
  row("siblings do not add up", joined("[", nested_lists(limit - 1), ", ", nested_lists(limit - 1), "]"), true);
  row("brackets inside a text do not count", joined(R"([")", std::string(1000, '['), R"("])"), true);
  // The backslash keeps the quote from ending the text, so the 1000 braces after it are still
  // characters and not levels.
  row("after an escaped quote still inside the text", joined(R"([" \")", std::string(1000, '{'), R"("])"), true);
  // Here the first backslash escapes the second and the quote does end the text. The lists after
  // it count, 1 + 512 = 513; taking the quote as escaped would miss them.
  row("after an escaped backslash outside the text", joined(R"([" \\", )", nested_lists(limit), "]"), false);
}
void JsonTextTest::nesting_refusedPastTheLimit() {
  QFETCH(QByteArray, text);
  QFETCH(bool, accepted);
  const std::string input = text.toStdString();
  // The depth check and the parser are asked separately and must agree on each row.
  QCOMPARE(jsontext::nested_too_deep(input), !accepted);
  Json out = "untouched";
  QCOMPARE(jsontext::try_parse(input, out), accepted);
  if (accepted) {
    QCOMPARE(jsontext::parse(input), out);
    return;
  }
  QCOMPARE(out, Json("untouched"));
  try {
    jsontext::parse(input);
    QFAIL("parse accepted a text nested past the limit");
  } catch (const jsontext::ParseError& error) {
    QVERIFY2(QString(error.what()).contains("nested deeper than 512 levels"), error.what());
  }
}

// The writers recurse once per level. At the deepest value the parser accepts they get by on a
// stack of 256 KiB, a thirty-second of a thread's usual 8 MiB.
void JsonTextTest::writers_atTheLimit_needLittleStack() {
  const Json lists = jsontext::parse(nested_lists(jsontext::kMaxNesting, "1"));
  const Json objects = jsontext::parse(nested_objects(jsontext::kMaxNesting));
  bool round_trips = true;
  std::unique_ptr<QThread> writer(QThread::create([&] {
    // The parsing and comparing run on the small stack as well. The mapping form is not JSON and
    // cannot be parsed back, so it just has to be non-empty.
    for (const Json* value : {&lists, &objects}) {
      round_trips = round_trips && jsontext::parse(jsontext::compact(*value)) == *value &&
                    jsontext::parse(jsontext::pretty(*value)) == *value && !jsontext::mapping_literal(*value).empty();
    }
  }));
#if defined(__SANITIZE_ADDRESS__)
  const unsigned red_zones = 4;  // AddressSanitizer's guard bytes around each frame's objects
#else
  const unsigned red_zones = 1;
#endif
  // The size takes effect only if set before start(). With AddressSanitizer it is 1 MiB instead of
  // 256 KiB.
  writer->setStackSize(256 * 1024 * red_zones);
  writer->start();
  // round_trips is written by the other thread without a lock, so it may be read only after this
  // wait has succeeded.
  QVERIFY(writer->wait(20000));
  QVERIFY(round_trips);
}

void JsonTextTest::invalidUtf8_isReplacedNotDropped() {
  Json value = Json::array();
  // The byte ff cannot occur in UTF-8. The literal is split because a hex escape takes in all hex
  // digits that follow, and "b" is one.
  value.push_back(
      std::string("a\xff"
                  "b"));
  QCOMPARE(jsontext::compact(value), std::string(R"(["a\ufffdb"])"));
}

// The mapping form is written as Python shows a dict: single quotes, None, True and False. A text
// containing a single quote switches to double quotes, and non-ASCII characters stay as they are,
// unlike in compact().
void JsonTextTest::mappingLiteral_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("expected");
  QTest::newRow("reply") << R"({"type": "view", "title": "x"})"
                         << "{'type': 'view', 'title': 'x'}";
  QTest::newRow("nested") << R"({"a": {"b": [1, "c", null, true, false, 2.5]}})"
                          << "{'a': {'b': [1, 'c', None, True, False, 2.5]}}";
  QTest::newRow("quote inside") << R"({"m": "it's"})"
                                << "{'m': \"it's\"}";
  QTest::newRow("non-ascii kept") << "{\"m\": \"Caf\xc3\xa9\"}"
                                  << "{'m': 'Caf\xc3\xa9'}";
}
void JsonTextTest::mappingLiteral() {
  QFETCH(QString, input);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(jsontext::mapping_literal(jsontext::parse(input.toStdString()))), expected);
}

// No application object is created. The QThread above runs a single function without an event loop
// and does not need one.
QTEST_APPLESS_MAIN(JsonTextTest)
#include "test_json_text.moc"
