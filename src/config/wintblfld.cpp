#include "wintblfld.h"

#include <memory>

#include "errors.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "wincard.h"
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
  return TWinTbl::ConfirmDelete();
}

TWinCard* TWinTblFld::CreateWinCard(bool ANew) { return TWinTbl::CreateWinCard(ANew); }

void TWinTblFld::DeleteRec() { TWinTbl::DeleteRec(); }

void TWinTblFld::AfterDelete() { TWinTbl::AfterDelete(); }
