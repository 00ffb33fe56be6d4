// The two forms as the windows are built: classes, geometry, fonts, style sheets, texts, window
// limits, tab order, pages and tabs, and the buttons' connections.
#include <QtTest>

#include <QCursor>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>

#include <memory>

#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/LoginScreen/LoginScreen.h"
#include "support/TestStore.h"
#include "ui_dashboard_ui.h"
#include "ui_login_ui.h"

namespace {

// The style sheets are compared as whole strings, so the spaces before some line breaks and the
// missing final newline are part of the expected value. Tidying the whitespace here makes the
// matching rows fail.
const QString kGreen = QStringLiteral("border: none;\nbackground-color: #27ae60; \ncolor: white;\nfont-size: 20px;");
const QString kYellow = QStringLiteral("border: none;\nbackground-color: #f1c40f; \ncolor: white;\nfont-size: 20px;");
const QString kRed = QStringLiteral("color: rgb(252, 0, 9);");
const QString kLoginSheet = QStringLiteral(
    "QLineEdit:focus {\n    outline: none;\n}\nQLineEdit {\n    padding: 6px;\n}");

// The bare forms as the designer file builds them, without the windows' own construction.
struct LoginForm : QMainWindow, Ui_LoginScreen {
  // setupUi() fills the inherited public members and parents the widgets to this window, so tests
  // can reach them both as f->name and through findChild().
  LoginForm() { setupUi(this); }
};
struct DashboardForm : QMainWindow, Ui_DashboardScreen {
  DashboardForm() { setupUi(this); }
};

// Both forms are built on the first call, whichever one is asked for, and then shared by every
// test that calls this. They are created here rather than as globals because widgets need a
// running QApplication. Nothing resets or deletes them, so tests must only read them; a changed
// text or page index would leak into later rows. A name other than "login" returns the dashboard.
QWidget* form(const QString& which) {
  // Polished as a shown window is, so that the inherited fonts have been resolved.
  static LoginForm* login = [] {
    auto* f = new LoginForm;
    f->ensurePolished();
    return f;
  }();
  static DashboardForm* dashboard = [] {
    auto* f = new DashboardForm;
    f->ensurePolished();
    return f;
  }();
  // The two pointers have unrelated class types, so one branch is cast to QWidget* to give the
  // conditional expression a common type. Callers that need the form's members cast back with
  // static_cast, which is valid only for the matching name.
  return which == QLatin1String("login") ? static_cast<QWidget*>(login) : dashboard;
}

// QPlainTextEdit has no "text" property; its content is exposed as plain text instead. Without the
// special case, property() would return an invalid QVariant, which converts to an empty string and
// hides whatever the editor holds.
QString text_of(QWidget* widget) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) return edit->toPlainText();
  return widget->property("text").toString();
}

}  // namespace

// Qt Test runs the private slots as test functions, in declaration order, and a slot named X_data
// fills the table that X then runs through once per row. Checks on the designer's result use the
// shared bare forms from form(), while checks on start-up, focus, images and clicks construct real
// LoginScreen and DashboardScreen objects locally, so that their changes end with the test.
class FormsTest : public QObject {
  Q_OBJECT

 private:
  // As a member it is constructed before the first test and outlives all of them, so it is in
  // place whenever a real window is built. It sits outside the slots section because it is not a
  // test.
  TestStore store_;

 private slots:
  // Qt Test calls this before any other slot, and a failure here stops the rest from running
  // against an unusable store.
  void initTestCase() { QVERIFY(store_.valid()); }

  // One row per widget. A null rectangle, a zero point size or a null string switches off the
  // corresponding check in widgets(), so a row states only what the form itself fixes.
  void widgets_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");  // null: placed by a layout
    QTest::addColumn<int>("pointSize");   // 0: not checked
    QTest::addColumn<QString>("styleSheet");
    QTest::addColumn<QString>("text");  // null: the widget has no text
    QTest::addColumn<QString>("placeholder");

    // Null and empty strings compare equal in Qt, so the two are told apart with isNull(): a null
    // string means "do not check", while a non-null empty one means "must be empty".
    const QString none;
    const QString empty = QLatin1String("");
    // The values must be streamed in the order and with the types of the addColumn() calls above.
    // The window is part of the tag because names such as label_2 and label_6 occur in both forms.
    // Leaving out the placeholder passes a null string, so it is not checked.
    auto row = [](const char* window, const char* name, const char* cls, QRect geometry, int points,
                  const QString& sheet, const QString& text, const QString& placeholder = QString()) {
      QTest::addRow("%s/%s", window, name)
          << QString::fromLatin1(window) << QString::fromLatin1(name) << QString::fromLatin1(cls) << geometry << points
          << sheet << text << placeholder;
    };

