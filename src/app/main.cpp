#include <QApplication>

#include <iostream>

#include "Helpers.h"
#include "screens.h"
#include "StartupChoice.h"

int main(int argc, char* argv[]) {
  // The stored record is made sure of and read before any application object or window exists.
  Json record;
  try {
    ensure_user_data(kDefaultWatermark);
    record = read_user_data();
  } catch (const StoredRecordError& error) {
    std::cerr << "zorvik: " << error.what() << std::endl;
    return 1;
  }

  QApplication app(argc, argv);
  const Params params = Params().with("screen", get_screen());
  QMainWindow* window = params.screen()->construct(first_window_name(record), params);
  window->show();
  return app.exec();
}
