#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "mdi.h"
#include "variant.h"

class QMdiArea;
class QWidget;
class TWinTbl;
class TWinTblObj;
class TWinTblFld;
class TGridFollow;
class TWinCardConf;
class TWinDetCheckList;
class TWinTreeTbl;

// The configurator's child window: the objects grid on the left; on the
// right the fields, child links (with their views), parent links, cards,
// table views and detail books of the focused object. At most one exists.
class TMDIConfig : public TMDI {
 public:
  explicit TMDIConfig(QMdiArea* AOwner);
  ~TMDIConfig() override;

  std::unique_ptr<TWinTblObj> WinTblObj;
  std::unique_ptr<TWinTblFld> WinTblFld;
  std::unique_ptr<TWinTbl> WinTblDepChildObj;
  std::unique_ptr<TWinTbl> WinTblChildTbl;
  std::unique_ptr<TWinTbl> WinTblParent;
  std::unique_ptr<TWinTbl> WinTblCard;
  std::unique_ptr<TWinTbl> WinTblTbl;
  std::unique_ptr<TWinTbl> WinTblDetBook;
  // The object's print forms (none in a database without them).
  std::unique_ptr<TWinTbl> WinTblPrnForm;
  std::unique_ptr<TWinTreeTbl> TblTreeChild;
  std::unique_ptr<TWinCardConf> WinCardConf;
  std::unique_ptr<TWinTreeTbl> TblTree;
  std::unique_ptr<TWinDetCheckList> WinDetCheckList;

  // The tabs of the right side, in order.
  QWidget* RightPages = nullptr;

 private:
  void ObjChangeData();
  void ChildLinkChangeData();
  void FldChangeData();
  // Asks each editor about changes it has not stored: false when the
  // person chose to stay.
  bool CanLeaveEditors();
  void ShowObj(const Variant& AId);
  void ShowChildLink(const Variant& AId);
  Variant FObjId;        // the object the right side shows
  Variant FChildLinkId;  // the child link whose views show
  // The editors on the focused rows of their grids.
  std::vector<std::unique_ptr<TGridFollow>> FFollows;
};

// Installs the maker of the configurator window in the window list.
void RegisterConfigWindow();
