#pragma once
// Read-only table over device rows, with fixed header texts and row numbers from 1.
#include <QAbstractTableModel>

#include <string>
#include <vector>

class TableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TableModel(std::vector<std::vector<std::string>> rows, std::vector<std::string> headers, QObject* parent = nullptr);
  // `tooltips`: one text per row, shown over every cell of that row; "" for none.
  TableModel(std::vector<std::vector<std::string>> rows, std::vector<std::string> headers,
             std::vector<std::string> tooltips, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  // The number of items of the first row, 0 without rows.
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<std::vector<std::string>> rows_;
  std::vector<std::string> headers_;
  std::vector<std::string> tooltips_;
};
