#include "lib/ui/Dialogs.h"

#include <QMessageBox>

#include "lib/core/GuiThread.h"

namespace {

int run_box(QMessageBox::Icon icon, const QString& title, const QString& text, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, text, buttons);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec();
}

}  // namespace

bool confirm_change() {
  assert_gui_thread("confirm_change");
  return run_box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Do you want to proceed?"),
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void show_notice(const QString& title, const QString& text) {
  assert_gui_thread("show_notice");
  run_box(QMessageBox::Information, title, text, QMessageBox::Ok);
}

void show_failure(const QString& title, const QString& text) {
  assert_gui_thread("show_failure");
  run_box(QMessageBox::Warning, title, text, QMessageBox::Ok);
}
