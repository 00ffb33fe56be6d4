// The validator and the field error binder on a form with error labels.
#include <QtTest>

#include <QApplication>
#include <QLabel>

#include "lib/errors/DisplayErrors.h"
#include "plugins/Validations/Validations.h"

using jsontext::Json;

namespace {

// labels() prints the fields in this order and each name gives a label's object name, so adding or
// moving a field changes the expected label text of every row.
const QStringList kFields = {"service_domain", "email", "password", "ips"};

// Labels "<field>_error" nested one level deep, each pre-filled with "before".
struct Form {
  QWidget window;
  // The extra widget makes the labels grandchildren of the window, so code that searched direct
  // children alone would miss them. Ownership runs through the parents: the window deletes inner,
  // and inner deletes the labels.
  Form() {
    auto* inner = new QWidget(&window);
    for (const QString& field : kFields) {
      auto* label = new QLabel("before", inner);
      label->setObjectName(field + "_error");
    }
  }
  // "field=text" for each label, joined by ";".
  QString labels() const {
    QStringList shown;
    for (const QString& field : kFields) shown << field + "=" + window.findChild<QLabel*>(field + "_error")->text();
    return shown.join(';');
  }
  // Gives the parameters both classes under test share; callers chain their own with() calls onto
  // it. The QPointer does not own the window, which stays with the Form.
  Params params() { return Params().with("ui", QPointer<QObject>(&window)); }
};

Json parsed(const QString& text) { return jsontext::parse(text.toStdString()); }

}  // namespace

// Both parts are judged by what the labels show afterwards. "before" means a label was not
// touched, while empty text means it was cleared, and the rows rely on that difference.
class ValidationFormTest : public QObject {
  Q_OBJECT

 private slots:
  // Rules and data are JSON text. The errors column is compared with the printed JSON as a string,
  // so key order and the space after ':' and ',' matter in it.
  void validate_data() {
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("labels");
    const QString required_number =
        R"({"email": {"required": {"value": true, "msg": "Required"}, "number": {"value": true, "msg": "Must be a valid number"}}})";
    // Empty text fails both rules, but the later message replaces the earlier one, so the list
    // holds one entry instead of two.
    QTest::newRow("last failing rule's message")
        << required_number << R"({"email": ""})" << false << R"({"email": ["Must be a valid number"]})"
        << "service_domain=before;email=Must be a valid number;password=before;ips=before";
    QTest::newRow("one space passes required, fails number")
        << required_number << R"({"email": " "})" << false << R"({"email": ["Must be a valid number"]})"
        << "service_domain=before;email=Must be a valid number;password=before;ips=before";
    // Only email is in the rules, so its label alone goes from "before" to empty.
    QTest::newRow("valid field clears its label") << required_number << R"({"email": "0171"})" << true << "{}"
                                                  << "service_domain=before;email=;password=before;ips=before";
    // The data has no "email" at all. A rule whose value is false must not look the field up, yet
    // the field still counts as checked and its label is cleared.
    QTest::newRow("rule off never fails and needs no data")
        << R"({"email": {"required": {"value": false, "msg": "Required"}}})"
        << "{}" << true << "{}"
        << "service_domain=before;email=;password=before;ips=before";
    // "min" is not a known kind and ends the field's checks. "required" comes after it and is not
    // reached, so empty text passes.
    QTest::newRow("unknown first kind skips the field")
        << R"({"email": {"min": {"value": true, "msg": "Short"}, "required": {"value": true, "msg": "Required"}}})"
        << R"({"email": ""})" << true << "{}"
        << "service_domain=before;email=;password=before;ips=before";
    // "required" fails first, then "min" ends the checks. Otherwise "number" would fail too and
    // replace the message with "Number".
    QTest::newRow("unknown kind keeps what came before it")
        << R"({"email": {"required": {"value": true, "msg": "Required"}, "min": {"value": true, "msg": "Short"}, "number": {"value": true, "msg": "Number"}}})"
        << R"({"email": ""})" << false << R"({"email": ["Required"]})"
        << "service_domain=before;email=Required;password=before;ips=before";
    QTest::newRow("empty table touches nothing") << "{}"
                                                 << "{}" << true << "{}"
                                                 << "service_domain=before;email=before;password=before;ips=before";
    // "contact" has no label on the form. Its failure must still be reported in the errors, and
    // the fields after it must still be handled.
    QTest::newRow("email rule, and a field without a label")
        << R"({"contact": {"email": {"value": true, "msg": "Bad email"}}, "password": {"email": {"value": true, "msg": "Bad email"}}})"
        << R"({"contact": "x", "password": "a@b.cd"})" << false << R"({"contact": ["Bad email"]})"
        << "service_domain=before;email=before;password=;ips=before";
    // Sorted keys would put "ips" before "password", so this row also needs the JSON type to keep
    // keys in the order they were written.
    QTest::newRow("fields in table order")
        << R"({"password": {"required": {"value": true, "msg": "P"}}, "ips": {"required": {"value": true, "msg": "I"}}})"
        << R"({"password": "", "ips": ""})" << false << R"({"password": ["P"], "ips": ["I"]})"
        << "service_domain=before;email=before;password=P;ips=I";
  }
  void validate() {
    QFETCH(QString, rules);
    QFETCH(QString, data);
    QFETCH(bool, success);
    QFETCH(QString, errors);
    QFETCH(QString, labels);
    Form form;
    const ValidationResult result =
        Validation(form.params().with("rules", parsed(rules)).with("data", parsed(data))).validate();
    QCOMPARE(result.success, success);
    QCOMPARE(QString::fromStdString(jsontext::compact(result.errors)), errors);
    QCOMPARE(form.labels(), labels);
  }

