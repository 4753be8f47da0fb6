/*
 * Serves a table window's cached rows to Qt's views and passes the grid's input back to the
 * window. The model holds no rows itself: text, edits, check marks and fetching all go through the
 * TWinTbl it was made with, so whoever changes the row cache must bracket that with the Begin and
 * End calls for the views to stay in step. The grid offers keys, typed text and menu requests to
 * its callbacks and falls back on QTableView where none is set. Its height sets the model's
 * FetchBatch, so scrolling reads about a screenful at a time.
 */
#include "wintblmodel.h"

#include <QContextMenuEvent>

#include <QColor>
#include <QDataStream>
#include <QHeaderView>
#include <QIODevice>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include "errors.h"
#include "wintbl.h"

const char* const TWinTblRowMime = "application/x-tervalon-tblrow";

TWinTblModel::TWinTblModel(TWinTbl* AWinTbl, QObject* AParent) : QAbstractTableModel(AParent), FWinTbl(AWinTbl) {}

int TWinTblModel::rowCount(const QModelIndex& AParent) const {
  // Qt asks for the children of cells too; a flat table answers 0 for them.
  return AParent.isValid() ? 0 : int(FWinTbl->Rows.size());
}

int TWinTblModel::columnCount(const QModelIndex& AParent) const {
  return AParent.isValid() ? 0 : int(FWinTbl->ColumnTags().size());
}

QVariant TWinTblModel::data(const QModelIndex& AIndex, int ARole) const {
  // Refuses an index beyond the present row and column counts before it is used to reach into the
  // window's cache.
  if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid)) return {};
  switch (ARole) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return FWinTbl->CellText(AIndex.row(), AIndex.column());
    case Qt::EditRole: return FWinTbl->CellEditText(AIndex.row(), AIndex.column());
    case Qt::TextAlignmentRole:
      return FWinTbl->ColumnNumeric(AIndex.column()) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                     : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::BackgroundRole:
      if (FWinTbl->ColumnEditable(AIndex.column())) return QColor(0xDF, 0xDF, 0xFF);
      return {};
    case Qt::CheckStateRole:
      // FChecked is indexed without a bounds check, so while FCheckSupport is set it needs an
      // entry for each cached row.
      if (FWinTbl->FCheckSupport && AIndex.column() == 0)
        return FWinTbl->FChecked[size_t(AIndex.row())] ? Qt::Checked : Qt::Unchecked;
      return {};
    default: return {};
  }
}

bool TWinTblModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
  if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid)) return false;
  if (ARole == Qt::CheckStateRole) {
    if (!FWinTbl->FCheckSupport || AIndex.column() != 0) return false;
    // Only Qt::Checked sets the mark; any other value, a partial check included, clears it.
    FWinTbl->FChecked[size_t(AIndex.row())] = AValue.toInt() == Qt::Checked;
    emit dataChanged(AIndex, AIndex, {Qt::CheckStateRole});
    return true;
  }
  if (ARole != Qt::EditRole || !FWinTbl->ColumnEditable(AIndex.column())) return false;
  // A text the field's type cannot take is refused with its message.
  const bool ok = Guard([&] { FWinTbl->SetCellText(AIndex.row(), AIndex.column(), AValue.toString()); });
  // The whole line is announced, so cells whose text depends on the edited one are read again too.
  if (ok) emit dataChanged(index(AIndex.row(), 0), index(AIndex.row(), columnCount() - 1));
  return ok;
}

QVariant TWinTblModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
  // Captions may be shorter than the columns: with two captions, section 3 falls through to Qt's
  // default and shows its number, 4.
  if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection >= 0 && ASection < Captions.size())
    return Captions.at(ASection);
  return QAbstractTableModel::headerData(ASection, AOrientation, ARole);
}

