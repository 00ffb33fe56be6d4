// The dashboard's message boxes as the operator meets them (real, application-modal boxes with
// their icon and buttons), and the answers a test queues for them instead: then no box opens.
#include <QtTest>

#include <functional>

#include "lib/ui/Dialogs.h"
#include "support/DialogAnswerer.h"
#include "support/NextDialogAnswers.h"

using Show = std::function<bool()>;  // opens one box; true when the operator agreed
using Answers = std::deque<BoxAnswers::Answer>;
Q_DECLARE_METATYPE(Show)
Q_DECLARE_METATYPE(Answers)

namespace {

const Show kConfirm = [] { return confirm_change(); };
const Show kNotice = [] {
  show_notice("Stored", "The change was stored");
  return false;
};
const Show kFailure = [] {
  show_failure("Not stored", "The disk is full");
  return false;
};

}  // namespace

class MessageBoxesTest : public QObject {
  Q_OBJECT

 private slots:
  void boxes_data() {
    QTest::addColumn<Show>("show");
    QTest::addColumn<BoxAnswers::Answer>("answer");
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QMessageBox::Icon>("icon");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    const QMessageBox::StandardButtons yes_no = QMessageBox::Yes | QMessageBox::No;
    const QString proceed = "Do you want to proceed?";
    QTest::newRow("confirm: yes") << kConfirm << BoxAnswers::Yes << true << "Confirmation" << proceed
                                  << QMessageBox::Question << yes_no;
    QTest::newRow("confirm: no") << kConfirm << BoxAnswers::No << false << "Confirmation" << proceed
                                 << QMessageBox::Question << yes_no;
    QTest::newRow("confirm: closed") << kConfirm << BoxAnswers::Close << false << "Confirmation" << proceed
                                     << QMessageBox::Question << yes_no;
    QTest::newRow("notice") << kNotice << BoxAnswers::Ok << false << "Stored"
                            << "The change was stored" << QMessageBox::Information
                            << QMessageBox::StandardButtons(QMessageBox::Ok);
    QTest::newRow("failure") << kFailure << BoxAnswers::Ok << false << "Not stored"
                             << "The disk is full" << QMessageBox::Warning
                             << QMessageBox::StandardButtons(QMessageBox::Ok);
  }

  // The real box: found as the application's modal widget and answered by pressing its button.
  void boxes() {
    QFETCH(Show, show);
    QFETCH(BoxAnswers::Answer, answer);
    QFETCH(bool, agreed);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    DialogAnswerer answerer({answer});
    QCOMPARE(show(), agreed);
    QVERIFY(answerer.done());
    QCOMPARE(answerer.seen().size(), std::size_t(1));
    const SeenBox& box = answerer.seen().front();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, buttons);
  }

  // The same boxes answered before they open: the same answers, and what each would have shown.
  void boxes_answeredBeforeTheyOpen_data() { boxes_data(); }
  void boxes_answeredBeforeTheyOpen() {
    QFETCH(Show, show);
    QFETCH(BoxAnswers::Answer, answer);
    QFETCH(bool, agreed);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QMessageBox::Icon, icon);
    QFETCH(QMessageBox::StandardButtons, buttons);
    NextDialogAnswers answers({answer});
    bool opened = false;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] { opened = opened || QApplication::activeModalWidget() != nullptr; });
    watch.start(1);
    QCOMPARE(show(), agreed);
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QVERIFY(answers.done());
    QCOMPARE(answers.seen().size(), std::size_t(1));
    const SeenBox& box = answers.seen().front();
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
    QCOMPARE(box.icon, icon);
    QCOMPARE(box.buttons, buttons);
  }

  // A box with no answer left, or answered with a button it lacks, counts as closed and is told.
  void unexpectedBox_countsAsClosedAndIsTold_data() {
    QTest::addColumn<Answers>("answers");
    QTest::newRow("no answer left") << Answers{};
    QTest::newRow("OK on a Yes/No box") << Answers{BoxAnswers::Ok};
  }
  void unexpectedBox_countsAsClosedAndIsTold() {
    QFETCH(Answers, answers);
    NextDialogAnswers next(answers);
    QVERIFY(!confirm_change());
    QVERIFY(!next.done());
    QCOMPARE(next.seen().size(), std::size_t(1));
  }

  // Once the queued answers are gone, the boxes open again.
  void afterTheQueuedAnswers_boxesOpenAgain() {
    { NextDialogAnswers answers({BoxAnswers::Yes}); }
    DialogAnswerer answerer({BoxAnswers::Yes});
    QVERIFY(confirm_change());
    QVERIFY(answerer.done());
  }
};

QTEST_MAIN(MessageBoxesTest)
#include "tst_message_boxes.moc"
