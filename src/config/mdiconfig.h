#pragma once

#include <memory>

#include "mdi.h"

class QMdiArea;
class QWidget;
class TWinTbl;
class TWinTblObj;
class TWinTblFld;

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
  // Places of the column trees, the card designer and the detail check
  // list, which come with their own editors.
  QWidget* TblTreeChild = nullptr;
  QWidget* WinCardConf = nullptr;
  QWidget* TblTree = nullptr;
  QWidget* WinDetCheckList = nullptr;

  // The tabs of the right side, in order.
  QWidget* RightPages = nullptr;

 private:
  void ObjChangeFocus();
  void ObjChangeData();
  void ChildLinkChangeFocus();
  void ChildLinkChangeData();
  void FldChangeData();
};

// Installs the maker of the configurator window in the window list.
void RegisterConfigWindow();
