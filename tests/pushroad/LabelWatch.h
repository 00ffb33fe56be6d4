#pragma once
// Records, in the order the GUI thread applies them, every change of the watched labels' texts
// and every message box shown. Looks at the labels before each event the GUI thread delivers,
// so two changes made by two queued calls are seen apart.
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <vector>

class LabelWatch : public QObject {
 public:
  explicit LabelWatch(std::vector<QLabel*> labels) {
    for (QLabel* label : labels) watched_.push_back({label, label->text()});
    qApp->installEventFilter(this);
  }
  ~LabelWatch() override { qApp->removeEventFilter(this); }

  // Entries "objectName: text" for label changes and "box: title" for message boxes.
  const QStringList& seen() {
    look();
    return seen_;
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    look();
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<QMessageBox*>(object)) seen_ << "box: " + box->windowTitle();
    }
    return false;
  }

 private:
  struct Watched {
    QPointer<QLabel> label;
    QString last;
  };

  void look() {
    for (Watched& w : watched_) {
      if (!w.label || w.label->text() == w.last) continue;
      w.last = w.label->text();
      seen_ << w.label->objectName() + ": " + w.last;
    }
  }

  std::vector<Watched> watched_;
  QStringList seen_;
};
