// The sign-in from the login window against the development service over real HTTPS.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <memory>

#include "lib/helpers/Helpers.h"
#include "lib/imports/screens.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/DevServiceProcess.h"
#include "support/DialogAnswerer.h"
#include "support/HostileService.h"
#include "support/TestPki.h"
#include "support/TestStore.h"

using jsontext::Json;

namespace {

// These are the object names of the line edits. The error label of a field has the same name with
// "_error" added, so "ips" goes with "ips_error". LoginWindow builds on this list and
// enterInAnyField_signsIn_data makes one row from each entry.
const QStringList kFields = {"service_domain", "email", "password", "ips"};

// Stands in for the dashboard: remembers what it was constructed with.
class FakeDashboard : public QMainWindow {
 public:
  explicit FakeDashboard(const Params& params) : params(params) {}
  // Held by value, so a test can still compare what the dashboard was given after the sign-in has
  // finished.
  Params params;
};

// Builds a registry that knows one screen, "DashboardScreen". The lambda keeps a reference to
// `constructed`, so that int must outlive the registry; SignInTest passes its own member and
// declares it before `params_`, which is therefore destroyed first.
std::shared_ptr<const ScreenRegistry> test_registry(int& constructed) {
  return std::make_shared<const ScreenRegistry>(std::map<QString, ScreenRegistry::Constructor>{
      {"DashboardScreen",
       [&constructed](const Params& p) -> QMainWindow* {
         // Counting here lets a test tell "no dashboard was made" (0) from "exactly one was made"
         // (1) without looking into the login window.
         ++constructed;
         return new FakeDashboard(p);
       }},
  });
}

// The login window with its four fields and error labels (added when the form lacks them).
struct LoginWindow {
  LoginScreen window;
  explicit LoginWindow(const Params& params) : window(params) {
    // New widgets get a parent inside the window, because findChild searches the window's children
    // and Qt deletes them together with it. Without a central widget the window itself serves as
    // the parent.
    QWidget* central = window.centralWidget() ? window.centralWidget() : &window;
    for (const QString& name : kFields) {
      // The lookup comes first so that a field the form already has is kept; a second widget of
      // the same name would make later lookups ambiguous.
      if (!window.findChild<QLineEdit*>(name)) (new QLineEdit(central))->setObjectName(name);
      if (!window.findChild<QLabel*>(name + "_error")) (new QLabel(central))->setObjectName(name + "_error");
    }
    window.show();
  }
  // Replaces the whole text of the four fields. The mobile number goes into the field named
  // "email", which is also its name in the request body.
  void type(const QString& domain, const QString& mobile, const QString& password, const QString& ips) {
    field("service_domain")->setText(domain);
    field("email")->setText(mobile);
    field("password")->setText(password);
    field("ips")->setText(ips);
  }
  // Gives null for a name that does not exist. The constructor has made sure that the four names
  // in kFields do.
  QLineEdit* field(const QString& name) { return window.findChild<QLineEdit*>(name); }
  // Presses Signin and waits, with the event loop running, until that attempt is over.
  bool sign_in() {
    // The spy has to be connected before the press: with an invalid form the attempt can end
    // inside on_click_signin(), and a later spy would miss the signal.
    QSignalSpy finished(&window, &LoginScreen::signInFinished);
    window.on_click_signin();
    // wait() counts just the signals that arrive after it is called, so an attempt that is already
    // over must be noticed first. Otherwise the call would sit out the 40 seconds and report a
    // failure.
    return !finished.isEmpty() || finished.wait(40000);
  }
  QString error(const QString& name) { return window.findChild<QLabel*>(name + "_error")->text(); }
};

}  // namespace

