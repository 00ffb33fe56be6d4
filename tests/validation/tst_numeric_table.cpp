// The committed numeric code point table says of every code point what this machine's ICU says,
// so a table generated from another ICU, or edited by hand, cannot pass unnoticed.
#include <QtTest>

#include <unicode/uchar.h>

#include "lib/core/NumericCodePoints.h"

class NumericTableTest : public QObject {
  Q_OBJECT

 private slots:
  void everyCodePoint_agreesWithIcu() {
    int disagreements = 0;
    QString first;
    for (UChar32 c = 0; c <= UCHAR_MAX_VALUE; ++c) {
      const int type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
      const bool icu = type == U_NT_DECIMAL || type == U_NT_DIGIT || type == U_NT_NUMERIC;
      if (validation_rules::is_numeric_code_point(static_cast<char32_t>(c)) == icu) continue;
      if (disagreements++ == 0) first = QString("U+%1 (ICU: %2)").arg(c, 4, 16, QChar('0')).toUpper().arg(icu);
    }
    QVERIFY2(disagreements == 0, qPrintable(QString("%1 code points differ from ICU %2, the first %3; "
                                                    "regenerate with zorvik-numeric-ranges")
                                                .arg(disagreements)
                                                .arg(U_ICU_VERSION)
                                                .arg(first)));
  }

  void edgesOfTheRange_areNotNumeric() {
    QVERIFY(!validation_rules::is_numeric_code_point(0));
    QVERIFY(!validation_rules::is_numeric_code_point(0x10FFFF));
    QVERIFY(!validation_rules::is_numeric_code_point(0x110000));
    QVERIFY(!validation_rules::is_numeric_code_point(0xFFFFFFFF));
  }
};

QTEST_GUILESS_MAIN(NumericTableTest)
#include "tst_numeric_table.moc"
