/*
 * Stores a link between two objects: the link row, the foreign-key column with its constraint, and
 * the trigger behind the delete tick. CreateWinAtr puts a TWinAtrDep on the card, and PostCard
 * casts the Atr made there back to TAtrDep. For a new link PostCard first has PostLinkField write
 * the field row and column, because the link row needs the field's id and the constraint needs the
 * column. The database work shares one transaction, and the link in memory is changed after the
 * commit. A failed check travels outward as an exception that is pointed at a control on the way.
 */
#include "wincarddep.h"

#include <QDialog>
#include <memory>

#include "histddl.h"
#include "atrdep.h"
#include "atrfld.h"
#include "confmodel.h"
#include "confnames.h"
#include "defaultforms.h"
#include "linkddl.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "winctrltree.h"
#include "wincardobj.h"

// --- TWinAtrDep ---

void TWinAtrDep::CreateAtr() { Atr = std::make_unique<TAtrDep>(); }

// The base class builds the control and two fields are adjusted afterwards: the column name loses
// its validator, and the child chooser is given the metadata object OBJ to pick from. A chooser of
// another kind fails the cast and stays as built.
TWinCtrlTree* TWinAtrDep::CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) {
  TWinCtrlTree* w = TWinAtr::CreateWinCtrlTree(AOwner, AParent, ACtrlTree);
  if (TFld* f = ACtrlTree->Fld(); f && f->Field() == QStringLiteral("FLD_FIELD_V")) FreeNameLength(w);
  if (TFld* f = ACtrlTree->Fld(); f && f->Field() == QStringLiteral("OBJ_ID_V"))
    if (auto* obj = dynamic_cast<TWinCtrlTreeObj*>(w)) obj->Obj = MetaObj(QStringLiteral("OBJ"));
  return w;
}

// --- TWinCardChildDep ---

void TWinCardChildDep::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrDep>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

