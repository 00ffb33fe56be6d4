#include "lib/ui/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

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

bool confirm_address_problems(const std::vector<std::string>& problems, const QString& proceed) {
  QStringList lines;
  for (const std::string& problem : problems) lines << QStringLiteral("- ") + QString::fromStdString(problem);
  QMessageBox box(QMessageBox::Warning, QStringLiteral("Check the address list"),
                  QStringLiteral("These pieces of the address list will find no terminal:\n%1\n\n"
                                 "Addresses are separated by '=' only (eg: 192.168.0.1=192.168.0.2).")
                      .arg(lines.join(QLatin1Char('\n'))),
                  QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText(proceed);
  box.button(QMessageBox::No)->setText(QStringLiteral("Edit"));
  box.setDefaultButton(QMessageBox::No);
  box.setWindowModality(Qt::ApplicationModal);
  return box.exec() == QMessageBox::Yes;
}