  // Each pass uses a new Validation on the same form, so what carries over is the label text. The
  // second pass must wipe "R" from the corrected email while ips, still empty, keeps its message.
  void revalidation_clearsCorrectedField() {
    Form form;
    const Json rules = parsed(
        R"({"email": {"required": {"value": true, "msg": "R"}}, "ips": {"required": {"value": true, "msg": "I"}}})");
    Validation(form.params().with("rules", rules).with("data", parsed(R"({"email": "", "ips": ""})"))).validate();
    QCOMPARE(form.labels(), "service_domain=before;email=R;password=before;ips=I");
    const ValidationResult again =
        Validation(form.params().with("rules", rules).with("data", parsed(R"({"email": "1", "ips": ""})"))).validate();
    QVERIFY(!again.success);
    QCOMPARE(form.labels(), "service_domain=before;email=;password=before;ips=I");
  }

  // "inputs" names the fields to update and "errors" holds their messages. "fails" marks rows
  // where bind_error() is expected to throw.
  void bind_data() {
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("labels");
    QTest::newRow("first of two messages")
        << R"({"email": ["One", "Two"]})"
        << R"(["email"])" << false << "service_domain=before;email=One;password=before;ips=before";
    // An input with no entry counts as having no error, so an old message on it goes away.
    QTest::newRow("named without an entry is cleared")
        << R"({"email": ["One"]})"
        << R"(["email", "ips"])" << false << "service_domain=before;email=One;password=before;ips=";
    QTest::newRow("entries not in inputs are not shown")
        << R"({"email": ["One"], "ips": ["I"]})"
        << R"(["email"])" << false << "service_domain=before;email=One;password=before;ips=before";
    QTest::newRow("inputs null changes nothing")
        << R"({"email": ["One"]})"
        << "null" << false << "service_domain=before;email=before;password=before;ips=before";
    QTest::newRow("inputs empty changes nothing")
        << R"({"email": ["One"]})"
        << "[]" << false << "service_domain=before;email=before;password=before;ips=before";
    // A list has no entry for any field name, so both named inputs are treated as free of errors
    // instead of causing a failure.
    QTest::newRow("errors not a map clears every input")
        << R"(["One"])"
        << R"(["email", "password"])" << false << "service_domain=before;email=;password=;ips=before";
    QTest::newRow("bare text entry") << R"({"email": "Taken"})"
                                     << R"(["email"])" << false
                                     << "service_domain=before;email=Taken;password=before;ips=before";
    QTest::newRow("number entry") << R"({"email": [5]})"
                                  << R"(["email"])" << false
                                  << "service_domain=before;email=5;password=before;ips=before";
    QTest::newRow("missing label is skipped")
        << R"({"nolabel": ["x"], "email": ["E"]})"
        << R"(["nolabel", "email"])" << false << "service_domain=before;email=E;password=before;ips=before";
    // An empty list has no first message to show, so binding throws at "password". Inputs are
    // handled in order and nothing is undone: email already shows "E", while password and ips keep
    // "before".
    QTest::newRow("empty list stops at that field")
        << R"({"email": ["E"], "password": [], "ips": ["I"]})"
        << R"(["email", "password", "ips"])" << true << "service_domain=before;email=E;password=before;ips=before";
  }
  void bind() {
    QFETCH(QString, errors);
    QFETCH(QString, inputs);
    QFETCH(bool, fails);
    QFETCH(QString, labels);
    Form form;
    DisplayErrors binder(form.params().with("errors", parsed(errors)).with("inputs", parsed(inputs)));
    bool failed = false;
    // The exception is caught here so that the labels can be compared in failing rows too, which
    // shows how far binding got.
    try {
      binder.bind_error();
    } catch (const std::exception&) {
      failed = true;
    }
    QCOMPARE(failed, fails);
    QCOMPARE(form.labels(), labels);
  }

  // There is no "ui" parameter and nothing to compare; the test passes if the call neither throws
  // nor crashes.
  void bind_withoutWindow_doesNothing() {
    DisplayErrors(Params().with("errors", parsed(R"({"email": ["E"]})")).with("inputs", parsed(R"(["email"])")))
        .bind_error();
  }
};

// The form uses real widgets, which need a QApplication; this macro creates one.
QTEST_MAIN(ValidationFormTest)
#include "tst_validation_form.moc"