    // The main window places its central widget, so no rectangle is expected. The 14 points are
    // the window's font, inherited by widgets that set no size of their own.
    row("login", "centralwidget", "QWidget", QRect(), 14, empty, none);
    row("login", "label", "QLabel", QRect(240, 40, 291, 51), 14, empty, empty);
    row("login", "label_2", "QLabel", QRect(320, 120, 151, 31), 14, empty, "ZORVIK SIGNIN");
    // The four field groups repeat every 100 pixels: captions at y 146, 246, 346 and 446, inputs
    // at 180, 280, 380 and 480, error labels at 220, 320, 420 and 520. An input is 38 high, so the
    // first ends at 218 and its error label starts 2 pixels below. Moving one group means moving
    // all three of its rows.
    row("login", "label_5", "QLabel", QRect(240, 146, 291, 26), 14, empty, "Domain");
    row("login", "service_domain", "QLineEdit", QRect(240, 180, 291, 38), 14, empty, empty, "Service Domain");
    row("login", "service_domain_error", "QLabel", QRect(240, 220, 420, 20), 11, kRed, empty);
    row("login", "label_3", "QLabel", QRect(240, 246, 291, 26), 14, empty, "Mobile Number");
    row("login", "email", "QLineEdit", QRect(240, 280, 291, 38), 14, empty, empty, "Mobile number");
    row("login", "email_error", "QLabel", QRect(240, 320, 420, 20), 11, kRed, empty);
    row("login", "label_4", "QLabel", QRect(240, 346, 291, 26), 14, empty, "Password");
    row("login", "password", "QLineEdit", QRect(240, 380, 291, 38), 14, empty, empty, "Enter your password");
    row("login", "password_error", "QLabel", QRect(240, 420, 420, 20), 11, kRed, empty);
    row("login", "label_6", "QLabel", QRect(240, 446, 291, 26), 14, empty, "IPS");
    row("login", "ips", "QLineEdit", QRect(240, 480, 291, 38), 14, empty, empty, "192.168.0.1=192.168.1.1");
    row("login", "ips_error", "QLabel", QRect(240, 520, 420, 20), 11, kRed, empty);
    row("login", "signin_button", "QPushButton", QRect(420, 550, 113, 32), 14, empty, "Signin");
    row("login", "serverLabel", "QLabel", QRect(20, 0, 64, 40), 11, empty, "Server:");
    row("login", "server_url", "QLineEdit", QRect(84, 0, 586, 40), 11, empty, empty, "https://attendance.example.org/");
    row("login", "changeServerBtn", "QPushButton", QRect(680, 0, 100, 40), 11, empty, "Change");

