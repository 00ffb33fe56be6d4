// The three rule kinds as pure tests on a field's text.
#include <QtTest>

#include "lib/core/ValidationRules.h"

// Every row names a rule kind, and rule() picks the matching function by that name. The functions
// take UTF-8, so the rows' text is converted first.
class ValidationRulesTest : public QObject {
  Q_OBJECT

 private slots:
  void rule_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");

    QTest::newRow("required: empty") << "required"
                                     << "" << false;
    // "required" asks for text that is not empty and does not trim it, so a single space is
    // enough.
    QTest::newRow("required: one space") << "required"
                                         << " " << true;
    QTest::newRow("required: text") << "required"
                                    << "x" << true;

    QTest::newRow("number: ASCII digits") << "number"
                                          << "01712345678" << true;
    // Empty text has no character that could be wrong, so a plain loop over the characters would
    // pass it; the rule has to refuse it separately.
    QTest::newRow("number: empty") << "number"
                                   << "" << false;
    QTest::newRow("number: one space") << "number"
                                       << " " << false;
    // This rule is about characters, not numeric values: signs, separators and decimal points are
    // refused even where the whole would read as a number.
    QTest::newRow("number: leading plus") << "number"
                                          << "+8801712345678" << false;
    QTest::newRow("number: inner space") << "number"
                                         << "017 1234" << false;
    QTest::newRow("number: dash") << "number"
                                  << "017-1234" << false;
    QTest::newRow("number: decimal point") << "number"
                                           << "1.5" << false;
    QTest::newRow("number: minus sign") << "number"
                                        << "-1" << false;
    QTest::newRow("number: letter") << "number"
                                    << "12a" << false;
    QTest::newRow("number: Arabic-Indic digits") << "number" << QString::fromUtf8("\u0660\u0661\u0669") << true;
    QTest::newRow("number: Devanagari digits") << "number" << QString::fromUtf8("\u0967\u0968") << true;
    QTest::newRow("number: fullwidth digits") << "number" << QString::fromUtf8("\uff11\uff12") << true;
    // From here on the characters are numeric in Unicode without being decimal digits, so a test
    // for decimal digits alone would refuse them.
    QTest::newRow("number: superscript two") << "number" << QString::fromUtf8("\u00b2") << true;
    QTest::newRow("number: circled digits") << "number" << QString::fromUtf8("\u2460\u2461") << true;
    QTest::newRow("number: vulgar fraction") << "number" << QString::fromUtf8("\u00bd") << true;
    QTest::newRow("number: Roman numeral twelve") << "number" << QString::fromUtf8("\u216b") << true;
    // Unicode classes these as letters, and their numeric value is a separate property. A test on
    // the character category would miss them.
    QTest::newRow("number: CJK numerals") << "number" << QString::fromUtf8("\u4e00\u4e8c\u4e09\u96f6") << true;
    // This digit takes two UTF-16 units and four UTF-8 bytes, so the rule must look at whole code
    // points.
    QTest::newRow("number: beyond the BMP (Osmanya)") << "number" << QString::fromUcs4(U"\U000104A1") << true;
    QTest::newRow("number: digits then superscript") << "number" << QString::fromUtf8("12\u00b3") << true;

    QTest::newRow("email: shortest") << "email"
                                     << "a@b.cd" << true;
    // The top level takes two to seven characters; this row and the next two check one, seven and
    // eight.
    QTest::newRow("email: one letter top level") << "email"
                                                 << "a@b.c" << false;
    QTest::newRow("email: seven letters") << "email"
                                          << "a@b.abcdefg" << true;
    QTest::newRow("email: eight letters") << "email"
                                          << "a@b.abcdefgh" << false;
    // A vertical bar counts as a top level character, so "c|d" has three. It may not come last:
    // "cd|" in the next row is also three long but fails.
    QTest::newRow("email: vertical bar inside") << "email"
                                                << "a@b.c|d" << true;
    QTest::newRow("email: vertical bar last") << "email"
                                              << "a@b.cd|" << false;
    QTest::newRow("email: space before") << "email"
                                         << " a@b.cd" << false;
    QTest::newRow("email: space after") << "email"
                                        << "a@b.cd " << false;
    // In many regular expression engines '$' also matches before a final line feed, so a pattern
    // ending that way could let this text pass.
    QTest::newRow("email: line feed after") << "email"
                                            << "a@b.cd\n"
                                            << false;
    // A hyphen or full stop may not come first, while an underscore may. All three are fine
    // further inside, as the row with all local characters shows.
    QTest::newRow("email: leading hyphen") << "email"
                                           << "-a@b.cd" << false;
    QTest::newRow("email: leading full stop") << "email"
                                              << ".a@b.cd" << false;
    QTest::newRow("email: leading underscore") << "email"
                                               << "_a@b.cd" << true;
    QTest::newRow("email: all local characters") << "email"
                                                 << "a.b_c%d+e-f@x-y.z.com" << true;
    QTest::newRow("email: two at signs") << "email"
                                         << "a@@b.cd" << false;
    QTest::newRow("email: digit in top level") << "email"
                                               << "a@b.c1" << false;
    QTest::newRow("email: non-ASCII letter") << "email" << QString::fromUtf8("\u00e4@b.cd") << false;
    QTest::newRow("email: empty") << "email"
                                  << "" << false;
  }
  // The result starts as false, so a row with a misspelt kind calls no rule and is compared with
  // false. Use exactly "required", "number" or "email".
  void rule() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(bool, passes);
    const std::string utf8 = text.toStdString();
    bool result = false;
    if (kind == "required") result = validation_rules::passes_required(utf8);
    if (kind == "number") result = validation_rules::passes_number(utf8);
    if (kind == "email") result = validation_rules::passes_email(utf8);
    QCOMPARE(result, passes);
  }

  // The byte 0xFF does not occur in valid UTF-8. It is passed directly because a QString from the
  // table could not carry it through to the rule.
  void number_malformedUtf8_fails() { QVERIFY(!validation_rules::passes_number("1\xff")); }
};

QTEST_GUILESS_MAIN(ValidationRulesTest)
#include "tst_validation_rules.moc"
