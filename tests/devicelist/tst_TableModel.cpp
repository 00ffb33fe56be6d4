// The device table model: the texts a table view asks for, and nothing for other roles.
#include <QtTest>

#include "models/TableModel.h"

namespace {
// The space after "Machine Name" is part of the header text and is compared exactly.
const std::vector<std::string> kHeaders{"IP", "Serial", "Machine Name ", "Status"};
const std::vector<std::vector<std::string>> kRows{{"127.0.20.1", "S1", "N1", "Active"},
                                                  {"127.0.20.2", "0", "N/A", "Off"}};
}  // namespace

class TableModelTest : public QObject {
  Q_OBJECT

 private slots:
  void shape() {
    const TableModel model(kRows, kHeaders);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
  }

  void withoutRows_hasNoColumns() {
    // The column count follows the rows, not the headers: four headers with no row still give 0
    // columns.
    const TableModel model({}, kHeaders);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 0);
  }

  void headers() {
    const TableModel model(kRows, kHeaders);
    QStringList horizontal;
    for (int section = 0; section < 4; ++section) {
      horizontal << model.headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QCOMPARE(horizontal, (QStringList{"IP", "Serial", "Machine Name ", "Status"}));
    // Sections count from 0 but the row labels from 1, so section 0 is labelled "1".
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole), QVariant(QStringLiteral("1")));
    QCOMPARE(model.headerData(1, Qt::Vertical, Qt::DisplayRole), QVariant(QStringLiteral("2")));
  }

  void cells() {
    const TableModel model(kRows, kHeaders);
    QCOMPARE(model.data(model.index(0, 1), Qt::DisplayRole), QVariant(QStringLiteral("S1")));
    // The role is left out here on purpose of the default, which is the display role.
    QCOMPARE(model.data(model.index(1, 2)), QVariant(QStringLiteral("N/A")));
    QCOMPARE(model.data(model.index(1, 3)), QVariant(QStringLiteral("Off")));
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    // Two rows have the indexes 0 and 1, so row 2 is just past the end.
    QVERIFY(!model.index(2, 0).isValid());
  }

  void otherRoles_giveNothing_data() {
    // Roles travel as plain int, the type that data() and headerData() take.
    QTest::addColumn<int>("role");
    QTest::newRow("edit") << int(Qt::EditRole);
    QTest::newRow("tool tip") << int(Qt::ToolTipRole);
    QTest::newRow("alignment") << int(Qt::TextAlignmentRole);
    QTest::newRow("decoration") << int(Qt::DecorationRole);
    QTest::newRow("user") << int(Qt::UserRole);
  }
  void otherRoles_giveNothing() {
    QFETCH(int, role);
    const TableModel model(kRows, kHeaders);
    // An invalid QVariant is how a model says it has nothing for a role, and the view then uses
    // its own default.
    QVERIFY(!model.headerData(0, Qt::Horizontal, role).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical, role).isValid());
    QVERIFY(!model.data(model.index(0, 0), role).isValid());
  }

  void readOnly() {
    // Not const like the models above, because setData() is a non-const method. The refusal must
    // also leave the cell as it was, so the text is read again.
    TableModel model(kRows, kHeaders);
    QVERIFY(!model.setData(model.index(0, 0), QStringLiteral("x")));
    QCOMPARE(model.data(model.index(0, 0)), QVariant(QStringLiteral("127.0.20.1")));
  }
};

QTEST_GUILESS_MAIN(TableModelTest)
#include "tst_TableModel.moc"
