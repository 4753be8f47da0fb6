#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <functional>

class TWinTbl;

// The MIME type of a grid row being dragged: the dragging grid's address
// and the row's key.
extern const char* const TWinTblRowMime;

// The grid's model over the row cache of a table window: one line per
// cached row, one column per shown selected field, fetched on demand.
class TWinTblModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TWinTblModel(TWinTbl* AWinTbl, QObject* AParent);

  int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex& AIndex, int ARole) const override;
  bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override;
  Qt::ItemFlags flags(const QModelIndex& AIndex) const override;
  bool canFetchMore(const QModelIndex& AParent) const override;
  void fetchMore(const QModelIndex& AParent) override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& AIndexes) const override;
  Qt::DropActions supportedDragActions() const override;

  // Rows fetched by one fetchMore: a screen of lines and one more.
  int FetchBatch = 32;
  bool DragEnabled = false;
  // The view whose rows are dragged (named in the MIME data).
  QObject* DragView = nullptr;
  QStringList Captions;

  // Changes of the cache, told to the views.
  void BeginInsert(int AFirst, int ALast) { beginInsertRows(QModelIndex(), AFirst, ALast); }
  void EndInsert() { endInsertRows(); }
  void BeginRemove(int AFirst, int ALast) { beginRemoveRows(QModelIndex(), AFirst, ALast); }
  void EndRemove() { endRemoveRows(); }
  void BeginReset() { beginResetModel(); }
  void EndReset() { endResetModel(); }
  void RowChanged(int ARow);
  void CheckChanged(int ARow);
  void ColumnChanged(int AColumn);

 private:
  TWinTbl* FWinTbl;
};

// The grid control: keys and the double click go to the table window first.
class TWinTblGrid : public QTableView {
  Q_OBJECT
 public:
  explicit TWinTblGrid(QWidget* AParent);
  // Answers whether the key was handled.
  std::function<bool(int AKey, Qt::KeyboardModifiers AModifiers)> OnKeyDown;
  // Text typed into the grid; when set, it replaces the jump to the first
  // line that starts with it.
  std::function<void(const QString& AText)> OnTyped;
  // A right click or the menu key: the place in the viewport and on the
  // screen.
  std::function<void(const QPoint& APos, const QPoint& AGlobalPos)> OnContextMenu;
  // Lines a screen holds, and one more.
  int ScreenRows() const;
  // The width at which every shown column fits whole.
  int ColumnsWidth() const;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void keyboardSearch(const QString& ASearch) override;
  void contextMenuEvent(QContextMenuEvent* AEvent) override;
  void resizeEvent(QResizeEvent* AEvent) override;
};
