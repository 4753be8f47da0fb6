#pragma once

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

// The grouped view of a table window: a band above the grid that names the
// grouping ("Группировка: Контрагент › Дата (по месяцам)") with "Убрать
// группировку", and a tree of group lines with their counts and sums in
// place of the grid while the rows are grouped. "Группировать по" is in the
// menu of a column's caption; a click on a caption of the tree orders the
// groups by their value or sum; the grouping is kept with the user's
// layout.
class TWinTblGroup {
 public:
  TWinTblGroup(TWinTbl& AWinTbl, QWidget* APanel);
  ~TWinTblGroup();

  // Groups by the levels (none: the grid again) and keeps that in the
  // layout; what cannot be grouped is refused with a message.
  void SetLevels(const std::vector<TGroupLevel>& ALevels);
  void AddLevel(int AColumn, TGroupPeriod APeriod);
  void Clear() { SetLevels({}); }
  bool Active() const { return FGroupBy.Active(); }
  const TGroupBy& GroupBy() const { return FGroupBy; }
  // The groups read again (the statement's conditions changed).
  void Reload();
  // The grid's statement closed: nothing to show.
  void Close();
  // Orders the groups by their value (goValue), count or a sum.
  void SetOrder(int AOrder, bool ADesc);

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
  QPointer<QTreeView> FTree;
  std::unique_ptr<TGroupModel> FModel;
  void Show();
  void HeaderMenu(QWidget* AHeader, const QPoint& APos, bool ATree);
  void HeaderClicked(int AColumn);
  void Activated(const QModelIndex& AIndex);
};
