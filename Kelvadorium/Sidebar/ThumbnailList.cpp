/*
 * Mirrors the model's items as rows holding only what a cell shows, and turns each itemsChanged
 * into the narrowest Qt model signal. follow compares the new items with rows_ position by
 * position. When every shared position keeps its id and nothing was removed, changed rows emit
 * dataChanged and extra items are inserted at the end; otherwise the list is rebuilt inside a
 * reset. ids_ runs parallel to rows_ for views that map rows to scans.
 */
#include "Sidebar/ThumbnailList.h"

#include <QFile>

#include "Model/AppModel.h"

ThumbnailList::ThumbnailList(AppModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
  for (const ImageItem& item : model_.items()) rows_.push_back(rowOf(item));
  for (const Row& row : rows_) ids_.push_back(row.id);
  connect(&model_, &AppModel::itemsChanged, this, &ThumbnailList::follow);
}

ThumbnailList::Row ThumbnailList::rowOf(const ImageItem& item) {
  // The thumbnail is stored as an address, which follow only compares, to notice a new one.
  return {item.id, item.thumbnail.get(), item.thumbnailFailed, item.skipped,
          item.url.filename().string()};
}

int ThumbnailList::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ThumbnailList::data(const QModelIndex& index, int role) const {
  // Only DisplayRole answers, with the decoded file name; an out-of-range row gets an empty
  // QVariant.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  if (role == Qt::DisplayRole) {
    return QFile::decodeName(rows_[static_cast<size_t>(index.row())].name.c_str());
  }
  return {};
}

void ThumbnailList::follow() {
  const std::vector<ImageItem>& items = model_.items();
  const size_t shared = std::min(items.size(), rows_.size());
  bool sameStart = true;
  for (size_t i = 0; i < shared && sameStart; ++i) sameStart = items[i].id == rows_[i].id;
  // With rows A,B,C: items A,C differ at position 1 and reset; items A,B are shorter and reset;
  // items A,B,C,D insert D at row 3.
  if (!sameStart || items.size() < rows_.size()) {
    beginResetModel();
    rows_.clear();
    for (const ImageItem& item : items) rows_.push_back(rowOf(item));
    ids_.clear();
    for (const Row& row : rows_) ids_.push_back(row.id);
    endResetModel();
    return;
  }
  for (size_t i = 0; i < shared; ++i) {
    Row now = rowOf(items[i]);
    Row& before = rows_[i];
    if (now.thumbnail != before.thumbnail || now.thumbnailFailed != before.thumbnailFailed ||
        now.skipped != before.skipped || now.name != before.name) {
      before = std::move(now);
      const QModelIndex changed = index(static_cast<int>(i));
      emit dataChanged(changed, changed);
    }
  }
  if (items.size() > rows_.size()) {
    // rows_ and ids_ grow between begin and end, so views see the new count only once both are
    // filled.
    beginInsertRows({}, static_cast<int>(rows_.size()), static_cast<int>(items.size()) - 1);
    for (size_t i = rows_.size(); i < items.size(); ++i) {
      rows_.push_back(rowOf(items[i]));
      ids_.push_back(items[i].id);
    }
    endInsertRows();
  }
}
