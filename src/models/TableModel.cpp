/*
 * Serves a table of strings to Qt views as display text, with an optional tooltip for each row.
 * The constructors take the data over and nothing changes it afterwards, so new rows need a new
 * model. Row lengths may differ: the first row sets the column count.
 */
#include "models/TableModel.h"

TableModel::TableModel(std::vector<std::vector<std::string>> rows, std::vector<std::string> headers, QObject* parent)
    : QAbstractTableModel(parent), rows_(std::move(rows)), headers_(std::move(headers)) {}

TableModel::TableModel(std::vector<std::vector<std::string>> rows, std::vector<std::string> headers,
                       std::vector<std::string> tooltips, QObject* parent)
    : QAbstractTableModel(parent),
      rows_(std::move(rows)),
      headers_(std::move(headers)),
      tooltips_(std::move(tooltips)) {}

int TableModel::rowCount(const QModelIndex& parent) const {
  // In a flat table only the invisible root has rows; a valid parent is a cell and has none.
  if (parent.isValid()) return 0;
  return static_cast<int>(rows_.size());
}

int TableModel::columnCount(const QModelIndex& parent) const {
  // Tested before front(), which is undefined on an empty vector.
  if (parent.isValid() || rows_.empty()) return 0;
  return static_cast<int>(rows_.front().size());
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return QString::number(section + 1);
  // Columns are counted from the first row, so there may be more of them than header texts.
  if (section < 0 || section >= static_cast<int>(headers_.size())) return {};
  return QString::fromStdString(headers_[static_cast<std::size_t>(section)]);
}

QVariant TableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::ToolTipRole) {
    const auto row = static_cast<std::size_t>(index.row());
    // The constructor without tooltips leaves this list empty.
    if (row >= tooltips_.size() || tooltips_[row].empty()) return {};
    return QString::fromStdString(tooltips_[row]);
  }
  if (role != Qt::DisplayRole) return {};
  const auto& row = rows_[static_cast<std::size_t>(index.row())];
  // With three items in the first row and two in this one, column 2 gives 2 >= 2 and stays blank.
  if (index.column() >= static_cast<int>(row.size())) return {};
  return QString::fromStdString(row[static_cast<std::size_t>(index.column())]);
}