    // Dashboard rows pass 0 as the point size, so fonts are not compared there. Widgets held by a
    // layout, a stack or the window itself have no rectangle either; their places are checked in
    // dashboard_layouts() and dashboard_pages_and_tabs().
    row("dashboard", "centralwidget", "QWidget", QRect(), 0, empty, none);
    row("dashboard", "label_7", "QLabel", QRect(), 0, empty, empty);
    row("dashboard", "ins", "QLabel", QRect(), 0, empty, "ins");
    row("dashboard", "line", "QFrame", QRect(), 0, empty, none);
    row("dashboard", "welcome_text", "QLabel", QRect(), 0, empty, "wc");
    row("dashboard", "pushButton_4", "QPushButton", QRect(), 0, "border: none;\nbackground-color: red;\ncolor: white;",
        "Logout");
    row("dashboard", "label_6", "QLabel", QRect(), 0, empty, empty);
    row("dashboard", "pushButton_3", "QPushButton", QRect(), 0, kGreen, "Devices");
    row("dashboard", "pushButton_2", "QPushButton", QRect(), 0, kYellow, "Push");
    row("dashboard", "pushButton", "QPushButton", QRect(), 0, kGreen, "User Settings");
    row("dashboard", "historyButton", "QPushButton", QRect(), 0,
        "border: none;\nbackground-color: #2980b9;\ncolor: white;\nfont-size: 20px;", "History");
    row("dashboard", "slider", "QStackedWidget", QRect(), 0, empty, none);
    row("dashboard", "devices", "QWidget", QRect(), 0, empty, none);
    row("dashboard", "deviceTable", "QTableView", QRect(10, 10, 761, 251), 0, empty, none);
    row("dashboard", "deviceLoader", "QLabel", QRect(180, 150, 411, 20), 0, empty, "Loading...");
    row("dashboard", "push", "QWidget", QRect(), 0, empty, none);
    row("dashboard", "lastUpdate", "QLabel", QRect(160, 0, 431, 20), 0, empty, empty);
    row("dashboard", "nextPush", "QLabel", QRect(160, 60, 431, 20), 0, empty, empty);
    row("dashboard", "pushLoader", "QLabel", QRect(60, 100, 631, 40), 0, empty, empty);
    row("dashboard", "lastAccepted", "QLabel", QRect(60, 22, 631, 20), 0, empty, empty);
    row("dashboard", "pushDetail", "QLabel", QRect(60, 142, 631, 40), 0, empty, empty);
    row("dashboard", "pushHealth", "QLabel", QRect(60, 78, 631, 22), 0, empty, empty);
    row("dashboard", "terminalHealth", "QLabel", QRect(30, 186, 711, 110), 0, empty, empty);
    row("dashboard", "settings", "QWidget", QRect(), 0, empty, none);
    row("dashboard", "widget", "QWidget", QRect(10, 10, 761, 281), 0, empty, none);
    // Rectangles are relative to the parent, not to the window. This one lies inside "widget",
    // which is 761 wide: 10 on the left plus 741 leaves 10 on the right.
    row("dashboard", "tabWidget", "QTabWidget", QRect(10, 10, 741, 251), 0, empty, none);
    row("dashboard", "userIps", "QPlainTextEdit", QRect(10, 10, 701, 141), 0, empty, empty);
    row("dashboard", "commKeyLabel", "QLabel", QRect(10, 156, 230, 26), 0, empty, "Communication key (0 = none)");
    // The null text leaves the number shown in the spin box unchecked.
    row("dashboard", "commKey", "QSpinBox", QRect(245, 156, 140, 26), 0, empty, none);
    row("dashboard", "pushButton_5", "QPushButton", QRect(640, 190, 75, 23), 0, empty, "Save");
    row("dashboard", "label_2", "QLabel", QRect(10, 190, 621, 16), 0, empty,
        "Must obtained format  ip = ip = ip  ( eg: 192.168.0.1=192.168.0.1)");
    row("dashboard", "userDomain", "QLineEdit", QRect(230, 80, 291, 20), 0, empty, empty, "");
    row("dashboard", "saveDomainBtn", "QPushButton", QRect(530, 78, 75, 23), 0, empty, "Save");
    row("dashboard", "resetBtn", "QPushButton", QRect(330, 100, 75, 23), 0, empty, "Reset");
    row("dashboard", "startWithComputer", "QCheckBox", QRect(20, 20, 691, 23), 0, empty,
        "Start Zorvik when I sign in to this computer");
    row("dashboard", "statusbar", "QStatusBar", QRect(), 0, empty, none);
  }

  void widgets() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(int, pointSize);
    QFETCH(QString, styleSheet);
    QFETCH(QString, text);
    QFETCH(QString, placeholder);

    // The search is recursive and by exact name. Requiring exactly one match catches both a
    // missing widget and a duplicated name, and makes first() valid.
    const QList<QWidget*> found = form(window)->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* widget = found.first();
    // The comparison is with the exact class, so replacing a widget by a subclass with its own
    // meta-object fails even though it would behave the same.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    if (!geometry.isNull()) QCOMPARE(widget->geometry(), geometry);
    if (pointSize != 0) QCOMPARE(widget->font().pointSize(), pointSize);
    // styleSheet() returns only what was set on the widget itself. Login widgets therefore expect
    // an empty sheet although the window's sheet styles them.
    QCOMPARE(widget->styleSheet(), styleSheet);
    if (!text.isNull()) QCOMPARE(text_of(widget), text);
    if (!placeholder.isNull()) QCOMPARE(widget->property("placeholderText").toString(), placeholder);
  }

  void properties_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    // The type stored in the expected QVariant matters: properties() compares an int numerically
    // and any other type as a whole variant.
    auto row = [](const char* window, const char* name, const char* property, const QVariant& expected) {
      QTest::addRow("%s/%s/%s", window, name, property)
          << QString::fromLatin1(window) << QString::fromLatin1(name) << QByteArray(property) << expected;
    };
    // Enumerators are stored as plain int so that their rows take the numeric comparison in
    // properties().
    const int hand = Qt::PointingHandCursor;
    const int centred = Qt::AlignCenter;

    row("login", "label", "scaledContents", true);
    row("login", "service_domain", "echoMode", int(QLineEdit::Normal));
    row("login", "email", "echoMode", int(QLineEdit::Normal));
    row("login", "password", "echoMode", int(QLineEdit::Password));
    row("login", "ips", "echoMode", int(QLineEdit::Normal));
    row("login", "signin_button", "cursor", hand);

    row("dashboard", "label_7", "maximumSize", QSize(300, 50));
    row("dashboard", "label_7", "scaledContents", true);
    row("dashboard", "line", "frameShape", int(QFrame::VLine));
    row("dashboard", "line", "frameShadow", int(QFrame::Sunken));
    row("dashboard", "pushButton_4", "minimumSize", QSize(70, 20));
    for (const char* button : {"pushButton_3", "pushButton_2", "pushButton"}) {
      row("dashboard", button, "minimumSize", QSize(0, 60));
      row("dashboard", button, "cursor", hand);
    }
    row("dashboard", "deviceLoader", "alignment", centred);
    row("dashboard", "deviceLoader", "wordWrap", true);
    // Five labels with three properties each give fifteen rows, each reported under its own tag.
    for (const char* label : {"lastUpdate", "nextPush", "pushLoader", "lastAccepted", "pushDetail"}) {
      row("dashboard", label, "alignment", centred);
      row("dashboard", label, "wordWrap", true);
      row("dashboard", label, "textFormat", int(Qt::PlainText));
    }
    // These are the pages the bare form opens on: settings (2) and the second tab (1). A real
    // DashboardScreen moves the slider to page 1, as navigation_buttons_change_the_page() checks.
    row("dashboard", "slider", "currentIndex", 2);
    row("dashboard", "tabWidget", "currentIndex", 1);
  }

  void properties() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    QWidget* widget = form(window)->findChild<QWidget*>(name);
    // A failed QVERIFY returns from the test, which keeps a misspelled widget name from being
    // dereferenced below.
    QVERIFY(widget);
    QVariant actual = widget->property(property.constData());
    // An unknown property gives an invalid variant whose toInt() is 0. Since QLineEdit::Normal is
    // also 0, a misspelled "echoMode" would otherwise pass.
    QVERIFY2(actual.isValid(), property.constData());
    // The property holds a QCursor object, so it is reduced to its shape to be comparable with the
    // int in the table.
    if (property == "cursor") actual = int(qvariant_cast<QCursor>(actual).shape());
    // Enum and flag properties come back as variants of their own type, so they are compared by
    // number. Booleans and sizes are compared as they are.
    if (expected.typeId() == QMetaType::Int) {
      QCOMPARE(actual.toInt(), expected.toInt());
    } else {
      QCOMPARE(actual, expected);
    }
  }

  void login_window() {
    auto* window = static_cast<LoginForm*>(form("login"));
    QCOMPARE(window->objectName(), QStringLiteral("LoginScreen"));
    QCOMPARE(window->windowTitle(), QStringLiteral("OSKARN ZORVIK LOGIN | 5.0.3"));
    QCOMPARE(window->size(), QSize(800, 600));
    // Equal minimum and maximum sizes make the login window's size fixed.
    QCOMPARE(window->minimumSize(), QSize(800, 600));
    QCOMPARE(window->maximumSize(), QSize(800, 600));
    QCOMPARE(window->font().pointSize(), 14);
    QCOMPARE(window->styleSheet(), kLoginSheet);
    QCOMPARE(window->centralWidget(), window->centralwidget);
    // With no layout, nothing moves the login widgets, which is why their rows in widgets_data()
    // can carry exact rectangles.
    QVERIFY(!window->centralwidget->layout());
    // findChild() only looks. QMainWindow's menuBar() and statusBar() create the bar when it is
    // absent, so calling them here would produce the very thing being ruled out.
    QVERIFY(!window->findChild<QMenuBar*>());
    QVERIFY(!window->findChild<QStatusBar*>());
  }

  void login_tab_order() {
    LoginScreen window{Params()};
    window.show();
    // Keyboard focus is given only in an active window; without this wait, focusWidget() could
    // still be null when the first key is sent.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.service_domain->setFocus();
    // Expected stops in order. Focus is set on the first by hand, so the loop starts at 1 and
    // checks the four moves between them.
    const QList<QWidget*> order{window.service_domain, window.email, window.password, window.ips, window.signin_button};
    for (int i = 1; i < order.size(); ++i) {
      // The key goes to whichever widget has the focus now, so each step builds on the previous
      // one, and a wrong stop fails at once in the next comparison.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
  }

  void dashboard_window() {
    auto* window = static_cast<DashboardForm*>(form("dashboard"));
    QCOMPARE(window->objectName(), QStringLiteral("DashboardScreen"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Zorvik 5.0.3 | Dashboard"));
    QCOMPARE(window->size(), QSize(800, 500));
    QCOMPARE(window->minimumSize(), QSize(800, 500));
    // The maximum is one pixel higher than the minimum, so the height can be 500 or 501 while the
    // width stays 800. dashboard_size_limits_hold() relies on both values.
    QCOMPARE(window->maximumSize(), QSize(800, 501));
    QCOMPARE(window->centralWidget(), window->centralwidget);
    // The central widget's own layout is the outer grid; dashboard_layouts() walks down from it.
    QCOMPARE(window->centralwidget->layout(), window->gridLayout_2);
    QCOMPARE(window->statusBar(), window->statusbar);
    QVERIFY(window->statusbar->currentMessage().isEmpty());
  }

  // Walks the layout tree from the outer grid: the header in row 0, a blank label in row 1, the
  // navigation buttons in row 5 and the page stack in row 6. Positions and item order are compared
  // by pointer, so adding or moving a widget in the designer needs a change here.
  void dashboard_layouts() {
    auto* f = static_cast<DashboardForm*>(form("dashboard"));
    QGridLayout* grid = f->gridLayout_2;
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(grid->itemAtPosition(0, 0)->layout(), f->horizontalLayout_4);
    QLayoutItem* blank = grid->itemAtPosition(1, 0);
    QCOMPARE(blank->widget(), f->label_6);
    // The alignment belongs to the layout item, not to the label, so it is read from the item
    // rather than through the widget's properties.
    QCOMPARE(blank->alignment(), Qt::AlignHCenter);
    // itemAtPosition() returns null for a cell that nothing covers. These rows are unused, which
    // is why the next items sit at 5 and 6 rather than 2 and 3.
    for (int empty_row : {2, 3, 4}) QVERIFY(!grid->itemAtPosition(empty_row, 0));
    QCOMPARE(grid->itemAtPosition(5, 0)->layout(), f->horizontalLayout);
    QCOMPARE(grid->itemAtPosition(6, 0)->layout(), f->verticalLayout_3);
    // itemAtPosition() also finds an item that merely spans the cell, so the checks above do not
    // rule out spanning. This loop does, by requiring one row and one column for every item.
    for (int i = 0; i < grid->count(); ++i) {
      int row, column, rows, columns;
      grid->getItemPosition(i, &row, &column, &rows, &columns);
      QCOMPARE(rows, 1);
      QCOMPARE(columns, 1);
    }

    QHBoxLayout* header = f->horizontalLayout_4;
    // The spacer counts as an item, so there are five widgets and one spacer, and the widgets
    // after it start at index 2.
    QCOMPARE(header->count(), 6);
    QCOMPARE(header->itemAt(0)->widget(), f->label_7);
    QSpacerItem* spacer = header->itemAt(1)->spacerItem();
    // spacerItem() returns null for an item that holds a widget, so this must come before the
    // spacer is read.
    QVERIFY(spacer);
    QCOMPARE(spacer->sizeHint(), QSize(40, 20));
    // The expanding width takes up the free space and pushes the items after the spacer to the
    // right edge.
    QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(header->itemAt(2)->widget(), f->ins);
    QCOMPARE(header->itemAt(3)->widget(), f->line);
    QCOMPARE(header->itemAt(4)->widget(), f->welcome_text);
    QCOMPARE(header->itemAt(5)->widget(), f->pushButton_4);

    // On screen the order is Devices, Push, History, User Settings; the numbers in the object
    // names do not follow it.
    QCOMPARE(f->horizontalLayout->count(), 4);
    QCOMPARE(f->horizontalLayout->itemAt(0)->widget(), f->pushButton_3);
    QCOMPARE(f->horizontalLayout->itemAt(1)->widget(), f->pushButton_2);
    QCOMPARE(f->horizontalLayout->itemAt(2)->widget(), f->historyButton);
    QCOMPARE(f->horizontalLayout->itemAt(3)->widget(), f->pushButton);
    QCOMPARE(f->verticalLayout_3->count(), 1);
    QCOMPARE(f->verticalLayout_3->itemAt(0)->widget(), f->slider);
  }

  // Fixes the page and tab indices that other tests use as bare numbers, such as slider page 1 for
  // push and tab 2 for "Reset". It then checks which page each control was placed on.
  void dashboard_pages_and_tabs() {
    auto* f = static_cast<DashboardForm*>(form("dashboard"));
    QCOMPARE(f->slider->count(), 3);
    QCOMPARE(f->slider->widget(0), f->devices);
    QCOMPARE(f->slider->widget(1), f->push);
    QCOMPARE(f->slider->widget(2), f->settings);
    QCOMPARE(f->widget->parentWidget(), f->settings);
    QCOMPARE(f->tabWidget->parentWidget(), f->widget);
    QCOMPARE(f->tabWidget->count(), 4);
    const QList<QWidget*> pages{f->tab, f->tab_2, f->tab_3, f->tab_4};
    const QStringList titles{"IPS", "Server", "Reset", "Startup"};
    for (int i = 0; i < 4; ++i) {
      // The tab widget keeps its pages in an inner stack, so a page's parentWidget() is not
      // tabWidget itself. Asking by index avoids that and checks the order too.
      QCOMPARE(f->tabWidget->widget(i), pages[i]);
      QCOMPARE(f->tabWidget->tabText(i), titles[i]);
    }
    QCOMPARE(f->userIps->parentWidget(), f->tab);
    QCOMPARE(f->pushButton_5->parentWidget(), f->tab);
    QCOMPARE(f->label_2->parentWidget(), f->tab);
    QCOMPARE(f->userDomain->parentWidget(), f->tab_2);
    QCOMPARE(f->saveDomainBtn->parentWidget(), f->tab_2);
    QCOMPARE(f->resetBtn->parentWidget(), f->tab_3);
    QCOMPARE(f->startWithComputer->parentWidget(), f->tab_4);
    QVERIFY(!f->deviceTable->model());
    QCOMPARE(f->deviceLoader->parentWidget(), f->devices);
  }

  // The icon and logo come from the working directory (the source tree under ctest).
  void windows_load_their_images() {
    // The path is relative, so a run from the wrong directory fails here with a clear cause
    // instead of at the icon checks below.
    QVERIFY(QFile::exists("assets/common/icon.ico"));
    LoginScreen login{Params()};
    QVERIFY(!login.windowIcon().isNull());
    // A QIcon made from a file name can be non-null even when nothing was loaded. Only a non-empty
    // size list shows that an image was read.
    QVERIFY(!login.windowIcon().availableSizes().isEmpty());
    QVERIFY(!login.label->pixmap().isNull());
    QVERIFY(login.label->text().isEmpty());
    DashboardScreen dashboard{Params()};
    QVERIFY(!dashboard.windowIcon().availableSizes().isEmpty());
    QVERIFY(!dashboard.label_7->pixmap().isNull());
  }

  void missing_images_leave_defaults() {
    // The working directory belongs to the whole process, so it is saved here to be put back for
    // the tests that follow.
    const QString here = QDir::currentPath();
    QTemporaryDir elsewhere;
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    LoginScreen login{Params()};
    DashboardScreen dashboard{Params()};
    // Restored before the checks, because a failing check returns from the function at once and
    // would leave later tests in the temporary directory.
    QDir::setCurrent(here);
    QVERIFY(login.windowIcon().availableSizes().isEmpty());
    QVERIFY(login.label->pixmap().isNull());
    QVERIFY(dashboard.label_7->pixmap().isNull());
    QCOMPARE(dashboard.windowTitle(), QStringLiteral("Zorvik 5.0.3 | Dashboard"));
  }

  void dashboard_size_limits_hold() {
    DashboardScreen window{Params()};
    // The test never calls show(), so the window must have shown itself during construction.
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMaximized);
    // Resizing beyond the limits is clamped in each direction separately: 1200x900 becomes 800x501
    // and 300x200 becomes 800x500.
    window.resize(1200, 900);
    QCOMPARE(window.size(), QSize(800, 501));
    window.resize(300, 200);
    QCOMPARE(window.size(), QSize(800, 500));
  }

  void navigation_buttons_change_the_page() {
    DashboardScreen window{Params()};
    QCOMPARE(window.slider->currentIndex(), 1);
    // Waits in the event loop until the label has text, so the start-up work is over before the
    // first click. A page switch still pending at that point could undo the click and make the
    // checks below depend on timing.
    QTRY_VERIFY(!window.lastUpdate->text().isEmpty());  // queued work has run
    QTest::qWait(10);                                   // and the 3 ms switch to the push page
    QCOMPARE(window.slider->currentIndex(), 1);

    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(window.slider->currentWidget(), window.settings);
    QCOMPARE(window.tabWidget->currentWidget(), window.tab_2);  // first visit shows "Domain"

    QTest::mouseClick(window.pushButton_2, Qt::LeftButton);
    QCOMPARE(window.slider->currentWidget(), window.push);

    // Tab 2 differs from the tab seen on the first visit, so the last check can tell a kept tab
    // from one that is selected again. It is set while the push page is showing, before the second
    // visit to settings.
    window.tabWidget->setCurrentIndex(2);
    QTest::mouseClick(window.pushButton, Qt::LeftButton);
    QCOMPARE(window.slider->currentWidget(), window.settings);
    QCOMPARE(window.tabWidget->currentIndex(), 2);  // the tab stays as the operator left it
  }

  // The slots behind these are filled by their own features; here the exact wiring is checked:
  // disconnect() reports whether that very signal-to-slot connection existed.
  void other_buttons_are_connected() {
    // The checks take the wiring apart as they go, so they need a window of their own, whose
    // buttons no longer work afterwards.
    DashboardScreen d{Params()};
    QVERIFY(QObject::disconnect(d.pushButton_3, &QPushButton::clicked, &d, &DashboardScreen::onClickDevices));
    QVERIFY(QObject::disconnect(d.pushButton_4, &QPushButton::clicked, &d, &DashboardScreen::onClickLogout));
    QVERIFY(QObject::disconnect(d.pushButton_5, &QPushButton::clicked, &d, &DashboardScreen::onClickUpdateIps));
    QVERIFY(QObject::disconnect(d.resetBtn, &QPushButton::clicked, &d, &DashboardScreen::onClickResetUpload));
    QVERIFY(QObject::disconnect(d.saveDomainBtn, &QPushButton::clicked, &d, &DashboardScreen::onClickUpdateBaseUrl));
    QVERIFY(QObject::disconnect(d.pushButton_2, &QPushButton::clicked, &d, &DashboardScreen::onClickPush));
    QVERIFY(QObject::disconnect(d.pushButton, &QPushButton::clicked, &d, &DashboardScreen::onClickSettings));
    QVERIFY(QObject::disconnect(d.historyButton, &QPushButton::clicked, &d, &DashboardScreen::onClickHistory));
    // clicked is emitted when the user toggles the box, not when the program calls setChecked(),
    // so code that sets the box to match a stored state does not trigger this slot.
    QVERIFY(
        QObject::disconnect(d.startWithComputer, &QCheckBox::clicked, &d, &DashboardScreen::onClickStartWithComputer));
    // Null receiver and method match any connection of this signal, and a false result means none
    // was left. This must follow the named disconnect above, which removes the expected one first.
    QVERIFY(!QObject::disconnect(d.startWithComputer, &QCheckBox::clicked, nullptr, nullptr));
    // Each button has exactly its one connection.
    QVERIFY(!QObject::disconnect(d.pushButton_3, &QPushButton::clicked, nullptr, nullptr));
    QVERIFY(!QObject::disconnect(d.resetBtn, &QPushButton::clicked, nullptr, nullptr));

    LoginScreen login{Params()};
    QVERIFY(QObject::disconnect(login.signin_button, &QPushButton::clicked, &login, &LoginScreen::on_click_signin));
    QVERIFY(!QObject::disconnect(login.signin_button, &QPushButton::clicked, nullptr, nullptr));
  }
};

QTEST_MAIN(FormsTest)
#include "tst_forms.moc"