namespace {

bool AsFlag(const Variant& AValue) { return !AValue.IsNull() && AValue.AsBoolean(); }

// An item changed on the card: modified, and its old value (null counting
// as false) differs from the new one.
bool FlagChanged(const TAtrItem* AItem) {
  // Both sides go through AsFlag, so null to false is no change, while null to true is one. A new
  // link saved with its tick set therefore counts as changed when its old value is null.
  return AItem && AItem->Modified && AsFlag(AItem->OldValue()) != AsFlag(AItem->Value());
}

bool ValueChanged(const TAtrItem* AItem) { return AItem && AItem->Modified && AItem->OldValue() != AItem->Value(); }

// A null id gives nullptr, so a caller that accepts an empty field has to test the result.
TObj* ObjOf(const Variant& AId) { return AId.IsNull() ? nullptr : DB->ObjList->GetObjById(AId.AsInteger()); }

// The foreign-key field of a new link written through an attribute set of
// FLD; a bad column name is reported on the card's column item.
void PostLinkField(TAtrFld& AFld, TAtrDep& ADep, TObj* AChild) {
  // Defaults come before the card's own values; set later, they could overwrite what was typed.
  AFld.WriteObj(MetaObj(QStringLiteral("FLD")));
  AFld.SetDefaultValues(nullptr, Variant());
  AFld.CheckTable = AChild->Table();
  AFld.SetFldType(ftFK);
  AFld.Set(QStringLiteral("OBJ_ID"), AChild->Id());
  AFld.GetByField(QStringLiteral("OBJ_ID_V"))->InitValue(ADep.Get(QStringLiteral("OBJ_ID")), false);
  AFld.Set(QStringLiteral("FLD_FIELD"), ADep.Get(QStringLiteral("FLD_FIELD_V")));
  AFld.Set(QStringLiteral("FLD_CAPT"), ADep.Get(QStringLiteral("FLD_CAPT_V")));
  AFld.Set(QStringLiteral("FLD_NOTNULL"), AsFlag(ADep.Get(QStringLiteral("FLD_NOTNULL_V"))));
  AFld.GetByField(QStringLiteral("FKRULE_ID_V"))->InitValue(ADep.Get(QStringLiteral("FKRULE_ID")), false);
  AFld.Set(QStringLiteral("FLD_SYS"), AsFlag(ADep.Get(QStringLiteral("DEP_SYS"))));
  AFld.Set(QStringLiteral("FLD_SIZE"), 0);
  AFld.Set(QStringLiteral("FLD_ROADDACC"), true);
  AFld.Set(QStringLiteral("FLD_ROEDTACC"), true);
  try {
    const Variant capt = ADep.Get(QStringLiteral("FLD_CAPT_V"));
    // An empty caption is not checked. The 0 stands for the id of the field being checked, which
    // has none yet.
    if (!capt.IsNull()) CheckFldCaptFree(AFld.GetByField(QStringLiteral("FLD_CAPT")), AChild->Id(), capt.AsString(), 0);
    AFld.Post();
  } catch (ECheckFldException& e) {
    // The check failed on an item of AFld, which has no control on the link card. The exception is
    // caught by reference, so the item exchanged here is still in it after the bare throw, and
    // PlaceCheckError can find the card's control. An item with no counterpart becomes null, and
    // then no control gets the focus.
    if (e.AtrItem && e.AtrItem->Fld->Field() == QStringLiteral("FLD_FIELD"))
      e.AtrItem = ADep.GetByField(QStringLiteral("FLD_FIELD_V"));
    else if (e.AtrItem && e.AtrItem->Fld->Field() == QStringLiteral("FLD_CAPT"))
      e.AtrItem = ADep.GetByField(QStringLiteral("FLD_CAPT_V"));
    else
      e.AtrItem = nullptr;
    throw;
  }
  // The field row is posted first, so a refused name or caption ends the work before the table is
  // altered. The four empty strings are the places where a sum field would name its source table
  // and columns.
  DB->CreateField(AChild->Table(), AFld.Get(QStringLiteral("FLD_FIELD")).AsString(),
                  AFld.Get(QStringLiteral("FLD_NOTNULL")).AsBoolean(), AFld.Get(QStringLiteral("FLD_DEF0")).AsBoolean(),
                  ftFK, AFld.Get(QStringLiteral("FLD_SIZE")).AsInteger(), QString(), QString(), QString(), QString());
  // The history trigger is renewed after the column exists, so that it can take the new column in.
  RenewHistTrigger(*DB, AChild->Id());
}

}  // namespace