// The usual test starts a service with serve(), which also points the stored record at it, fills a
// LoginWindow, presses Signin and then compares three things: the requests the service saw, the
// stored record before and after, and the state of the window. The PKI, the store and `params_`
// are made once for the whole run, while `constructed_` is set back before each test.
class SignInTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestPki> pki_;
  std::unique_ptr<TestStore> store_;
  // The registry inside `params_` refers to this very variable, so it is set to zero between tests
  // and not replaced.
  int constructed_ = 0;
  Params params_;

  // Starts the service with one known account and appends the extra arguments after the defaults.
  // The process is returned even when it did not come up, so callers check ready() first and print
  // its output; the stored record is touched only when there is a URL to put in it.
  std::unique_ptr<DevServiceProcess> serve(const QStringList& arguments = {}) {
    auto service = std::make_unique<DevServiceProcess>(
        QStringList{"--cert", pki_->server_cert_file(), "--key", pki_->server_key_file(), "--mobile", "01711000000",
                    "--password", "   ", "--domain", "school.example", "--name", "Nadia"} +
        arguments);
    if (service->ready()) {
      store_->reset(service->url());
      // These two settings have nothing to do with signing in. They are planted so that the
      // success test can show that a sign-in leaves them as they were.
      update_user_data([](Json& record) {
        record["config"]["last_date"] = "2024-05-01 10:00:00";
        record["config"]["reset"] = "yes";
      });
    }
    return service;
  }

 private slots:
  // Runs once before the tests. The order matters: the certificates must exist and be good before
  // this process is told to accept them, and serve() needs both the store and the PKI.
  void initTestCase() {
    store_ = std::make_unique<TestStore>();
    pki_ = std::make_unique<TestPki>();
    QVERIFY2(pki_->ok(), qPrintable(pki_->error()));
    // The login window makes its HTTPS connections from this process, so the test certificates
    // have to be accepted here and not just known to the service.
    pki_->trust_in_this_process();
    params_ = Params().with("screen", test_registry(constructed_));
  }
  // Runs before every test function and every data row. A successful sign-in can leave an
  // autostart entry behind, which would make the next check for that file meaningless.
  void init() {
    constructed_ = 0;
    QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/zorvik.desktop");
  }

  void emptyForm_showsEveryMessage_sendsNothing() {
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    // Taken after serve(), which itself changes the record, so the later comparison shows the
    // effect of the sign-in alone.
    const Json before = read_user_data();
    LoginWindow login(params_);
    QVERIFY(login.sign_in());
    QCOMPARE(login.error("service_domain"), "Required");
    QCOMPARE(login.error("email"), "Must be a valid number");
    QCOMPARE(login.error("password"), "Required");
    QCOMPARE(login.error("ips"), "Required and must be the exact given format");
    // A running service that saw no request shows that the messages came from the checks in the
    // client.
    QCOMPARE(service->requests().size(), std::size_t(0));
    QCOMPARE(read_user_data(), before);
    QVERIFY(login.window.isVisible());
  }

  // Each row is a number with one character that is not a digit, so a check that merely strips or
  // tolerates signs would fail here.
  void mobileWithSign_isNotANumber_data() {
    QTest::addColumn<QString>("mobile");
    QTest::newRow("leading plus") << "+8801711000000";
    QTest::newRow("space") << "01711 000000";
    QTest::newRow("dash") << "01711-000000";
  }
  void mobileWithSign_isNotANumber() {
    QFETCH(QString, mobile);
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    LoginWindow login(params_);
    login.type("school.example", mobile, "   ", "127.0.0.5");
    QVERIFY(login.sign_in());
    QCOMPARE(login.error("email"), "Must be a valid number");
    // The other field is valid, so its label has to stay empty: a message belongs to the field
    // that caused it.
    QCOMPARE(login.error("service_domain"), "");
    QCOMPARE(service->requests().size(), std::size_t(0));
  }

  void success_storesUserInsAndIps_opensDashboard() {
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    const Json before = read_user_data();
    LoginWindow login(params_);
    // The spaces around the first address and the trailing "=" are deliberate. The same text is
    // expected unchanged in the request and in the stored record, and the password of three spaces
    // must not be trimmed or taken for empty.
    login.type("school.example", "01711000000", "   ", " 127.0.0.5 =127.0.0.6=");
    DialogAnswerer anyway({DialogAnswerer::Yes});  // the spaces and the empty piece are named first
    QVERIFY(login.sign_in());

    const auto requests = service->requests();
    QCOMPARE(requests.size(), std::size_t(1));
    // Compared as text and not as parsed JSON, so the order of the members and the spacing are
    // part of what is checked.
    QCOMPARE(
        requests[0]["body"],
        R"({"email": "01711000000", "password": "   ", "service_domain": "school.example", "ips": " 127.0.0.5 =127.0.0.6="})");

    const Json after = read_user_data();
    QCOMPARE(after["user"]["name"], "Nadia");
    QCOMPARE(after["ins"]["service_name"], "school.example");
    QCOMPARE(after["config"]["ips"], " 127.0.0.5 =127.0.0.6=");
    QCOMPARE(after["config"]["base_url"], before["config"]["base_url"]);
    QCOMPARE(after["config"]["last_date"], "2024-05-01 10:00:00");
    QCOMPARE(after["config"]["reset"], "yes");
    // Searches the whole record as text, so the typed domain's member name may not turn up at any
    // depth.
    QCOMPARE(jsontext::compact(after).find("service_domain"), std::string::npos);
    // The top level has as many members as before, so the sign-in fills in existing sections and
    // does not add one of its own.
    QCOMPARE(after.size(), before.size());

    QVERIFY(!login.window.isVisible());
    QCOMPARE(constructed_, 1);
    // The cast gives null if the window holds some other kind of screen, which the next line turns
    // into a failure.
    auto* dashboard = dynamic_cast<FakeDashboard*>(login.window.dashboard.get());
    QVERIFY(dashboard);
    QVERIFY(dashboard->isVisible());
    // The dashboard receives the login window as its `ui` along with the same registry, while the
    // map of the login window stays without a `ui`, as checked below.
    QCOMPARE(dashboard->params.ui(), &login.window);
    QVERIFY(dashboard->params.screen() == params_.screen());
    QVERIFY(login.window.params.ui() == nullptr);  // the window's own map is unchanged
  }

  // From the first sign-in on, the client starts with the computer unless the operator said no.
  void success_startsWithComputer_unlessTurnedOff_data() {
    QTest::addColumn<QString>("stored");  // config.autostart before, "" for none
    QTest::addColumn<bool>("entry");
    QTest::newRow("first sign-in") << "" << true;
    QTest::newRow("turned off before") << "no" << false;
  }
  void success_startsWithComputer_unlessTurnedOff() {
    QFETCH(QString, stored);
    QFETCH(bool, entry);
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    // For the first row nothing is written, so the sign-in meets the record as serve() left it.
    // For the second, "no" is in place before the window is made.
    if (!stored.isEmpty())
      update_user_data([&](Json& record) { record["config"]["autostart"] = stored.toStdString(); });
    const QString entry_file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/zorvik.desktop";
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    QVERIFY(login.sign_in());
    QCOMPARE(constructed_, 1);
    // init() has deleted this file, so if it exists now this sign-in wrote it. The row "first
    // sign-in" expects the file and "yes"; "turned off before" expects no file and an unchanged
    // "no".
    QCOMPARE(QFile::exists(entry_file), entry);
    QCOMPARE(read_user_data()["config"]["autostart"], entry ? "yes" : "no");
  }

  void serviceFieldErrors_showUnderFields_windowStays() {
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    const Json before = read_user_data();
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "wrong", "127.0.0.5");
    QVERIFY(login.sign_in());
    // The form passes the client's own checks, so one request goes out and the messages below are
    // the service's answer.
    QCOMPARE(service->requests().size(), std::size_t(1));
    QCOMPARE(login.error("email"), "Mobile number or password is wrong");
    QCOMPARE(login.error("password"), "Mobile number or password is wrong");
    QCOMPARE(login.error("service_domain"), "");
    QCOMPARE(read_user_data(), before);
    QVERIFY(login.window.isVisible());
    QVERIFY(!login.window.dashboard);
    QCOMPARE(constructed_, 0);
    QVERIFY(!QFile::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/zorvik.desktop"));
  }

  void correctingAField_clearsItsMessage() {
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    LoginWindow login(params_);
    // Two things are wrong here, but the empty address list is caught in the client, so the wrong
    // password is not yet noticed and no request is made. After the list is filled in, the second
    // press reaches the service, which then complains about the password.
    login.type("school.example", "01711000000", "wrong", "");
    QVERIFY(login.sign_in());
    QCOMPARE(login.error("ips"), "Required and must be the exact given format");
    QCOMPARE(service->requests().size(), std::size_t(0));
    login.field("ips")->setText("127.0.0.5");
    QVERIFY(login.sign_in());
    QCOMPARE(login.error("ips"), "");
    QCOMPARE(login.error("password"), "Mobile number or password is wrong");
  }

  // A failure the service explained (noUpdate, field errors) shows nothing more; one without a
  // message of the service says what failed and where, in one box.
  void failedExchanges_storeNothing_data() {
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<QString>("cause");  // empty: no box
    QTest::newRow("success without ins")
        << QStringList{"--reply-body", R"({"type": "success", "title": "ok", "data": {"u": {"name": "x"}}})"}
        << "the service's reply holds no user and institution";
    QTest::newRow("success with u not an object")
        << QStringList{"--reply-body", R"({"type": "success", "title": "ok", "data": {"u": "x", "ins": {}}})"}
        << "the service's reply holds no user and institution";
    QTest::newRow("success without data") << QStringList{"--reply-body", R"({"type": "success", "title": "ok"})"}
                                          << "the service's reply holds no user and institution";
    QTest::newRow("noUpdate") << QStringList{"--reply-type", "noUpdate"} << "";
    QTest::newRow("not JSON") << QStringList{"--reply-body", "<html></html>", "--reply-status", "502"}
                              << "the reply is not the service's (HTTP 502)";
    QTest::newRow("unknown type") << QStringList{"--reply-type", "maybe"} << "the reply is not the service's";
  }
  // Every row gets as far as one request, so the outcome depends on the reply alone. An empty
  // `cause` means that no box may appear; otherwise a single box must name both the cause and the
  // service's URL.
  void failedExchanges_storeNothing() {
    QFETCH(QStringList, reply);
    QFETCH(QString, cause);
    const auto service = serve(reply);
    QVERIFY2(service->ready(), qPrintable(service->output()));
    const Json before = read_user_data();
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    // The answers are queued before the press because the box opens while sign_in() is still
    // waiting. An empty queue stands for a row that expects no box.
    DialogAnswerer answerer(cause.isEmpty() ? std::deque<DialogAnswerer::Answer>{} : std::deque{DialogAnswerer::Ok});
    QVERIFY(login.sign_in());
    QCOMPARE(service->requests().size(), std::size_t(1));
    QCOMPARE(read_user_data(), before);
    QVERIFY(login.window.isVisible());
    QCOMPARE(constructed_, 0);
    // A box left open would block the window for the operator even though the attempt has ended.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    if (cause.isEmpty()) {
      QVERIFY(answerer.seen().empty());
    } else {
      QCOMPARE(answerer.seen().size(), std::size_t(1));
      QCOMPARE(answerer.seen()[0].title, "Sign-in failed");
      QVERIFY2(answerer.seen()[0].text.contains(cause), qPrintable(answerer.seen()[0].text));
      QVERIFY2(answerer.seen()[0].text.contains(service->url()), qPrintable(answerer.seen()[0].text));
    }
    QCOMPARE(login.field("email")->text(), "01711000000");
  }

  // What the service hands the client to keep is bounded: `u` or `ins` nested deeper than 32
  // levels or larger than 256 KB is refused at sign-in, and nothing is stored.
  void outsizedUserOrIns_isRefused_nothingStored_data() {
    QTest::addColumn<QString>("member");  // "u" or "ins"
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("bytes");  // the length of a text inside the member
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ins 33 levels deep") << "ins" << 33 << 10 << false;
    QTest::newRow("u 33 levels deep") << "u" << 33 << 10 << false;
    // The text alone is 262,144 characters, exactly 256 KB, and the object around it takes the
    // member over the limit.
    QTest::newRow("ins over 256 KB") << "ins" << 1 << 256 * 1024 << false;
    QTest::newRow("u over 256 KB") << "u" << 1 << 256 * 1024 << false;
    // The accepted row sits just inside both limits: 32 levels, and 256,000 characters plus a few
    // hundred for the wrapping objects, which stays below 262,144.
    QTest::newRow("ins 32 levels and 250 KB") << "ins" << 32 << 250 * 1024 << true;
  }
  void outsizedUserOrIns_isRefused_nothingStored() {
    QFETCH(QString, member);
    QFETCH(int, depth);
    QFETCH(int, bytes);
    QFETCH(bool, accepted);
    Json inner = Json::object();
    inner["text"] = std::string(static_cast<std::size_t>(bytes), 'x');
    // The object with the text is level 1 already, so the loop wraps it depth - 1 times: a depth
    // of 33 gives 32 wrappers, and a depth of 1 gives none.
    for (int level = 1; level < depth; ++level) {
      Json outer = Json::object();
      outer["next"] = std::move(inner);
      inner = std::move(outer);
    }
    Json data = Json::object();
    data["u"] = Json{{"name", "Nadia"}};
    data["ins"] = Json{{"service_name", "School"}};
    // Both members start out small and valid and one is then overwritten, so a refusal can be due
    // only to the member named in the row.
    data[member.toStdString()] = inner;
    const Json reply{{"type", "success"}, {"title", "ok"}, {"data", data}};
    HostileService service({HostileService::Body::fixed, QByteArray::fromStdString(jsontext::compact(reply))});
    QVERIFY(service.ready());
    // This service is not started through serve(), so the record has to be pointed at it here,
    // before the window signs in.
    store_->reset(service.url());
    const Json before = read_user_data();

    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    DialogAnswerer answerer(accepted ? std::deque<DialogAnswerer::Answer>{} : std::deque{DialogAnswerer::Ok});
    QVERIFY(login.sign_in());
    if (accepted) {
      QCOMPARE(constructed_, 1);
      // Compares "ins" because the one accepted row uses that member. An accepted row for "u"
      // would need another check, since the user is stored under "user".
      QCOMPARE(read_user_data()["ins"], inner);
      return;
    }
    QCOMPARE(constructed_, 0);
    QCOMPARE(read_user_data(), before);
    QCOMPARE(answerer.seen().size(), std::size_t(1));
    QCOMPARE(answerer.seen()[0].title, "Sign-in failed");
    QCOMPARE(answerer.seen()[0].text, "Sign-in failed: the service's reply is too large");
    QVERIFY(login.window.isVisible());
  }

  void serviceDown_saysSoAndWhere_keepsTheForm() {
    // A loopback address with port 1, where this test starts no service. The same URL must show up
    // in the box.
    store_->reset("https://127.0.30.9:1/");
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    DialogAnswerer answerer({DialogAnswerer::Ok});
    QVERIFY(login.sign_in());
    QCOMPARE(answerer.seen().size(), std::size_t(1));
    QVERIFY2(answerer.seen()[0].text.contains("no reply from the service"), qPrintable(answerer.seen()[0].text));
    QVERIFY2(answerer.seen()[0].text.contains("https://127.0.30.9:1/"), qPrintable(answerer.seen()[0].text));
    QCOMPARE(login.field("service_domain")->text(), "school.example");
    QVERIFY(login.window.isVisible());
    QVERIFY(login.window.signin_button->isEnabled());
  }

  // While the service keeps silent the window answers at once, Signin is disabled, and a second
  // press starts nothing; the attempt ends when the service goes.
  void silentService_windowAnswers_secondPressDoesNothing() {
    auto service = serve({"--silent"});
    QVERIFY2(service->ready(), qPrintable(service->output()));
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    // sign_in() is not used here because it would wait for the end of the attempt, and this test
    // has to look at the window in the meantime.
    QSignalSpy finished(&login.window, &LoginScreen::signInFinished);
    login.window.on_click_signin();
    QVERIFY(login.window.signing_in());
    QVERIFY(!login.window.signin_button->isEnabled());
    // Ten times over, a zero timer must get its turn within 100 ms, which fails if the attempt
    // blocks the event loop. The 2,000 ms merely bound the waiting; the pauses of 50 ms spread the
    // probes over at least half a second.
    for (int probe = 0; probe < 10; ++probe) {
      QElapsedTimer answered;
      answered.start();
      bool ran = false;
      QTimer::singleShot(0, &login.window, [&] { ran = true; });
      QTRY_VERIFY_WITH_TIMEOUT(ran, 2000);
      QVERIFY2(answered.elapsed() < 100, qPrintable(QString::number(answered.elapsed())));
      QTest::qWait(50);
    }
    login.window.on_click_signin();  // pressed again while the first attempt runs
    QTRY_COMPARE_WITH_TIMEOUT(service->requests().size(), std::size_t(1), 5000);
    DialogAnswerer answerer({DialogAnswerer::Ok});
    // Destroying the service process is what ends the attempt. The answerer is set up before that,
    // as the failure box follows from it.
    service.reset();
    QVERIFY(finished.wait(40000));
    // Two presses but one signal: the second press did not start an attempt that would have to
    // finish as well.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(answerer.seen().size(), std::size_t(1));
    QVERIFY(login.window.signin_button->isEnabled());
    QCOMPARE(login.window.signin_button->text(), "Signin");
  }

  void enterInAnyField_signsIn_data() {
    QTest::addColumn<QString>("field");
    for (const QString& name : kFields) QTest::newRow(qPrintable(name)) << name;
  }
  void enterInAnyField_signsIn() {
    QFETCH(QString, field);
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", "127.0.0.5");
    QSignalSpy finished(&login.window, &LoginScreen::signInFinished);
    // The key press must start the sign-in by itself, so sign_in() with its own press cannot be
    // used, and the spy is again connected beforehand.
    QTest::keyClick(login.field(field), Qt::Key_Return);
    QVERIFY(!finished.isEmpty() || finished.wait(20000));
    QCOMPARE(constructed_, 1);
  }

  // Pieces that can never be a terminal are named before anything is sent; Edit keeps the form.
  // A list over 1,000 addresses is refused whole, with its reason, and nothing is sent.
  void addressListProblems_askFirst_data() {
    QTest::addColumn<QString>("ips");
    // Holds the button that answers the box, or -1 when no box is expected.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("title");
    const QString check = "Check the address list";
    QTest::newRow("valid list asks nothing") << "127.0.0.5=terminal-2.local" << -1 << true << check;
    QTest::newRow("addresses with ports ask nothing") << "127.0.0.5:4371=terminal-2.local:5005" << -1 << true << check;
    QTest::newRow("commas, edit") << "127.0.0.5,127.0.0.6" << int(DialogAnswerer::No) << false << check;
    QTest::newRow("spaces, sign in anyway") << " 127.0.0.5 =127.0.0.6" << int(DialogAnswerer::Yes) << true << check;
    QTest::newRow("one per line, edit") << "127.0.0.5\n127.0.0.6" << int(DialogAnswerer::No) << false << check;
    QStringList many;
    for (int i = 0; i < 1001; ++i) many << QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250);
    QTest::newRow("1,001 addresses, refused") << many.join('=') << int(DialogAnswerer::Ok) << false << "Not signed in";
  }
  void addressListProblems_askFirst() {
    QFETCH(QString, ips);
    QFETCH(int, answer);
    QFETCH(bool, sent);
    QFETCH(QString, title);
    const auto service = serve();
    QVERIFY2(service->ready(), qPrintable(service->output()));
    LoginWindow login(params_);
    login.type("school.example", "01711000000", "   ", ips);
    DialogAnswerer answerer(answer < 0 ? std::deque<DialogAnswerer::Answer>{}
                                       : std::deque{DialogAnswerer::Answer(answer)});
    QVERIFY(login.sign_in());
    QCOMPARE(answerer.seen().size(), std::size_t(answer < 0 ? 0 : 1));
    // Rows without a box carry a title as well, but it is not looked at.
    if (answer >= 0) QCOMPARE(answerer.seen()[0].title, title);
    QCOMPARE(service->requests().size(), std::size_t(sent ? 1 : 0));
    QCOMPARE(constructed_, sent ? 1 : 0);
    // Signing in anyway stores the list as it was typed, spaces included; it is not tidied up on
    // the way.
    if (sent) QCOMPARE(read_user_data()["config"]["ips"].get<std::string>(), ips.toStdString());
  }
};

// Widgets need a QApplication, which this macro creates before the test object.
QTEST_MAIN(SignInTest)
#include "tst_sign_in.moc"
