/*
 * Stores an object card together with the table, history trigger, group tree, rights and default
 * forms that its flags ask for, and holds two helpers that the link and field cards use as well.
 * TWinAtrObj keeps pointers to the template, OBJ_REF and tree controls as they are built, so that
 * one can follow another. TWinCardObj gathers the roles' rights when a new card is opened, and
 * PostCard writes them with the rest in one transaction. After the commit PostCard brings the
 * model in memory into line and fills a new group tree.
 */
#include "wincardobj.h"

#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <memory>

#include "atrfld.h"
#include "atrobj.h"
#include "confmodel.h"
#include "confnames.h"
#include "defaultforms.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tatritemobjtempl.h"
#include "histddl.h"
#include "people.h"
#include "winctrltree.h"
#include "winctrltreeobjtempl.h"

// Sets the focus on the control of the failed item and records that widget in the exception. E is
// changed in place, so the caller's bare throw carries the widget on. Without an item, or with one
// that has no control on the panel, the exception is left untouched.
void PlaceCheckError(TWinAtr* AWinAtr, ECheckFldException& E) {
  TWinCtrlTree* w = E.AtrItem ? AWinAtr->GetWinCtrlTreeByFld(E.AtrItem->Fld) : nullptr;
  if (!w) return;
  w->SetFocus();
  E.Parent = w->FocusWidget() ? w->FocusWidget() : w->WinControl;
}

// A control without a line edit is passed over. Only the validator goes; a maximum length set on
// the edit would stay.
void FreeNameLength(TWinCtrlTree* AWinCtrlTree) {
  if (AWinCtrlTree && AWinCtrlTree->Edit) AWinCtrlTree->Edit->setValidator(nullptr);
}

// --- TWinAtrObj ---

void TWinAtrObj::CreateAtr() { Atr = std::make_unique<TAtrObj>(); }

TWinCtrlTree* TWinAtrObj::CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) {
  // Both tests are needed: OBJ_TEMPL gets the template control where the tree node asks for that
  // type, and the ordinary control otherwise.
  if (ACtrlTree->Fld() && ACtrlTree->Fld()->Field() == QStringLiteral("OBJ_TEMPL") &&
      ACtrlTree->CtrlTreeType() == ctObjTempl) {
    WCTTempl = new TWinCtrlTreeObjTempl(AOwner, AParent, ACtrlTree);
    return WCTTempl;
  }
  TWinCtrlTree* w = TWinAtr::CreateWinCtrlTree(AOwner, AParent, ACtrlTree);
  if (TFld* f = ACtrlTree->Fld()) {
    if (f->Field() == QStringLiteral("OBJ_REF")) {
      WCTRef = w;
      w->OnChange = [this](TWinCtrlTree*) { UpdateReadOnly(); };
    } else if (f->Field() == QStringLiteral("OBJ_HASTREE")) {
      WCTHasTree = w;
    } else if (f->Field() == QStringLiteral("OBJ_TABLE")) {
      FreeNameLength(w);
    }
  }
  return w;
}

void TWinAtrObj::UpdateReadOnly() {
  // Either control can be absent, from the card's layout or because it is not built yet. A null
  // OBJ_REF counts as false and locks the tree tick.
  if (!WCTRef || !WCTHasTree) return;
  const Variant ref = WCTRef->Value();
  WCTHasTree->SetReadOnly(ref.IsNull() || !ref.AsBoolean());
}

void TWinAtrObj::WriteRecId(const Variant& Value) {
  // The base takes the new id first, because RecObj() depends on which record the attributes hold.
  TWinAtr::WriteRecId(Value);
  // The template's fields are chosen among those of the object itself.
  if (WCTTempl) WCTTempl->Obj = static_cast<TAtrObj*>(Atr.get())->RecObj();
  UpdateReadOnly();
}

void TWinAtrObj::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TWinAtr::InitDefaultValues(AObjLink, AParentId);
  // A new object is offered its default view and card.
  if (TWinCtrlTree* forms = GetWinCtrlTreeByField(QStringLiteral("OBJ_FORMS_V"))) forms->SetValue(true);
  UpdateReadOnly();
}

// --- TWinCardObj ---

void TWinCardObj::CreateWinAtr() {
  WinAtr = std::make_unique<TWinAtrObj>(Form.data(), AtrPanel);
  WinAtr->Init(Card.get());
}

void TWinCardObj::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  TWinCard::InitDefaultValues(AObjLink, AParentId);
  // PostCard reads NewRights for a new object. If this step is left out, the list stays as it was
  // and the roles chosen here get no rights.
  NewRights = RolesForNewObj();
  AddNewObjRightsBtn(*this, NewRights);
}