// Nothing is stored while Parent is set or NoPost holds. Otherwise an error leaves this method as
// an exception after a rollback, and the model update at the end is reached only with committed
// data.
void TWinCardChildDep::PostCard() {
  if (Parent || NoPost) return;
  auto* atr = static_cast<TAtrDep*>(WinAtr->Atr.get());
  const bool isNew = atr->New;
  TAtrItem* delTr = atr->GetByField(QStringLiteral("DEP_DELTR"));
  const bool trChanged = FlagChanged(delTr);
  // A new link is left out because its constraint is created in any case and there is no old one
  // to drop.
  const bool ruleChanged = !isNew && ValueChanged(atr->GetByField(QStringLiteral("FKRULE_ID")));
  // The engine refuses to change a table that an open statement uses.
  if (isNew || trChanged || ruleChanged) CloseDataWindows();

  int fldId = 0;
  // What the person typed comes back when the store fails.
  const Variant typedField = atr->Get(QStringLiteral("FLD_FIELD_V"));
  // These are taken before the transaction because the new-link branch overwrites the same items
  // with the stored field's values. Without them, a second attempt after a failure would start
  // with the id of a field that was rolled back.
  const Variant typedFldId = atr->Get(QStringLiteral("FLD_ID"));
  const Variant typedCapt = atr->Get(QStringLiteral("DEP_CAPT"));
  DB->StartTransaction();
  try {
    try {
      TAtrFld fld;
      if (isNew) {
        TAtrItem* childItem = atr->GetByField(QStringLiteral("OBJ_ID_V"));
        if (childItem->Value().IsNull()) atr->RaiseCheckInsertAtrItem(childItem);
        PostLinkField(fld, *atr, ObjOf(childItem->Value()));
        // A link left unnamed is named as its field in the choosers.
        if (atr->Get(QStringLiteral("DEP_CAPT")).AsString().trimmed().isEmpty())
          atr->Set(QStringLiteral("DEP_CAPT"), fld.Get(QStringLiteral("FLD_CAPT")));
        fldId = fld.RecId().AsInteger();
        // Its link row is written below: the linked object is named here.
        AddToMadeForms(fld.Get(QStringLiteral("OBJ_ID")).AsInteger(), fldId, ObjOf(atr->Get(QStringLiteral("OBJ_ID"))));
        atr->Set(QStringLiteral("FLD_ID"), fldId);
        // The name is read back from the posted field, so that the constraint and trigger below
        // use the name the column was created with.
        atr->GetByField(QStringLiteral("FLD_FIELD_V"))->SetValue(fld.Get(QStringLiteral("FLD_FIELD")));
      }
      WinAtr->Post();
      // The objects are looked up again after Post, from the ids the card now holds. The parent's
      // key is required too, since the constraint and the trigger both refer to it.
      TObj* child = ObjOf(atr->Get(QStringLiteral("OBJ_ID_V")));
      TObj* parent = ObjOf(atr->Get(QStringLiteral("OBJ_ID")));
      if (!child || !parent || !parent->PKFld)
        RaiseErr(QStringLiteral("Объекты связи не найдены: откройте карточку связи заново."));
      const QString column = atr->Get(QStringLiteral("FLD_FIELD_V")).AsString();
      const TFKRule rule = DB->CodeToFKRule(atr->Get(QStringLiteral("FKRULE_ID")));
      // A new link goes straight to CreateFK, a changed rule drops the old constraint first, and a
      // changed tick alone touches neither.
      if (ruleChanged) DropFKConstraint(child->Table(), column);
      if (isNew || ruleChanged) DB->CreateFK(child->Table(), parent->Table(), column, parent->PKFld->Field(), rule);
      // A detail link shows its records on the parent's card at once.
      if (AsFlag(atr->Get(QStringLiteral("DEP_DET")))) {
        const QString capt = atr->Get(QStringLiteral("DEP_CAPT")).AsString().trimmed();
        MakeLinkView(atr->RecId().AsInteger(), capt.isEmpty() ? child->Capt2() : capt);
      }
      if (trChanged) {
        if (delTr->AsBoolean())
          DB->CreateFKTrigger(parent->Table(), child->Table(), parent->PKFld->Field(), column);
        else
          DB->DropFKTrigger(parent->Table(), child->Table());
      }
    } catch (ECheckFldException& e) {
      PlaceCheckError(WinAtr.get(), e);
      throw;
    }
    // The commit stands inside the outer try, so a failure of the commit itself also rolls back
    // and restores the typed values.
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    if (isNew) {
      atr->GetByField(QStringLiteral("FLD_FIELD_V"))->SetValue(typedField);
      atr->Set(QStringLiteral("FLD_ID"), typedFldId);
      atr->Set(QStringLiteral("DEP_CAPT"), typedCapt);
    }
    throw;
  }
  const int depId = RecId().AsInteger();
  if (isNew) {
    AddLinkToModel(depId, atr->Get(QStringLiteral("OBJ_ID_V")).AsInteger(), atr->Get(QStringLiteral("OBJ_ID")).AsInteger(),
                   fldId);
  } else if (TObjLink* l = DB->ObjList->GetObjLinkById(depId)) {
    // Virtual items are skipped because they belong to the card and not to the link's row. The
    // loop reads Modified after Post, so it depends on those marks still being set.
    for (TAtrItem* i : *atr)
      if (i->Modified && !i->Fld->Virt())
        l->FldByField(i->Fld->Field())->Value = i->Value();
    // This follows the loop, which has just put the new rule into the link that FKRule() is asked
    // of.
    if (ruleChanged && l->ChildFld()) l->ChildFld()->SetFKRule(l->FKRule());
  }
  AfterPost();
}
