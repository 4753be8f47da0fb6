#include "wintbldep.h"

#include <memory>

#include "histddl.h"
#include "confmodel.h"
#include "errors.h"
#include "tdb.h"
#include "tfilter.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "wincarddep.h"
#include "wintblobj.h"
#include "wintoolbar.h"

// --- TWinTblDepChildObj ---

void TWinTblDepChildObj::WriteParentId(const Variant& Value) {
  TWinTbl::WriteParentId(Value);
  ParentObj = FindObj(Value);
}

void TWinTblDepChildObj::ChangeFocus() {
  const Variant id = FocusedRecId();
  CurrentObjLink = ParentObj && !id.IsNull() ? ParentObj->ChildList.GetById(id.AsInteger()) : nullptr;
  TWinTbl::ChangeFocus();
}

bool TWinTblDepChildObj::ConfirmDelete() {
  if (CurrentObjLink && CurrentObjLink->Sys() && !DevMode)
    RaiseErr(QStringLiteral("Системную связь удалить нельзя."), vt);
  // The triggers of a sum field read the link's column.
  if (CurrentObjLink && ParentObj)
    for (TFld* f : ParentObj->FldList)
      if (f->AgrObjLink() == CurrentObjLink)
        RaiseErrFmt(QStringLiteral("Связь удалить нельзя: по ней считается суммирующее поле \"%s\" объекта \"%s\". "
                                   "Сначала удалите это поле."),
                    {f->Capt(), ParentObj->Capt()}, vt);
  if (!TWinTbl::ConfirmDelete()) return false;
  // The engine refuses to change a table this connection has used: the
  // deletion runs on a new one.
  if (CurrentObjLink) CloseDataWindows();
  return true;
}

TWinCard* TWinTblDepChildObj::CreateWinCard(bool ANew) {
  (void)ANew;
  auto card = std::make_unique<TWinCardChildDep>(Owner, vt);
  card->InitBySId(Obj(), QStringLiteral("ChildObj"));
  return card.release();
}

void TWinTblDepChildObj::DeleteRec() {
  TObjLink* l = CurrentObjLink;
  if (!l || !l->ChildFld() || !l->ChildFld()->Obj() || !l->ParentObj())
    RaiseErr(QStringLiteral("Связь не выбрана."), vt);
  TFld* f = l->ChildFld();
  TObj* child = f->Obj();
  // The trigger's body names the column: it goes first.
  if (l->DelTr()) DB->DropFKTrigger(l->ParentObj()->Table(), child->Table());
  RenewHistTrigger(*DB, child->Id(), f->Field());
  DB->DropField(child->Table(), f->Field());
  DropFieldFromTrees(f->Id());
  // The field row takes the DEP row with it by the metadata's own rule:
  // the DEP row goes first so that its deletion is seen.
  TWinTbl::DeleteRec();
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("delete from FLD where FLD_ID = :FLD_ID"));
  q->ParamByName(QStringLiteral("FLD_ID")) = f->Id();
  q->ExecQuery();
}

void TWinTblDepChildObj::AfterDelete() {
  TWinTbl::AfterDelete();
  TObjLink* l = CurrentObjLink;
  if (!l) return;
  CurrentObjLink = nullptr;
  TFld* f = l->ChildFld();
  TObj* child = f ? f->Obj() : nullptr;
  if (child) {
    child->ParentList.Extract(l);
    child->FldList.Delete(child->FldList.IndexOf(f));
  }
  if (TObj* p = l->ParentObj()) p->ChildList.Delete(p->ChildList.IndexOf(l));
}

// --- TWinTblDepParentObj ---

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
