/*
 * Fills the dashboard's device table from a sweep on a worker thread, so that the window keeps
 * answering. A request is queued on the event loop, starts a DeviceList worker there, and the
 * worker's finished signal brings the rows back to the GUI thread. The window's device_fill ties
 * these steps together: it bars a second fill while one runs, and callbacks compare it with their
 * own worker to drop results of a replaced one.
 */
#include "screens/DashboardScreen/DeviceList/Actions/DeviceListAction.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "lib/core/GuiThread.h"
#include "lib/core/StoredRecord.h"
#include "lib/helpers/Helpers.h"
#include "models/TableModel.h"
#include "screens/DashboardScreen/DashboardScreen.h"
#include "screens/DashboardScreen/DeviceList/Threds/DeviceListThred.h"
#include "screens/DashboardScreen/PushTerminals/PushTerminalRows.h"

namespace {

const char kNoDevice[] = "NO DEVICE CONNECTED";

// The finished fill's rows, on the GUI thread.
void show_rows(DashboardScreen* window, const DeviceList& worker) {
  assert_gui_thread("the device table");
  if (worker.sweep_error) {
    window->deviceLoader->setText(QString::fromStdString(*worker.sweep_error));
    return;
  }
  // Rows are added to copies, so the name loop below, which reads worker.data, remembers names of
  // swept terminals only.
  std::vector<DeviceRow> rows = worker.data;
  std::vector<std::string> reasons = worker.reasons;
  append_push_terminal_rows(window->push_receiver(), rows, reasons);
  if (rows.empty()) {
    window->deviceLoader->setText(kNoDevice);
    return;
  }
  for (const DeviceRow& row : worker.data) {
    if (row[3] == "Active") window->remember_terminal_name(row[0], row[2]);
  }
  // Read before setModel, which replaces the model without deleting it. Only a model parented to
  // the table, as those made here are, is deleted afterwards.
  QAbstractItemModel* earlier = window->deviceTable->model();
  window->deviceTable->setModel(
      new TableModel(rows, {"IP", "Serial", "Machine Name ", "Status"}, reasons, window->deviceTable));
  if (earlier && earlier->parent() == window->deviceTable) earlier->deleteLater();
  window->deviceTable->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Each column as wide as its longest text, so that serials and names never wrap.
  window->deviceTable->setWordWrap(false);
  window->deviceTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  window->deviceTable->show();
  window->deviceLoader->setText(QString());
}

}  // namespace

void paintDeviceList(DashboardScreen* window, const jsontext::Json& record) {
  // With the window as context, the call is dropped if the window is destroyed first; the record
  // is captured by value because the caller's may be gone by then.
  QTimer::singleShot(0, window, [window, record] { renderPaintDeviceList(window, record); });
}

void renderPaintDeviceList(DashboardScreen* window, const jsontext::Json& record) {
  assert_gui_thread("renderPaintDeviceList");
  // Tested here as well as at the click: of two queued requests, the second finds the first one's
  // worker running and returns.
  if (window->device_fill_running()) return;
  const StoredRecord stored(record);
  auto worker = std::make_unique<DeviceList>(
      split_ips(stored.address_list()), [](const std::vector<std::string>& pieces) { return ping_ip(pieces); },
      ZkLib(stored.comm_key(), window->params.terminals()), system_host_lookup());
  // While a push cycle's read holds a terminal, the loader says so ("preparing the log").
  const QPointer<QLabel> loader = window->deviceLoader;
  // Serves only as an identity to compare with device_fill; it is not dereferenced.
  const DeviceList* filling = worker.get();
  worker->on_wait = [window = QPointer<DashboardScreen>(window), loader, filling](const std::string& text) {
    post_to_gui([window, loader, filling, text] {
      if (window && loader && window->device_fill.get() == filling)
        loader->setText(QStringLiteral("Loading device list... ") + QString::fromStdString(text));
    });
  };
  const DeviceList* started = worker.get();
  // Emitted on the worker's thread; the window's context runs the slot on the GUI thread.
  QObject::connect(started, &QThread::finished, window, [window, started] {
    if (window->device_fill.get() == started) show_rows(window, *started);
  });
  // The window owns the worker before it starts, so its callbacks find it in device_fill. The
  // assignment destroys the previous worker, which the test at the top showed to be finished.
  window->device_fill = std::move(worker);
  window->device_fill->start();
}