Qt::ItemFlags TWinTblModel::flags(const QModelIndex& AIndex) const {
  if (!AIndex.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (FWinTbl->ColumnEditable(AIndex.column())) f |= Qt::ItemIsEditable;
  if (FWinTbl->FCheckSupport && AIndex.column() == 0) f |= Qt::ItemIsUserCheckable;
  if (DragEnabled) f |= Qt::ItemIsDragEnabled;
  return f;
}

bool TWinTblModel::canFetchMore(const QModelIndex& AParent) const {
  return !AParent.isValid() && FWinTbl->CanFetch();
}

void TWinTblModel::fetchMore(const QModelIndex& AParent) {
  if (AParent.isValid()) return;
  // At least one row is asked for even if FetchBatch is 0; otherwise a view could go on asking
  // without getting any further.
  Guard([&] { FWinTbl->FetchRows(std::max(1, FetchBatch)); });
}

QStringList TWinTblModel::mimeTypes() const { return {QString::fromLatin1(TWinTblRowMime)}; }

QMimeData* TWinTblModel::mimeData(const QModelIndexList& AIndexes) const {
  if (AIndexes.isEmpty()) return nullptr;
  // A selected line gives one index per column, so the first is enough to find the row; one row is
  // dragged at a time.
  const int row = AIndexes.first().row();
  if (row < 0 || row >= rowCount()) return nullptr;
  QByteArray bytes;
  QDataStream s(&bytes, QIODevice::WriteOnly);
  // Whoever takes the drop must read the two values in this order and with these types. The
  // address means something only inside this process.
  s << quint64(quintptr(DragView)) << FWinTbl->Rows[size_t(row)][0].AsString();
  auto* m = new QMimeData;
  m->setData(QString::fromLatin1(TWinTblRowMime), bytes);
  return m;
}

Qt::DropActions TWinTblModel::supportedDragActions() const {
  // Copy only: the view must never remove the row itself after a drop; the
  // table window does it once the record has moved.
  return Qt::CopyAction;
}

void TWinTblModel::RowChanged(int ARow) {
  // Without columns index() gives invalid indexes, which dataChanged must not carry.
  if (columnCount() > 0) emit dataChanged(index(ARow, 0), index(ARow, columnCount() - 1));
}

void TWinTblModel::CheckChanged(int ARow) {
  if (columnCount() > 0) emit dataChanged(index(ARow, 0), index(ARow, 0), {Qt::CheckStateRole});
}

void TWinTblModel::ColumnChanged(int AColumn) {
  if (rowCount() > 0) emit dataChanged(index(0, AColumn), index(rowCount() - 1, AColumn));
}

TWinTblGrid::TWinTblGrid(QWidget* AParent) : QTableView(AParent) {}

int TWinTblGrid::ScreenRows() const {
  const int h = verticalHeader()->defaultSectionSize();
  // With a viewport 410 high and lines of 20 this gives 410 / 20 = 20, plus 1 for the line cut off
  // at the bottom: 21. A grid without height yet gives 2.
  return std::max(1, viewport()->height() / std::max(1, h)) + 1;
}

int TWinTblGrid::ColumnsWidth() const {
  // The scroll bar's width is counted whether or not it is showing, so its appearing does not cut
  // into the last column.
  int w = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
  if (verticalHeader()->isVisible()) w += verticalHeader()->sizeHint().width();
  for (int c = 0; c < model()->columnCount(); ++c)
    if (!isColumnHidden(c)) w += columnWidth(c);
  return w;
}

void TWinTblGrid::keyPressEvent(QKeyEvent* AEvent) {
  if (OnKeyDown) {
    // Stays false when the callback fails before answering, and the key then goes on to
    // QTableView.
    bool handled = false;
    Guard([&] { handled = OnKeyDown(AEvent->key(), AEvent->modifiers()); });
    if (handled) {
      AEvent->accept();
      return;
    }
  }
  QTableView::keyPressEvent(AEvent);
}

void TWinTblGrid::contextMenuEvent(QContextMenuEvent* AEvent) {
  if (!OnContextMenu) {
    QTableView::contextMenuEvent(AEvent);
    return;
  }
  // The menu key opens it at the current line rather than the pointer.
  QPoint pos = AEvent->pos();
  // visualRect answers in viewport coordinates, as the event's own position does, so the mapping
  // below suits both cases.
  if (AEvent->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
    pos = visualRect(currentIndex()).center();
  const QPoint global = viewport()->mapToGlobal(pos);
  Guard([&] { OnContextMenu(pos, global); });
  AEvent->accept();
}

void TWinTblGrid::keyboardSearch(const QString& ASearch) {
  if (OnTyped)
    Guard([&] { OnTyped(ASearch); });
  else
    QTableView::keyboardSearch(ASearch);
}

void TWinTblGrid::resizeEvent(QResizeEvent* AEvent) {
  QTableView::resizeEvent(AEvent);
  // The cast gives null while no model, or one of another class, is set; then there is no batch to
  // adjust.
  if (auto* m = qobject_cast<TWinTblModel*>(model())) m->FetchBatch = ScreenRows();
}
