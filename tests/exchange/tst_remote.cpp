// The service exchange against the development service over real HTTPS: every kind of reply,
// transport failures, the "view" dialog and the field errors, also from a worker thread.
#include <QtTest>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <memory>

#include "lib/helpers/Helpers.h"
#include "lib/helpers/Remote.h"
#include "support/DevServiceProcess.h"
#include "support/TestPki.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

// Drives remote() from end to end, from the stored base URL to the returned RemoteResult, against
// a development service that is told which reply to give. serve() starts that service and points
// the shared store at it, so the exchange that follows goes there; a test that needs another
// address resets the store itself. Replies that touch the screen are checked with two helpers:
// DialogAnswer clicks the modal box away, and ErrorForm offers labels to write to. Several of
// these tests also call from a worker thread, and then the GUI thread must keep handling events
// while they wait.
const Json kLoginBody = Json{{"email", "0123"}, {"password", "p"}, {"service_domain", "d"}, {"ips", "x"}};

// A form with the login window's four error labels, each pre-filled so that a test sees which
// ones the exchange touched.
struct ErrorForm {
  QWidget window;
  // Labels are found by object name, so the field "email" belongs to the label "email_error". The
  // result is null for a field without a label.
  QLabel* label(const QString& field) { return window.findChild<QLabel*>(field + "_error"); }
  ErrorForm() {
    // The extra widget puts the labels one level below the window, so a search among direct
    // children alone would miss them.
    auto* inner = new QWidget(&window);  // labels sit at any depth
    for (const QString field : {"service_domain", "email", "password", "ips"}) {
      auto* label = new QLabel("before", inner);
      label->setObjectName(field + "_error");
    }
  }
  // The window travels under the key "ui" as a guarded pointer, which turns null if the window is
  // destroyed.
  Params params() { return Params().with("ui", QPointer<QObject>(&window)); }
};

// Presses OK on the next modal box and notes what it showed.
struct DialogAnswer {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  bool on_gui_thread = false;
  bool has_parent = true;
  bool answered = false;

  // Must be called before the exchange, which on the GUI thread does not return until its box is
  // answered. The timer still fires then, because an open modal box runs an event loop. The timer
  // keeps a pointer to this object, which therefore has to outlive it.
  void arm() {
    QTimer* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [this, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // No modal box yet: the timer stays active and looks again 20 ms later.
      if (!box) return;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      on_gui_thread = box->thread() == qApp->thread() && QThread::currentThread() == qApp->thread();
      has_parent = box->parentWidget() != nullptr;
      // Set before the click, since the click is what lets the waiting exchange return and the
      // test then reads this flag.
      answered = true;
      box->button(QMessageBox::Ok)->click();
      // Stops the polling after one box. Deferred deletion is needed because this code runs inside
      // the timer's own signal.
      poll->deleteLater();
    });
    poll->start();
  }
};

quint16 closed_port() {
  // The probe is closed on return, which leaves a port number where nobody listens.
  QTcpServer probe;
  probe.listen(QHostAddress("127.0.30.2"), 0);
  return probe.serverPort();
}

}  // namespace

class RemoteTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestPki> pki_;
  std::unique_ptr<TestStore> store_;

  QStringList trusted() const { return {"--cert", pki_->server_cert_file(), "--key", pki_->server_key_file()}; }

  // A running service whose base URL is the stored one.
  std::unique_ptr<DevServiceProcess> serve(const QStringList& arguments) {
    // The trusted certificate comes first and the test's arguments follow.
    auto service = std::make_unique<DevServiceProcess>(trusted() + arguments);
    // The store is left alone if the service did not start; callers check ready() before they rely
    // on it.
    if (service->ready()) store_->reset(service->url());
    return service;
  }

 private slots:
  void initTestCase() {
    // The store redirects the settings to a temporary directory, so it has to exist before any
    // test writes a record.
    store_ = std::make_unique<TestStore>();
    pki_ = std::make_unique<TestPki>();
    QVERIFY2(pki_->ok(), qPrintable(pki_->error()));
    pki_->trust_in_this_process();
  }

  void replyTable_data() {
    QTest::addColumn<QStringList>("service");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("title");
    // Makes the service return this exact text with this status, 200 unless given.
    const auto body = [](const char* text, int status = 200) {
      return QStringList{"--reply-body", text, "--reply-status", QString::number(status)};
    };
    QTest::newRow("success") << body(R"({"type": "success", "title": "Saved", "data": {"n": 1}})") << true << "Saved";
    // A status other than 2xx accepted nothing, whatever the body says; its title is still shown.
    QTest::newRow("success with status 500")
        << body(R"({"type": "success", "title": "Saved"})", 500) << false << "Saved";
    QTest::newRow("noUpdate keeps its title")
        << body(R"({"type": "noUpdate", "title": "Nothing new"})") << false << "Nothing new";
    QTest::newRow("error without a form")
        << body(R"({"type": "error", "errors": {"att": ["bad"]}, "inputs": ["att"]})") << false << "Error occured";
    // A null "inputs" is accepted as an error without fields, whereas a reply that lacks the
    // member, further down, is not one of the service's.
    QTest::newRow("error with inputs null")
        << body(R"({"type": "error", "errors": {}, "inputs": null})") << false << "Error occured";
    // Without JSON in the body the status decides: an empty 200 is an "Empty view", while an empty
    // 404 and the HTML 502 are "Something went wrong".
    QTest::newRow("empty body 200") << body("") << false << "Empty view";
    QTest::newRow("empty body 404") << body("", 404) << false << "Something went wrong";
    QTest::newRow("HTML 502") << body("<html><body>Bad gateway</body></html>", 502) << false << "Something went wrong";
    // Valid JSON that is not an object carries no type, so the list, the text and the null are
    // handled like an unknown reply.
    QTest::newRow("JSON list") << body("[1, 2]") << false << "Exceptionoccured";
    QTest::newRow("JSON text") << body(R"("success")") << false << "Exceptionoccured";
    QTest::newRow("JSON null") << body("null") << false << "Exceptionoccured";
    QTest::newRow("object without type") << body(R"({"title": "x"})") << false << "Exceptionoccured";
    QTest::newRow("unknown type") << body(R"({"type": "redirect", "title": "x"})") << false << "Exceptionoccured";
    // Types are compared with their case, so "Success" is not "success".
    QTest::newRow("type of another case")
        << body(R"({"type": "Success", "title": "x"})") << false << "Exceptionoccured";
    // A "success" whose title is missing or is not text loses its success, even with status 200.
    QTest::newRow("success without title") << body(R"({"type": "success"})") << false << "Exceptionoccured";
    QTest::newRow("success with a number title")
        << body(R"({"type": "success", "title": 5})") << false << "Exceptionoccured";
    QTest::newRow("noUpdate without title") << body(R"({"type": "noUpdate"})") << false << "Exceptionoccured";
    QTest::newRow("error without inputs") << body(R"({"type": "error", "errors": {}})") << false << "Exceptionoccured";
    QTest::newRow("error without errors") << body(R"({"type": "error", "inputs": []})") << false << "Exceptionoccured";
    QTest::newRow("canned noUpdate") << QStringList{"--reply-type", "noUpdate", "--reply-title", "Later"} << false
                                     << "Later";
  }
  void replyTable() {
    QFETCH(QStringList, service);
    QFETCH(bool, success);
    QFETCH(QString, title);
    const auto running = serve(service);
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const RemoteResult result = remote(Params(), "push", Json{{"att", "[]"}, {"ins", "{}"}, {"reset", "no"}});
    QCOMPARE(result.success, success);
    QCOMPARE(QString::fromStdString(result.title), title);
    // Data comes with a success and with nothing else, so a success body under status 500 brings a
    // title but no data.
    QCOMPARE(result.data.has_value(), success);
    // Only a reply of the service's own four types tells the push that its body arrived.
    const bool lost = title == "Empty view" || title == "Something went wrong" || title == "Exceptionoccured";
    QCOMPARE(result.reached_service, !lost);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void success_dataIsTheWholeReply() {
    const auto running = serve({"--mobile", "0123", "--password", "p", "--name", "R\u00e9ka"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const RemoteResult result = remote(Params(), "login", kLoginBody);
    QVERIFY(result.success);
    QCOMPARE(result.title, "Login successful");
    // The data holds the reply from its outermost object on. Its own "data" member is one level
    // further in, hence the repeated key on the next line.
    QCOMPARE((*result.data)["type"], "success");
    QCOMPARE((*result.data)["data"]["u"]["name"], "R\u00e9ka");
  }

  void request_isCompactJsonPostedToTheRoute() {
    const auto running = serve({"--reply-type", "noUpdate"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    remote(Params(), "login", Json{{"email", "\u0661\u0662"}, {"password", "a\"b"}});
    remote(Params(), "push", Json{{"att", "[]"}});
    const auto requests = running->requests();
    QCOMPARE(requests.size(), std::size_t(2));
    QCOMPARE(requests[0]["path"], "/api/v1/zorvik-login");
    QCOMPARE(requests[0]["content_type"], "application/json");
    // Compact text keeps one space after each colon and comma, and the body as received must match
    // it exactly.
    QCOMPARE(requests[0]["body"], "{\"email\": \"\\u0661\\u0662\", \"password\": \"a\\\"b\"}");
    // The route name is a key, not the path: "push" is posted to send-data.
    QCOMPARE(requests[1]["path"], "/api/v1/send-data");
  }

  void otherMethod_sendsGet() {
    const auto running = serve({"--reply-type", "success"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    // The routes take POST only, so a GET comes back as a status page.
    QCOMPARE(remote(Params(), "login", kLoginBody, nullptr, "get").title, "Something went wrong");
    // The same call with "post" is answered, so the difference lies in the method alone.
    QCOMPARE(remote(Params(), "login", kLoginBody, nullptr, "post").title, "Dev reply");
  }

  void baseUrl_isJoinedAsPlainText_data() {
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("title");
    // With port 5000 the address would end in ":5000api/v1/...", which is no valid port, so the
    // request fails before it is sent.
    QTest::newRow("no slash after the port") << ""
                                             << "Exceptionoccured";  // host:portapi/v1/...
    QTest::newRow("no slash after a path") << "/svc"
                                           << "Something went wrong";  // /svcapi/v1/... -> 404
  }
  void baseUrl_isJoinedAsPlainText() {
    QFETCH(QString, suffix);
    QFETCH(QString, title);
    const auto running = serve({"--reply-type", "success"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    QString base = running->url();
    // Takes off the slash at the end of the service's URL, so that the suffix lands directly
    // behind the port.
    base.chop(1);
    store_->reset(base + suffix);
    QCOMPARE(QString::fromStdString(remote(Params(), "login", kLoginBody).title), title);
    // Neither address hit a real route, and the service recorded no request, not even for the one
    // it answered with 404.
    QCOMPARE(running->requests().size(), std::size_t(0));
  }

  void transportFailures_areExceptionoccured_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("nobody listening") << "refused";
    QTest::newRow("untrusted certificate") << "untrusted";
    QTest::newRow("plain http to another host") << "cleartext";
  }
  void transportFailures_areExceptionoccured() {
    QFETCH(QString, kind);
    std::unique_ptr<DevServiceProcess> running;
    if (kind == "refused") {
      store_->reset(QString("https://127.0.30.2:%1/").arg(closed_port()));
    } else if (kind == "untrusted") {
      // Started without serve(), because that would add the trusted certificate and the exchange
      // would succeed.
      running = std::make_unique<DevServiceProcess>(
          QStringList{"--reply-type", "success"});  // its own self-signed cert
      QVERIFY2(running->ready(), qPrintable(running->output()));
      store_->reset(running->url());
    } else {
      // The reserved ending .invalid never resolves, so this row cannot reach a real host whatever
      // the exchange does.
      store_->reset("http://example.invalid/");
    }
    QElapsedTimer clock;
    clock.start();
    const RemoteResult result = remote(Params(), "login", kLoginBody);
    QCOMPARE(result.success, false);
    // The three causes share one title, so a caller cannot tell them apart by it.
    QCOMPARE(result.title, "Exceptionoccured");
    QVERIFY(clock.elapsed() < 10000);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  void plainHttpToLoopback_isAllowed() {
    DevServiceProcess running({"--http", "--reply-type", "success", "--reply-title", "Plain"});
    QVERIFY2(running.ready(), qPrintable(running.output()));
    store_->reset(running.url());
    QCOMPARE(remote(Params(), "login", kLoginBody).title, "Plain");
  }

  void silentServer_failsAtTheTimeLimit() {
    const auto running = serve({"--silent"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    QElapsedTimer clock;
    clock.start();
    // The last argument is the time limit in milliseconds. The lower bound of 490 below allows 10
    // ms of timer inaccuracy.
    const RemoteResult result = remote(Params(), "login", kLoginBody, nullptr, "post", 500);
    QCOMPARE(result.title, "Exceptionoccured");
    QVERIFY(clock.elapsed() >= 490);
    QVERIFY(clock.elapsed() < 5000);
  }

  void unreadableRecordOrUnknownRoute_propagate() {
    const auto running = serve({"--reply-type", "success"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    // These two cases come out as exceptions and not as a failed result, so a caller of remote()
    // has to expect both ways of failing.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, remote(Params(), "logout", kLoginBody));
    // Overwrites the record that serve() had just stored, so the base URL can no longer be read.
    store_->write_text("{not json");
    QVERIFY_THROWS_EXCEPTION(StoredRecordError, remote(Params(), "login", kLoginBody));
    // Both calls threw before anything was sent, although the service was running.
    QCOMPARE(running->requests().size(), std::size_t(0));
  }

  void viewReply_showsDialogThenReturns_data() {
    QTest::addColumn<bool>("from_worker");
    QTest::newRow("GUI thread") << false;
    QTest::newRow("worker thread") << true;
  }
  void viewReply_showsDialogThenReturns() {
    QFETCH(bool, from_worker);
    const char* reply = R"({"type": "view", "title": "x", "list": [1, true, null]})";
    const auto running = serve({"--reply-body", reply});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    DialogAnswer answer;
    // Armed ahead of the call, because on the GUI thread the next statements wait until the box
    // has been answered.
    answer.arm();
    RemoteResult result;
    bool returned_before_answer = false;
    const auto call = [&] {
      result = remote(Params(), "login", kLoginBody);
      // Noted inside the call, right after the exchange returns; checked later, it could not show
      // which of the two came first.
      returned_before_answer = !answer.answered;
    };
    if (from_worker) {
      std::unique_ptr<QThread> worker(QThread::create(call));
      worker->start();
      // This wait keeps handling GUI events, which the box and the polling timer need. A plain
      // wait() on the worker would block both, and the exchange would not end.
      QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
    } else {
      call();
    }
    QVERIFY(answer.answered);
    QVERIFY(!returned_before_answer);
    QCOMPARE(result.success, false);
    QCOMPARE(result.title, "Error View");
    QCOMPARE(answer.title, "Error");
    // The box shows the whole reply, not just its title, written as a mapping literal rather than
    // as JSON.
    QCOMPARE(answer.text, QString::fromStdString(jsontext::mapping_literal(jsontext::parse(reply))));
    QCOMPARE(answer.icon, QMessageBox::Question);
    QCOMPARE(answer.buttons, 1);
    // The call passed no parent window, and the box has none. It must also live on the GUI thread
    // when a worker made the call.
    QVERIFY(!answer.has_parent);
    QVERIFY(answer.on_gui_thread);
  }

  // On the push the box is shown but not waited for: the exchange returns while it is open, and a
  // later "view" reply shows its text in the same box.
  void viewReply_onThePush_returnsWithTheBoxOpen() {
    const auto running = serve({"--reply-body", R"({"type": "view", "title": "x", "say": "first"})"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    const Json body{{"att", "[]"}, {"ins", "{}"}, {"reset", "no"}};
    RemoteResult result;
    std::unique_ptr<QThread> worker(QThread::create([&] { result = remote(Params(), "push", body); }));
    worker->start();
    // No DialogAnswer is armed here, so the worker can finish only if the exchange does not wait
    // for the box.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
    QCOMPARE(result.title, "Error View");
    QVERIFY(!result.success);
    const auto open_boxes = [] {
      std::vector<QMessageBox*> boxes;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Closed boxes may still exist as hidden widgets, so only visible ones count.
        if (box && box->isVisible()) boxes.push_back(box);
      }
      return boxes;
    };
    // Retried because the box may appear only after the worker has finished, once the GUI thread
    // handles its events.
    QTRY_COMPARE(open_boxes().size(), std::size_t(1));
    QVERIFY(open_boxes().front()->text().contains("first"));
    // The box is open but not modal, so the rest of the application stays usable.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    // serve() points the store at the second service, so the next push goes there while the first
    // one is still running.
    const auto again = serve({"--reply-body", R"({"type": "view", "title": "x", "say": "second"})"});
    QVERIFY2(again->ready(), qPrintable(again->output()));
    // This push comes from the GUI thread and has to return with the box open as well.
    QCOMPARE(remote(Params(), "push", body).title, "Error View");
    // One box with the new text means that the open box was reused; a second box would make the
    // count two.
    QTRY_VERIFY(open_boxes().size() == 1 && open_boxes().front()->text().contains("second"));
    // Closes the box so that it does not stay open for the tests that follow.
    open_boxes().front()->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(open_boxes().empty());
  }

  void errorReply_bindsFirstMessages_data() {
    QTest::addColumn<bool>("from_worker");
    QTest::newRow("GUI thread") << false;
    QTest::newRow("worker thread") << true;
  }
  void errorReply_bindsFirstMessages() {
    QFETCH(bool, from_worker);
    // Each field is a case of its own: "email" has a list, of which the first entry counts,
    // "password" has bare text, "service_domain" is listed without an error and gets cleared, and
    // "nolabel" has no label to write to. "ips" has an error but is not listed.
    const auto running = serve(
        {"--reply-body",
         R"({"type": "error", "title": "t", "errors": {"email": ["First", "Second"], "password": "Bare text", "ips": ["not listed"]},)"
         R"( "inputs": ["email", "password", "service_domain", "nolabel"]})"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    ErrorForm form;
    RemoteResult result;
    // The form is handed over twice, as the "ui" parameter and as the parent window.
    const auto call = [&] { result = remote(form.params(), "login", kLoginBody, &form.window); };
    if (from_worker) {
      std::unique_ptr<QThread> worker(QThread::create(call));
      worker->start();
      // The labels belong to the GUI thread, so its events have to keep running while the worker
      // is busy.
      QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 20000);
    } else {
      call();
    }
    QCOMPARE(result.title, "Error occured");
    QCOMPARE(form.label("email")->text(), "First");
    QCOMPARE(form.label("password")->text(), "Bare text");
    QCOMPARE(form.label("service_domain")->text(), "");
    QCOMPARE(form.label("ips")->text(), "before");  // not named in inputs
  }

  void errorReply_inputsNull_touchesNoLabel() {
    // There is a message for "email", but "inputs" decides which labels are touched, and null
    // names none.
    const auto running = serve({"--reply-body", R"({"type": "error", "errors": {"email": ["x"]}, "inputs": null})"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    ErrorForm form;
    QCOMPARE(remote(form.params(), "login", kLoginBody, &form.window).title, "Error occured");
    for (const QString field : {"service_domain", "email", "password", "ips"})
      QCOMPARE(form.label(field)->text(), "before");
  }

  void errorReply_binderFailure_keepsEarlierLabels() {
    // The empty list for "password" has no first message to show, so the binding breaks off at the
    // second of three fields.
    const auto running = serve(
        {"--reply-body",
         R"({"type": "error", "errors": {"email": ["E"], "password": []}, "inputs": ["email", "password", "ips"]})"});
    QVERIFY2(running->ready(), qPrintable(running->output()));
    ErrorForm form;
    // The failure changes the title from "Error occured" to "Exceptionoccured".
    QCOMPARE(remote(form.params(), "login", kLoginBody, &form.window).title, "Exceptionoccured");
    // Labels are written in the order of "inputs" with no rollback: "email" keeps its message,
    // while "password" and the later "ips" stay as they were.
    QCOMPARE(form.label("email")->text(), "E");
    QCOMPARE(form.label("password")->text(), "before");
    QCOMPARE(form.label("ips")->text(), "before");
  }
};

QTEST_MAIN(RemoteTest)
#include "tst_remote.moc"
