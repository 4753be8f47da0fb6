/*
 * Ties a link to its parent object and child field, and searches lists of links. Each setter
 * changes the pointer and writes the matching key item, so the two agree as long as changes go
 * through the setters. The list look-ups scan from the front and stop at the first match.
 */
#include "tobjlink.h"

#include "errors.h"
#include "tdb.h"
#include "tobj.h"

// The DEP object must already be in DB->ObjList, because the look-up result is dereferenced to
// copy its items.
TObjLink::TObjLink() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("DEP"))); }

TObjLink::TObjLink(TIBSQL& AIBSQL) { TObjLink::AddAllFld(AIBSQL); }

void TObjLink::AddAllFld(TIBSQL& AIBSQL) {
  TSObj::AddAllFld(AIBSQL);
  Append(QStringLiteral("OBJ_ID_V"));
  Append(QStringLiteral("FLD_FIELD_V"));
  Append(QStringLiteral("FLD_CAPT_V"));
  Append(QStringLiteral("FLD_NOTNULL_V"));
}

void TObjLink::SetParentObj(TObj* AObj) {
  FObj = AObj;
  // Without an object the key becomes null, so no old OBJ_ID stays behind.
  SetVar(QStringLiteral("OBJ_ID"), AObj ? Variant(AObj->Id()) : Variant());
}

void TObjLink::SetChildFld(TFld* AFld) {
  FFld = AFld;
  SetVar(QStringLiteral("FLD_ID"), AFld ? Variant(AFld->Id()) : Variant());
}

TFKRule TObjLink::FKRule() const {
  return DB->CodeToFKRule(Variant(VarToIntChecked(GetVar(QStringLiteral("FKRULE_ID")))));
}

void TObjLink::SetFKRule(TFKRule AValue) { SetVar(QStringLiteral("FKRULE_ID"), DB->FKRuleToCode(AValue)); }

TObjLink* TObjLinkList::GetByFld(const TFld* AFld) const {
  for (TObjLink* l : *this)
    if (l->ChildFld() == AFld) return l;
  return nullptr;
}

TObjLink* TObjLinkList::GetByFldId(int AFldId) const {
  // Links that have no child field yet are passed over.
  for (TObjLink* l : *this)
    if (l->ChildFld() && l->ChildFld()->Id() == AFldId) return l;
  return nullptr;
}

TObjLink* TObjLinkList::GetById(int AId) const {
  for (TObjLink* l : *this)
    if (l->Id() == AId) return l;
  return nullptr;
}

TObjLink* TObjLinkList::GetByChiObjTable(const QString& AObjTable) const {
  for (TObjLink* l : *this)
    if (l->ChildFld() && l->ChildFld()->Obj() && l->ChildFld()->Obj()->Table() == AObjTable) return l;
  return nullptr;
}

TObjLink* TObjLinkList::GetBySId(const QString& ASId) const {
  for (TObjLink* l : *this)
    if (l->SId() == ASId) return l;
  return nullptr;
}

int TObjLinkList::RemoveById(int AId) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Id() == AId) {
      Delete(i);
      // Returning at once means the loop never goes on over a list that Delete has changed.
      return i;
    }
  return -1;
}
