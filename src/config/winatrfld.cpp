/*
 * Builds the controls of the field card and opens or closes them as the type and the sum link
 * change. CreateWinCtrlTree picks a control by the name of its stored field and remembers it; the
 * change handlers of the type and of the sum link then call TypeUpdate and AgrLinkUpdate. A card
 * may lack some of these controls, so the remembered pointers are tested before use. FCurrentObj
 * must be set before AgrLinkUpdate runs, since the chosen link is looked up among that object's
 * child links.
 */
#include "winatrfld.h"

#include "atrfld.h"
#include "confmodel.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "winctrltreeagr.h"
#include "winctrltreeformula.h"
#include "wincardobj.h"

void TWinAtrFld::CreateAtr() { Atr = std::make_unique<TAtrFld>(); }

TWinCtrlTree* TWinAtrFld::CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) {
  const QString field = ACtrlTree->Fld() ? ACtrlTree->Fld()->Field() : QString();
  if (field == QStringLiteral("DEP_ID_AGR")) {
    auto* w = new TWinCtrlTreeDepChild(AOwner, AParent, ACtrlTree);
    WinCtrlTreeAgrLink = w;
    w->OnChange = [this](TWinCtrlTree*) { AgrLinkUpdate(); };
    return w;
  }
  if (field == QStringLiteral("FLD_ID_AGR")) {
    WinCtrlTreeAgrField = new TWinCtrlTreeSumFld(AOwner, AParent, ACtrlTree);
    return WinCtrlTreeAgrField;
  }
  if (field == QStringLiteral("FLD_FRML_V")) {
    WinCtrlTreeFormula = new TWinCtrlTreeFormula(AOwner, AParent, ACtrlTree);
    return WinCtrlTreeFormula;
  }
  // The three fields above have controls of their own and return early; the rest are built by the
  // base class and are just remembered or adjusted here.
  TWinCtrlTree* w = TWinAtr::CreateWinCtrlTree(AOwner, AParent, ACtrlTree);
  if (field == QStringLiteral("FLDTYPE_ID")) {
    WinCtrlTreeFldType = w;
    w->OnChange = [this](TWinCtrlTree*) { TypeUpdate(); };
  } else if (field == QStringLiteral("FLD_FIELD")) {
    FreeNameLength(w);
  } else if (field == QStringLiteral("FLD_SIZE")) {
    WinCtrlTreeFldSize = w;
  } else if (field == QStringLiteral("OBJ_ID_V")) {
    WinCtrlTreeObj = w;
    if (auto* o = dynamic_cast<TWinCtrlTreeObj*>(w)) o->Obj = MetaObj(QStringLiteral("OBJ"));
  } else if (field == QStringLiteral("FKRULE_ID_V")) {
    WinCtrlTreeFKRule = w;
    if (auto* o = dynamic_cast<TWinCtrlTreeObj*>(w)) o->Obj = MetaObj(QStringLiteral("FKRULE"));
  }
  return w;
}

void TWinAtrFld::SetCurrentObj(TObj* AObj) {
  FCurrentObj = AObj;
  if (WinCtrlTreeFormula) WinCtrlTreeFormula->Obj = AObj;
  if (WinCtrlTreeAgrLink) WinCtrlTreeAgrLink->ObjId = AObj ? Variant(AObj->Id()) : Variant();
}

void TWinAtrFld::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TWinAtr::InitDefaultValues(AObjLink, AParentId);
  // A new field has no record yet, so its object comes from the parent id. It is set before
  // TypeUpdate, which ends in a lookup among the object's child links.
  SetCurrentObj(AParentId.IsNull() ? nullptr : DB->ObjList->GetObjById(AParentId.AsInteger()));
  if (WinCtrlTreeFormula) WinCtrlTreeFormula->Fld = nullptr;
  TypeUpdate();
}

void TWinAtrFld::WriteRecId(const Variant& Value) {
  TWinAtr::WriteRecId(Value);
  TFld* fld = DB->ObjList->GetFldById(Value.AsInteger());
  SetCurrentObj(fld->Obj());
  // The rule of a stored link can be changed; a virtual reference has none.
  if (WinCtrlTreeFKRule)
    WinCtrlTreeFKRule->SetReadOnly(fld->FldType() != ftFK || fld->Virt() || !fld->Obj()->ParentList.GetByFld(fld));
  if (WinCtrlTreeFormula) {
    WinCtrlTreeFormula->Fld = fld;
    // A stored link id counts even when no link object was found for it.
    const bool agr = fld->AgrObjLink() || !fld->DepIdAgr().IsNull();
    if (!InFormulaSet(fld->FldType()) || agr) WinCtrlTreeFormula->SetReadOnly(true);
  }
}

void TWinAtrFld::TypeUpdate() {
  const Variant code = WinCtrlTreeFldType ? WinCtrlTreeFldType->Value() : Variant();
  const TFldType t = code.IsNull() ? ftNone : DB->CodeToFldType(code);
  if (WinCtrlTreeObj) WinCtrlTreeObj->SetReadOnly(t != ftFK);
  if (WinCtrlTreeFKRule) WinCtrlTreeFKRule->SetReadOnly(t != ftFK);
  if (WinCtrlTreeAgrLink) WinCtrlTreeAgrLink->SetReadOnly(!InAggregateSet(t));
  if (WinCtrlTreeFldSize) WinCtrlTreeFldSize->SetReadOnly(!InSizeSet(t));
  if (WinCtrlTreeAgrField) WinCtrlTreeAgrField->FldTypeId = code;
  // Runs last because the formula needs both a fitting type and an empty sum link.
  AgrLinkUpdate();
}

void TWinAtrFld::AgrLinkUpdate() {
  const Variant link = WinCtrlTreeAgrLink ? WinCtrlTreeAgrLink->Value() : Variant();
  if (WinCtrlTreeAgrField) {
    WinCtrlTreeAgrField->SetReadOnly(link.IsNull());
    // With a link chosen, the sum field chooser opens on the child object of that link and the
    // formula closes; with none, or with an id not found in the current object, ObjId is null.
    TObjLink* l = link.IsNull() || !FCurrentObj ? nullptr : FCurrentObj->ChildList.GetById(link.AsInteger());
    WinCtrlTreeAgrField->ObjId = l && l->ChildFld() ? Variant(l->ChildFld()->Obj()->Id()) : Variant();
  }
  if (WinCtrlTreeFormula) {
    const Variant code = WinCtrlTreeFldType ? WinCtrlTreeFldType->Value() : Variant();
    const TFldType t = code.IsNull() ? ftNone : DB->CodeToFldType(code);
    WinCtrlTreeFormula->SetReadOnly(!InFormulaSet(t) || !link.IsNull());
  }
}
