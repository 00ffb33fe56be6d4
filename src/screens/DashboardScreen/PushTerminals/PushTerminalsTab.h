#pragma once
// The settings tab "Push terminals": the listener's switch and port, and every terminal that
// contacted it, to accept or refuse. Lays out and forwards to PushReceiverHost.
#include <QWidget>

class PushReceiverHost;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;

class PushTerminalsTab : public QWidget {
  Q_OBJECT

 public:
  explicit PushTerminalsTab(PushReceiverHost* host, QWidget* parent = nullptr);

  void refresh();

 private:
  void save_listener();
  void choose(bool accept);

  PushReceiverHost* host_;
  QCheckBox* enabled_;
  QSpinBox* port_;
  QPushButton* save_;
  QLabel* listener_;
  QTableWidget* terminals_;
  QPushButton* accept_;
  QPushButton* refuse_;
};
