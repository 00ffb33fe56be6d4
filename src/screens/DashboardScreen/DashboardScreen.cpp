#include "DashboardScreen.h"

DashboardScreen::DashboardScreen(const Params& params_, QWidget* parent) : QMainWindow(parent), params(params_) {
  setupUi(this);
  showMaximized();
}
