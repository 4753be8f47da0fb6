#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <memory>
#include <vector>

#include "tgroupby.h"
#include "tgroupmodel.h"

class QLabel;
class QMenu;
class QWidget;
class TTblLayout;
class TWinTbl;

// The grouped view of a table window: a band above the grid that shows the
// levels of the grouping ("Группировка: Контрагент › Дата (по месяцам)"),
// each of which a click takes away, with "Убрать группировку"; and a tree
// of group lines with their counts and sums in place of the grid while the
// rows are grouped. "Группировать по" is in the menu of a column's caption,
// and a caption dragged onto the band groups by it; a click on a caption of
// the tree orders the groups by their value or sum; the grouping is kept
// with the user's layout. Every first read of groups or rows runs off the
// interface thread and can be cancelled: a grouping cancelled leaves the
// lines as they were, a group cancelled stays closed.
class TWinTblGroup {
 public:
  TWinTblGroup(TWinTbl& AWinTbl, QWidget* APanel);
  ~TWinTblGroup();

  // Groups by the levels (none: the grid again) and keeps that in the
  // layout; what cannot be grouped is refused with a message. False when
  // the reading was cancelled: nothing changed.
  bool SetLevels(const std::vector<TGroupLevel>& ALevels);
  void AddLevel(int AColumn, TGroupPeriod APeriod);
  void RemoveLevel(int ALevel);
  void Clear() { SetLevels({}); }
  bool Active() const { return FGroupBy.Active(); }
  const TGroupBy& GroupBy() const { return FGroupBy; }
  // The caption of each level: the grid's caption, a date with its period.
  QStringList LevelCaptions() const;
  // The groups read again (the statement's conditions changed).
  void Reload();
  // The record of the row chosen in the tree; null on a group line.
  Variant FocusedRecId() const;
  // The record AId, stored by its card, read again into its row and the
  // sums above it; deleted, its row goes and the sums follow.
  void RowStored(int AId);
  void RowDeleted(int AId);
  // The band above the grid and tree (a caption dragged onto it groups).
  QWidget* Band() const { return FBand; }
  // The grid's statement closed: nothing to show.
  void Close();
  // Orders the groups by their value (goValue), count or a sum; false
  // when the reading was cancelled.
  bool SetOrder(int AOrder, bool ADesc);

  QTreeView* Tree() const { return FTree; }
  TGroupModel* Model() const { return FModel.get(); }
  // The menu items of a column's caption, added to AMenu.
  void AddMenuItems(QMenu* AMenu, int AColumn);
  // The grouping to and from the user's layout.
  void StoreTo(TTblLayout& ALayout) const;
  void RestoreFrom(const TTblLayout& ALayout);

 private:
  TWinTbl& FWinTbl;
  TGroupBy FGroupBy;
  QPointer<QWidget> FBand;
  QPointer<QLabel> FBandText;
  QPointer<QWidget> FLevels;
  QPointer<QWidget> FClear;
  QPointer<QTreeView> FTree;
  std::unique_ptr<TGroupModel> FModel;
  // Reads the grouping of ALevels (ordered by AOrder) off the interface
  // thread and shows it; false when cancelled.
  bool Load(const std::vector<TGroupLevel>& ALevels, int AOrder, bool ADesc);
  // The first read of a group's lines (the root's: an invalid index).
  void ReadFirst(const QPersistentModelIndex& AParent);
  // The row of the record AId among the rows read; invalid when none.
  QModelIndex RowOf(int AId) const;
  void Show();
  void ShowBand();
  void HeaderMenu(QWidget* AHeader, const QPoint& APos, bool ATree);
  void HeaderClicked(int AColumn);
  void Activated(const QModelIndex& AIndex);
};
