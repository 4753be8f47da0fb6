#pragma once

#include <memory>

#include "variant.h"

class QObject;
class QTreeView;
class QWidget;
class TObj;
class TTbl;
class TTblTreeModel;
class TWinToolBar;

// The column tree of a table view: every stored field of the object, the
// fields behind a foreign key below it; the view's columns are ticked, and
// "Сохранить" stores the ticked fields with the keys on their paths.
class TWinTreeTbl {
 public:
  TWinTreeTbl(QObject* AOwner, QWidget* AParent);
  ~TWinTreeTbl();
  TWinTreeTbl(const TWinTreeTbl&) = delete;
  TWinTreeTbl& operator=(const TWinTreeTbl&) = delete;

  // Shows the fields of AObj; none: an empty tree.
  void Init(TObj* AObj);
  Variant TblId() const { return FTblId; }
  // Ticks the columns of the view (none: no ticks); ticks not stored are
  // dropped.
  void SetTblId(const Variant& AValue);
  // Before another view is shown: when ticks were changed and not stored,
  // asks whether to store them. False when the person chose to stay.
  // Without ACanStay the question offers no way to stay.
  bool CanLeave(bool ACanStay = true);
  bool Modified() const { return FModified; }
  void SaveClick();

  QObject* Owner = nullptr;
  QWidget* Parent = nullptr;
  QWidget* Panel = nullptr;
  QTreeView* vt = nullptr;
  TTblTreeModel* Model = nullptr;
  std::unique_ptr<TTbl> Tbl;
  std::unique_ptr<TWinToolBar> WinToolBar;

 private:
  void UpdateSaveBtn();
  Variant FTblId;
  TObj* FObj = nullptr;
  bool FModified = false;
};
