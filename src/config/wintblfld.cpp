/*
 * Lists the fields of an object and deletes a field with everything built on it. CurrentFld, set
 * by ChangeFocus, is what ConfirmDelete, DeleteRec and AfterDelete work on. DeleteRec changes only
 * the database side and still needs the field and its links in memory; AfterDelete then takes them
 * out of the model.
 */
#include "wintblfld.h"

#include <memory>

#include "histddl.h"
#include "confdelete.h"
#include "confmodel.h"
#include "dialogs.h"
#include "errors.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "wincardfld.h"
#include "wintblobj.h"

void TWinTblFld::WriteParentId(const Variant& Value) {
  TWinTbl::WriteParentId(Value);
  ParentObj = FindObj(Value);
}

void TWinTblFld::ChangeFocus() {
  const Variant id = FocusedRecId();
  CurrentFld = nullptr;
  if (ParentObj && !id.IsNull())
    for (TFld* f : ParentObj->FldList)
      if (f->Id() == id.AsInteger()) CurrentFld = f;
  TWinTbl::ChangeFocus();
}

bool TWinTblFld::ConfirmDelete() {
  if (CurrentFld && CurrentFld->Sys() && !DevMode) RaiseErr(QStringLiteral("Системное поле удалить нельзя."), vt);
  if (!CurrentFld) return TWinTbl::ConfirmDelete();
  // Asked before CloseDataWindows, so that answering No leaves the data windows open.
  if (MsgDlg(FldDeleteQuestion(CurrentFld), mtConfirmation, {mbYes, mbNo}, vt) != mrYes) return false;
  // The engine refuses to change a table this connection has used: the
  // deletion runs on a new one.
  CloseDataWindows();
  return true;
}

TWinCard* TWinTblFld::CreateWinCard(bool ANew) {
  (void)ANew;
  auto card = std::make_unique<TWinCardFld>(Owner, vt);
  card->InitBySId(Obj(), QStringLiteral("Fld"));
  return card.release();
}

void TWinTblFld::DeleteRec() {
  TFld* f = CurrentFld;
  if (!f || !ParentObj) RaiseErr(QStringLiteral("Поле не выбрано."), vt);
  auto q = DB->CreateIBSQLC();
  // A sum field SUMMA has the triggers SUMMA_AI, SUMMA_AU and SUMMA_AD, dropped before its column.
  if (f->AgrObjLink() || !f->DepIdAgr().IsNull())
    for (const char* suffix : {"_AI", "_AU", "_AD"}) {
      // The name becomes part of the statement's text, as an identifier cannot be passed as a
      // parameter.
      CheckSqlIdentifier(f->Field(), QStringLiteral("TWinTblFld.DeleteRec"));
      q->SetText(QStringLiteral("drop trigger ") + f->Field() + QString::fromLatin1(suffix));
      q->ExecQuery();
    }
  if (TObjLink* l = f->FldType() == ftFK ? ParentObj->ParentList.GetByFld(f) : nullptr)
    if (l->DelTr() && l->ParentObj()) DB->DropFKTrigger(l->ParentObj()->Table(), ParentObj->Table());
  if (!f->Virt()) {
    // The history trigger names the column: it is made without it first.
    RenewHistTrigger(*DB, ParentObj->Id(), f->Field());
    DB->DropField(ParentObj->Table(), f->Field());
  }
  DropFieldFromTrees(f->Id());
  TWinTbl::DeleteRec();
}

void TWinTblFld::AfterDelete() {
  TWinTbl::AfterDelete();
  TFld* f = CurrentFld;
  if (!f || !ParentObj) return;
  // Cleared first, so that the member does not keep pointing to a field removed below.
  CurrentFld = nullptr;
  // The link is in two lists and leaves both before the field goes, because it is looked up by
  // that field.
  if (TObjLink* l = ParentObj->ParentList.GetByFld(f)) {
    ParentObj->ParentList.Extract(l);
    if (TObj* p = l->ParentObj()) p->ChildList.Delete(p->ChildList.IndexOf(l));
  }
  ParentObj->FldList.Delete(ParentObj->FldList.IndexOf(f));
}
