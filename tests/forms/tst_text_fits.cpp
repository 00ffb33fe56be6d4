// Every label, button and placeholder of both forms shows its whole text at its own font: no
// text is cut by the widget that holds it. The error labels are checked with the longest message
// they can show.
#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTabWidget>

#include <memory>

#include "ui_dashboard_ui.h"
#include "ui_login_ui.h"

namespace {

struct LoginForm : QMainWindow, Ui_LoginScreen {
  LoginForm() { setupUi(this); }
};
struct DashboardForm : QMainWindow, Ui_DashboardScreen {
  DashboardForm() { setupUi(this); }
};

// The longest text each error label of the sign-in form is given.
const QString kLongestErrors[][2] = {
    {"service_domain_error", "Required"},
    {"email_error", "Must be a valid number"},
    {"password_error", "Required"},
    {"ips_error", "Required and must be the exact given format"},
};

QString shown_text(QWidget* widget) {
  for (const auto& [name, message] : kLongestErrors) {
    if (widget->objectName() == name) return message;
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->placeholderText();
  return QString();
}

// What is missing of the text, or "" when it shows whole.
QString cut_of(QWidget* widget) {
  const QString text = shown_text(widget);
  if (text.isEmpty()) return QString();
  const QFontMetrics metrics(widget->font());
  const QSize needed(metrics.horizontalAdvance(text), metrics.height());
  QSize room = widget->contentsRect().size();
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->wordWrap()) {
      const QRect wrapped = metrics.boundingRect(QRect(QPoint(), room), Qt::TextWordWrap, text);
      return wrapped.height() <= room.height()
                 ? QString()
                 : QStringLiteral("needs %1 px of height, has %2").arg(wrapped.height()).arg(room.height());
    }
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // A push button keeps a margin of its own around the text.
    room = button->size() - QSize(8, 4);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // The line edit's own minimum holds its frame and the style sheet's padding around one line.
    const QSize frame = edit->minimumSizeHint() - QSize(0, metrics.height());
    room = edit->size() - QSize(0, frame.height()) - QSize(16, 0);
  }
  QStringList missing;
  if (needed.width() > room.width())
    missing << QStringLiteral("needs %1 px of width, has %2").arg(needed.width()).arg(room.width());
  if (needed.height() > room.height())
    missing << QStringLiteral("needs %1 px of height, has %2").arg(needed.height()).arg(room.height());
  return missing.join(QStringLiteral(", "));
}

}  // namespace

class TextFitsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyTextShowsWhole_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    login_ = std::make_unique<LoginForm>();
    dashboard_ = std::make_unique<DashboardForm>();
    for (auto [window, form] : {std::pair{"login", static_cast<QWidget*>(login_.get())},
                                std::pair{"dashboard", static_cast<QWidget*>(dashboard_.get())}}) {
      // Shown, so that the layouts have placed their widgets and the style sheets' fonts apply.
      form->show();
      QVERIFY(QTest::qWaitForWindowExposed(form));
      for (QWidget* widget : form->findChildren<QWidget*>()) {
        widget->ensurePolished();
        if (shown_text(widget).isEmpty()) continue;
        QTest::addRow("%s/%s", window, qPrintable(widget->objectName()))
            << QString::fromLatin1(window) << widget->objectName();
        widgets_[widget->objectName() + QLatin1Char('@') + QString::fromLatin1(window)] = widget;
      }
    }
  }

  void everyTextShowsWhole() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QWidget* widget = widgets_.value(name + QLatin1Char('@') + window);
    QVERIFY(widget);
    const QString cut = cut_of(widget);
    QVERIFY2(cut.isEmpty(), qPrintable(QStringLiteral("'%1' is cut: %2").arg(shown_text(widget), cut)));
  }

 private:
  std::unique_ptr<LoginForm> login_;
  std::unique_ptr<DashboardForm> dashboard_;
  QHash<QString, QWidget*> widgets_;
};

QTEST_MAIN(TextFitsTest)
#include "tst_text_fits.moc"
