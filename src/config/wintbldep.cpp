#include "wintbldep.h"

#include "tdb.h"
#include "tfilter.h"
#include "tobj.h"
#include "wintoolbar.h"

TWinTblDepParentObj::TWinTblDepParentObj(QWidget* AOwner, QWidget* AParent) : TWinTbl(AOwner, AParent) {
  for (TBtnType b : {btAdd, btEdit, btDel}) {
    TWinToolBtn* btn = WinToolBar->GetByBtnType(b);
    btn->SetEnabled(false);
    btn->AlwaysDisable = true;
  }
}

void TWinTblDepParentObj::PrepareSQL() {
  TWinTbl::PrepareSQL();
  // DEP.FLD_ID leads to the field; its OBJ_ID is the object shown.
  TFilterTree* root = ParentFilter->FilterTreeRoot.get();
  TObj* dep = DB->ObjList->GetObjByTable(QStringLiteral("DEP"));
  TObj* fld = DB->ObjList->GetObjByTable(QStringLiteral("FLD"));
  root->Path.Clear();
  root->Path.Add(dep->GetFldByField(QStringLiteral("FLD_ID")));
  root->SetFld(fld->GetFldByField(QStringLiteral("OBJ_ID")));
  root->SetHasPath(true);
}