void TWinCardObj::PostCard() {
  if (Parent || NoPost) return;
  TAtr* atr = WinAtr->Atr.get();
  const bool isNew = atr->New;
  TAtrItem* treeItem = atr->GetByField(QStringLiteral("OBJ_HASTREE"));
  const bool treeChanged = treeItem && treeItem->Modified &&
                           (treeItem->OldValue().IsNull() ? false : treeItem->OldValue().AsBoolean()) !=
                               (treeItem->Value().IsNull() ? false : treeItem->Value().AsBoolean());
  const bool treeOn = treeChanged && treeItem->AsBoolean();
  TAtrItem* histItem = atr->GetByField(QStringLiteral("OBJ_HIST"));
  auto flag = [](const Variant& v) { return !v.IsNull() && v.AsBoolean(); };
  const bool histOn = histItem && flag(histItem->Value());
  // On a new object the flag alone decides, even if it was set by default and not marked Modified.
  // On a stored one the value must really differ, so null to false does nothing.
  const bool histChanged = histItem && (isNew ? histOn : histItem->Modified && flag(histItem->OldValue()) != histOn);
  TObj* old = isNew ? nullptr : DB->ObjList->GetObjById(RecId().AsInteger());
  // A new object has no fields to show yet: its template's fields are
  // chosen once it is stored.
  auto* templItem = dynamic_cast<TAtrItemObjTempl*>(atr->GetByField(QStringLiteral("OBJ_TEMPL")));
  const bool templChanged = !isNew && templItem && templItem->TemplFldList.Modified;
  // The engine refuses to change a table that an open statement uses.
  if (isNew || treeChanged || histChanged) CloseDataWindows();

  // Filled inside the transaction but needed after it, when the tree's object and group field
  // enter the model.
  THierarchy tree;
  DB->StartTransaction();
  try {
    try {
      for (const char* f : {"OBJ_CAPT", "OBJ_CAPT2"}) {
        TAtrItem* capt = atr->GetByField(QString::fromLatin1(f));
        if (capt && (isNew || capt->Modified) && !capt->Value().IsNull())
          CheckObjCaptFree(capt, capt->Fld->Field(), capt->AsString(), isNew ? 0 : RecId().AsInteger());
      }
      WinAtr->Post();
      const int objId = atr->RecId().AsInteger();
      const QString table = atr->GetByField(QStringLiteral("OBJ_TABLE"))->AsString();
      // The table is created once the row has given its id, and before the history and tree steps,
      // which work on it.
      if (isNew) InsertTable(objId, table);
      if (templChanged) StoreTempl(objId, templItem->TemplFldList);
      // The trigger is made or dropped with the flag.
      if (histChanged) SetHistOn(*DB, objId, histOn);
      if (treeChanged) {
        if (treeOn)
          tree = CreateHierarchy(objId, table);
        else
          DropHierarchy(old);
      }
      // The roles get their rights with the table; a group tree made with
      // it is read and kept as its object is.
      int step = 0;
      if (isNew)
        for (const auto& [role, right] : NewRights)
          if (right.Read) TPeople::StoreNewObjRight(*DB->IBSQLCStatement(), role, objId, right, step);
      // The copy follows the loop so that the tree of a new object receives the rights just stored
      // for it.
      if (treeOn) TPeople::CopyObjRights(*DB->IBSQLCStatement(), objId, tree.ObjId, step);
      // A new object opens at once in "Данные" with the view and card
      // asked for.
      TAtrItem* forms = atr->GetByField(QStringLiteral("OBJ_FORMS_V"));
      if (isNew && forms && !forms->Value().IsNull() && forms->AsBoolean())
        MakeDefaultViewAndCard(objId, atr->GetByField(QStringLiteral("OBJ_CAPT2"))->AsString(),
                               atr->GetByField(QStringLiteral("OBJ_CAPT"))->AsString());
    } catch (ECheckFldException& e) {
      PlaceCheckError(WinAtr.get(), e);
      throw;
    }
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  const int objId = RecId().AsInteger();
  // DropHierarchy worked on the database; the model forgets the tree only now, when a rollback is
  // no longer possible.
  if (treeChanged && !treeOn) ForgetHierarchy(old);
  if (isNew) {
    AddObjToModel(objId);
  } else {
    // The card's changed values; the others were never loaded.
    TObj* x = DB->ObjList->GetObjById(objId);
    for (TAtrItem* i : *atr)
      if (i->Modified)
        if (TObjFld* f = x->FldByField(i->Fld->Field())) f->Value = i->Value();
    if (templChanged) {
      // Texts shown for its records are built anew from the stored template.
      x->FreeStatements();
      x->LoadTempl();
      // Cleared so that saving the same open card again does not store the unchanged template.
      templItem->TemplFldList.Modified = false;
    }
  }
  if (treeOn) {
    TObj* x = DB->ObjList->GetObjById(objId);
    // A new object entered the model just above, after its group field was committed, so only a
    // stored object has the field added separately.
    if (!isNew) AddFldToModel(x, tree.GroupFldId);
    TObj* h = AddObjToModel(tree.ObjId);
    h->LoadDepAgr();
    x->SetFldFKData();
    // Comes last because it needs both objects in the model and the tree's table committed.
    FillHierarchy(h, x, tree.GroupField);
  }
  AfterPost();
}
