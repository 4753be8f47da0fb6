/*
 * Deleting a row works on the model object found for the focused row's id, not on the row itself.
 * Each focus change looks that object up, the confirmation refuses or asks about it, and the
 * deletion drops its tables before the inherited deletion runs. The cleanup then takes it out of
 * the model. If the object has a tree, the parent of its tree link is a second object, whose
 * table, OBJ row and model entry go too.
 */
#include "wintblobj.h"

#include <memory>

#include "histddl.h"
#include "confdelete.h"
#include "confmodel.h"
#include "dialogs.h"
#include "errors.h"
#include "format.h"
#include "tdb.h"
#include "tobj.h"
#include "wincardobj.h"
#include "wintblmodel.h"

TObj* FindObj(const Variant& AId) {
  if (AId.IsNull() || !DB || !DB->ObjList) return nullptr;
  const int id = AId.AsInteger();
  for (TObj* o : *DB->ObjList)
    if (o->Id() == id) return o;
  return nullptr;
}

void TWinTblObj::ChangeFocus() {
  CurrentObj = FindObj(FocusedRecId());
  TWinTbl::ChangeFocus();
}

bool TWinTblObj::ConfirmDelete() {
  TObj* x = CurrentObj;
  if (x && x->Sys() && !DevMode) RaiseErr(QStringLiteral("Системный объект удалить нельзя."), vt);
  if (!x || !x->PKFld) return TWinTbl::ConfirmDelete();
  // A table that other tables refer to cannot go: say which ones.
  QStringList users;
  // A link from the object to itself does not hold up the deletion, so only other objects are
  // listed.
  for (TObjLink* l : x->ChildList)
    if (l->ChildFld() && l->ChildFld()->Obj() != x) users << l->ChildFld()->Obj()->Capt();
  if (!users.isEmpty())
    RaiseErrFmt(QStringLiteral("Объект \"%s\" удалить нельзя: на него ссылаются объекты: %s. Сначала удалите "
                               "эти связи."),
                {x->Capt(), users.join(QStringLiteral(", "))}, vt);
  if (MsgDlg(ObjDeleteQuestion(x), mtConfirmation, {mbYes, mbNo}, vt) != mrYes) return false;
  // The engine refuses to drop a table this connection has used: the
  // deletion runs on a new one.
  CloseDataWindows();
  return true;
}

TWinCard* TWinTblObj::CreateWinCard(bool ANew) {
  (void)ANew;
  auto card = std::make_unique<TWinCardObj>(Owner, vt);
  card->InitBySId(Obj(), QStringLiteral("Obj"));
  return card.release();
}

void TWinTblObj::DeleteRec() {
  TObj* x = CurrentObj;
  if (!x) RaiseErr(QStringLiteral("Объект не выбран."), vt);
  TObj* h = x->HasTree() ? x->GetObjTreeLink()->ParentObj() : nullptr;
  if (HistTriggerExists(*DB, x->Table())) DropHistTrigger(*DB, x->Table());
  DB->DropTable(x->Table(), x->PKFld->Field());
  if (h) {
    DB->DropTable(h->Table(), h->PKFld->Field());
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("delete from OBJ where OBJ_ID = :OBJ_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = h->Id();
    q->ExecQuery();
  }
  TWinTbl::DeleteRec();
}

void TWinTblObj::AfterDelete() {
  TWinTbl::AfterDelete();
  TObj* x = CurrentObj;
  if (!x) return;
  // The tree link is read through x, so h must be found before x leaves the model.
  TObj* h = x->HasTree() ? x->GetObjTreeLink()->ParentObj() : nullptr;
  // Cleared first, so that the grid does not keep pointing at an object taken out of the model.
  CurrentObj = nullptr;
  RemoveObjFromModel(x);
  if (h) RemoveObjFromModel(h);
}
