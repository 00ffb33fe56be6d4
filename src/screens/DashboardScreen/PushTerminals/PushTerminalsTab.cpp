/*
 * Shows the receiver's listener and its terminals, and passes the operator's choices to the host.
 * The widgets hold no state of their own that counts: refresh rebuilds them from the host, and it
 * runs once at construction, after each save or choice, and whenever the host emits
 * terminalsChanged. Saving sends the switch and port, while Accept and Refuse send the serial read
 * from the current table row. A failure is shown first and the refresh follows, so the tab ends on
 * what the host really holds.
 */
#include "screens/DashboardScreen/PushTerminals/PushTerminalsTab.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "lib/core/Clock.h"
#include "lib/push/TerminalWords.h"
#include "lib/ui/Dialogs.h"
#include "screens/DashboardScreen/PushTerminals/PushReceiverHost.h"

// `host` must not be null and must outlive the tab: the constructor connects to it and refreshes
// from it at once, and the slots use it unchecked.
PushTerminalsTab::PushTerminalsTab(PushReceiverHost* host, QWidget* parent)
    : QWidget(parent),
      host_(host),
      enabled_(new QCheckBox(QStringLiteral("Receive punches from terminals that push"), this)),
      port_(new QSpinBox(this)),
      save_(new QPushButton(QStringLiteral("Save"), this)),
      listener_(new QLabel(this)),
      terminals_(new QTableWidget(0, 6, this)),
      accept_(new QPushButton(QStringLiteral("Accept"), this)),
      refuse_(new QPushButton(QStringLiteral("Refuse"), this)) {
  setObjectName(QStringLiteral("pushTerminalsTab"));
  enabled_->setObjectName(QStringLiteral("pushEnabled"));
  port_->setObjectName(QStringLiteral("pushPort"));
  save_->setObjectName(QStringLiteral("pushSave"));
  terminals_->setObjectName(QStringLiteral("pushTerminals"));
  accept_->setObjectName(QStringLiteral("pushAccept"));
  refuse_->setObjectName(QStringLiteral("pushRefuse"));
  port_->setRange(1, 65535);
  // A starting value that stays in the field until a listener is running, when refresh puts in the
  // port really used.
  port_->setValue(8081);
  listener_->setWordWrap(true);
  terminals_->setHorizontalHeaderLabels({QStringLiteral("Serial"), QStringLiteral("Address"),
                                         QStringLiteral("First contact"), QStringLiteral("Last contact"),
                                         QStringLiteral("Records received"), QStringLiteral("Status")});
  terminals_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  terminals_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // One row at a time, because choose acts on the current row alone.
  terminals_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells must stay read-only: choose takes the serial from the cell's text, so an edited cell
  // would name another terminal.
  terminals_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* listener_row = new QHBoxLayout;
  listener_row->addWidget(enabled_);
  listener_row->addWidget(new QLabel(QStringLiteral("Port"), this));
  listener_row->addWidget(port_);
  listener_row->addWidget(save_);
  listener_row->addStretch();
  auto* choice_row = new QHBoxLayout;
  choice_row->addWidget(accept_);
  choice_row->addWidget(refuse_);
  choice_row->addStretch();
  auto* hint = new QLabel(
      QStringLiteral("On the terminal: Comm, Cloud Server Setting: server address = this computer's address, "
                     "server port = the port above, proxy off. On Windows, allow Zorvik on private networks when "
                     "the firewall asks, or terminals cannot reach it."),
      this);
  hint->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(listener_row);
  layout->addWidget(listener_);
  layout->addWidget(hint);
  layout->addWidget(terminals_);
  layout->addLayout(choice_row);

  connect(save_, &QPushButton::clicked, this, &PushTerminalsTab::save_listener);
  connect(accept_, &QPushButton::clicked, this, [this] { choose(true); });
  connect(refuse_, &QPushButton::clicked, this, [this] { choose(false); });
  connect(host_, &PushReceiverHost::terminalsChanged, this, &PushTerminalsTab::refresh);
  refresh();
}

void PushTerminalsTab::refresh() {
  // The box shows whether the listener runs, not what was stored. If a start fails, the tick just
  // made disappears again.
  enabled_->setChecked(host_->listening());
  // While nothing listens the field is left alone, so a typed port survives a failed save; the
  // host's port() would be 0 without a service, which is below the field's range.
  if (host_->listening()) port_->setValue(host_->port());
  listener_->setText(host_->listener_text());
  // The selected serial is remembered before the rows are rewritten, since the same terminal may
  // come back in another row. The item is checked too, as a current row can lack one.
  const QString selected = terminals_->currentRow() >= 0 && terminals_->item(terminals_->currentRow(), 0)
                               ? terminals_->item(terminals_->currentRow(), 0)->text()
                               : QString();
  const std::vector<push::PushTerminal> terminals = host_->terminals();
  const QDateTime now = now_local();
  // Sets the exact number of rows, which drops surplus ones; the loop then fills those that
  // remain.
  terminals_->setRowCount(static_cast<int>(terminals.size()));
  for (int row = 0; row < static_cast<int>(terminals.size()); ++row) {
    const push::PushTerminal& terminal = terminals[static_cast<std::size_t>(row)];
    std::string status = push::standing_text(terminal, now);
    const std::string reason = push::standing_reason(terminal, now);
    if (!reason.empty()) status += ": " + reason;
    const QStringList cells{QString::fromStdString(terminal.serial),
                            QString::fromStdString(terminal.address),
                            QString::fromStdString(terminal.first_contact),
                            QString::fromStdString(terminal.last_contact),
                            QString::number(terminal.records_received),
                            QString::fromStdString(status)};
    // The table takes ownership of each new item and deletes the one it replaces, so repeated
    // refreshes do not pile up items.
    for (int column = 0; column < cells.size(); ++column)
      terminals_->setItem(row, column, new QTableWidgetItem(cells[column]));
    if (cells[0] == selected) terminals_->selectRow(row);
  }
}

void PushTerminalsTab::save_listener() {
  // The host stores the settings before it applies them, so a reason returned here can mean that
  // they were not stored or that the listener did not start.
  const QString why = host_->save_listener(enabled_->isChecked(), port_->value());
  if (!why.isEmpty()) show_failure(QStringLiteral("Push receiver"), why);
  refresh();
}

void PushTerminalsTab::choose(bool accept) {
  const int row = terminals_->currentRow();
  // With no current row, as in an empty table, the buttons do nothing.
  if (row < 0 || !terminals_->item(row, 0)) return;
  const QString serial = terminals_->item(row, 0)->text();
  const QString why = accept ? host_->accept(serial) : host_->refuse(serial);
  if (!why.isEmpty()) show_failure(QStringLiteral("Not saved"), why);
  refresh();
}
