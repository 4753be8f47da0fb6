/*
 * Fills the items of a DEP row from the in-memory model. A new row takes its proposed values from
 * the parent object, a row loaded by key takes them from the model's link. Both go through
 * InitValue, while Set writes with SetValue.
 */
#include "atrdep.h"

#include "errors.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"

namespace {

// Display items (not stored columns) are set without counting as a change;
// stored ones are set as initial values the insert writes.
void InitItem(TAtr* AAtr, const QString& AField, const Variant& AValue) {
  TAtrItem* i = AAtr->GetByField(AField);
  if (!i) return;
  i->InitValue(AValue, !i->Fld->Virt());
}

}  // namespace

void TAtrDep::Set(const QString& AField, const Variant& AValue) { GetByField(AField)->SetValue(AValue); }

Variant TAtrDep::Get(const QString& AField) const {
  const TAtrItem* i = GetByField(AField);
  return i ? i->Value() : Variant();
}

// The base defaults go first, so the values below win over them. Without a link or a parent key
// the base defaults are all the row gets.
void TAtrDep::SetDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TAtr::SetDefaultValues(AObjLink, AParentId);
  if (!AObjLink || AParentId.IsNull()) return;
  TObj* parent = DB->ObjList->GetObjById(AParentId.AsInteger());
  if (!parent) return;
  InitItem(this, QStringLiteral("FLD_CAPT_V"), parent->Capt());
  if (DevMode && parent->PKFld) InitItem(this, QStringLiteral("FLD_FIELD_V"), parent->PKFld->Field());
  InitItem(this, QStringLiteral("FKRULE_ID"), DB->FKRuleToCode(fkCascade));
  InitItem(this, QStringLiteral("DEP_DET"), true);
  InitItem(this, QStringLiteral("DEP_MAIN"), true);
}

void TAtrDep::WriteRecId(const Variant& Value) {
  TAtr::WriteRecId(Value);
  if (Value.IsNull()) return;
  TObjLink* link = DB->ObjList->GetObjLinkById(Value.AsInteger());
  if (!link || !link->ChildFld()) return;
  TFld* f = link->ChildFld();
  auto show = [this](const char* AField, const Variant& AValue) {
    TAtrItem* i = GetByField(QString::fromLatin1(AField));
    if (i) i->InitValue(AValue, false);
  };
  // OBJ_ID_V names the object that owns the child field, OBJ_ID the parent at the other end of the
  // link.
  show("OBJ_ID_V", f->Obj() ? Variant(f->Obj()->Id()) : Variant());
  show("FLD_FIELD_V", f->Field());
  show("FLD_CAPT_V", f->Capt());
  show("FLD_NOTNULL_V", f->NotNull());
  show("OBJ_ID", link->ParentObj() ? Variant(link->ParentObj()->Id()) : Variant());
}
