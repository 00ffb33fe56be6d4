#include "screens/DashboardScreen/DeviceList/Actions/DeviceListAction.h"

#include <QTimer>

#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"
#include "lib/core/GuiThread.h"
#include "lib/helpers/Helpers.h"
#include "platform/icmp/IcmpEcho.h"
#include "lib/core/StoredRecord.h"
#include "models/TableModel.h"

namespace {
const char kNoDevice[] = "NO DEVICE CONNECTED";
}

void paintDeviceList(DashboardScreen* window, const jsontext::Json& record) {
  QTimer::singleShot(0, window, [window, record] { renderPaintDeviceList(window, record); });
}

void renderPaintDeviceList(DashboardScreen* window, const jsontext::Json& record) {
  assert_gui_thread("renderPaintDeviceList");
  std::vector<std::string> pinged;
  try {
    pinged = ping_ip(split_ips(StoredRecord(record).address_list()));
  } catch (const icmp::EchoUnavailable& error) {
    window->deviceLoader->setText(QString::fromUtf8(error.what()));
    return;
  }
  if (pinged.empty()) {
    window->deviceLoader->setText(kNoDevice);
    return;
  }

  DeviceList worker(pinged, ZkLib(StoredRecord(record).comm_key(), window->params.terminals()));
  worker.start();
  worker.wait();
  if (worker.data.empty()) {
    window->deviceLoader->setText(kNoDevice);
    return;
  }

  QAbstractItemModel* earlier = window->deviceTable->model();
  window->deviceTable->setModel(new TableModel(worker.data, {"IP", "Serial", "Machine Name ", "Status"}, window->deviceTable));
  if (earlier && earlier->parent() == window->deviceTable) earlier->deleteLater();
  window->deviceTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  window->deviceTable->show();
  window->deviceLoader->setText(QString());
}
