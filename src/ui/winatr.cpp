/*
 * Builds a tree of control wrappers that mirrors the card's control tree and ties the wrappers to
 * the record's items, so that loading, checking and storing the record work through the controls.
 * Init comes first: it sets up Atr and the tree, which the other methods use without testing Atr.
 * WriteRecId or InitDefaultValues then fills the record and works out again which controls are
 * read-only. Post checks the typed input before Atr stores it. The searches and sweeps share two
 * recursive helpers that start at the root.
 */
#include "winatr.h"

#include <QLabel>
#include <QWidget>

#include "errors.h"
#include "tatr.h"
#include "tatritem.h"
#include "tcard.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "winctrltree.h"

namespace {

// Looks at a node before its children and stops at the first match, so of several matches the one
// nearest the start of the tree wins; null when there is none.
TWinCtrlTree* FindIn(TWinCtrlTree* AWin, const std::function<bool(TWinCtrlTree*)>& APred) {
  if (!AWin) return nullptr;
  if (APred(AWin)) return AWin;
  for (TWinCtrlTree* child : *AWin)
    if (TWinCtrlTree* found = FindIn(child, APred)) return found;
  return nullptr;
}

// Has no early stop. AAct must not delete the node it gets, as the children are walked after it
// returns.
void ForEach(TWinCtrlTree* AWin, const std::function<void(TWinCtrlTree*)>& AAct) {
  if (!AWin) return;
  AAct(AWin);
  for (TWinCtrlTree* child : *AWin) ForEach(child, AAct);
}

}  // namespace

TWinAtr::TWinAtr(QObject* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent) {}

TWinAtr::~TWinAtr() {
  // The wrappers unhook themselves from the items: free them first.
  RootWinCtrlTree.reset();
  Atr.reset();
}

void TWinAtr::CreateAtr() { Atr = std::make_unique<TAtr>(); }

void TWinAtr::Init(TCard* ACard) {
  if (!Atr) CreateAtr();
  Card = ACard;
  // Has to precede the controls, which look up their items in Atr by field.
  Atr->WriteObj(Card->Obj());
  RootWinCtrlTree.reset(CreateWinCtrlTree(nullptr, Parent, Card->RootCtrlTree.get()));
  for (TCtrlTree* child : Card->RootCtrlTree->CtrlTreeList) CreateControls(RootWinCtrlTree.get(), child);
}

TWinCtrlTree* TWinAtr::CreateWinCtrlTree(QObject* AOwner, QWidget* AParent, TCtrlTree* ACtrlTree) {
  // CreateControls relies on this choice: its cast to TWinCtrlTreeObj finds the link wrappers made
  // here.
  if (ACtrlTree->Fld() && ACtrlTree->Fld()->FldType() == ftFK)
    return new TWinCtrlTreeObj(AOwner, AParent, ACtrlTree);
  return new TWinCtrlTree(AOwner, AParent, ACtrlTree);
}

TWinCtrlTree* TWinAtr::CreateControls(TWinCtrlTree* AParentWinCtrlTree, TCtrlTree* ACtrlTree) {
  TWinCtrlTree* w = CreateWinCtrlTree(Owner, AParentWinCtrlTree->WinControl, ACtrlTree);
  w->ParentWinCtrlTree = AParentWinCtrlTree;
  AParentWinCtrlTree->Add(w);
  if (TFld* fld = ACtrlTree->Fld()) {
    if (TAtrItem* item = Atr->GetByFld(fld)) {
      item->ForCard = true;
      // The closure keeps a bare pointer to w, so it must be gone from the item before w is, or a
      // later change would call a dead wrapper.
      item->OnChangeForWinCtrlTree = [w](TAtrItem* AAtrItem) { w->AtrItemChange(AAtrItem); };
      w->AtrItem = item;
      // A link's edit shows the referenced record's text: read with the
      // record rather than one statement a link.
      if (auto* obj = dynamic_cast<TWinCtrlTreeObj*>(w); obj && obj->Obj && ACtrlTree->CtrlTreeType() == ctEditObj)
        item->ForText = true;
    }
  }
  const TCtrlType t = ACtrlTree->CtrlTreeType();
  if (t == ctPageControl || t == ctTabSheet)
    for (TCtrlTree* child : ACtrlTree->CtrlTreeList) CreateControls(w, child);
  // Placed after the loop so that the wrappers of the pages already exist.
  if (t == ctPageControl) w->HoldChildren();
  return w;
}

TWinCtrlTree* TWinAtr::Find(const std::function<bool(TWinCtrlTree*)>& APred) const {
  return FindIn(RootWinCtrlTree.get(), APred);
}

TWinCtrlTree* TWinAtr::GetWinCtrlTreeByCtrlTree(const TCtrlTree* ACtrlTree) const {
  return Find([&](TWinCtrlTree* w) { return w->CtrlTree == ACtrlTree; });
}

TWinCtrlTree* TWinAtr::GetWinCtrlTreeByFld(const TFld* AFld) const {
  // Testing Fld() first keeps a null AFld from matching a wrapper that has no field.
  return Find([&](TWinCtrlTree* w) { return w->CtrlTree->Fld() && w->CtrlTree->Fld() == AFld; });
}

TWinCtrlTree* TWinAtr::GetWinCtrlTreeByField(const QString& AField) const {
  return Find([&](TWinCtrlTree* w) { return w->CtrlTree->Fld() && w->CtrlTree->Fld()->Field() == AField; });
}

TWinCtrlTree* TWinAtr::GetWinCtrlTreeByCtrlTreeSId(const QString& ASId) const {
  return Find([&](TWinCtrlTree* w) { return w->CtrlTree->SId() == ASId; });
}

void TWinAtr::DeleteWinCtrlTree(TWinCtrlTree* AWinCtrlTree) {
  TWinCtrlTree* parent = AWinCtrlTree->ParentWinCtrlTree;
  if (!parent) return;  // the root stays
  delete AWinCtrlTree->LabelControl;
  // Cleared before the parent drops its entry, so code run by that removal meets null and not a
  // deleted widget.
  AWinCtrlTree->LabelControl = nullptr;
  delete AWinCtrlTree->WinControl;
  AWinCtrlTree->WinControl = nullptr;
  const int i = parent->IndexOf(AWinCtrlTree);
  if (i >= 0) parent->Delete(i);
}

bool TWinAtr::Modified() const {
  return Find([](TWinCtrlTree* w) { return w->Modified(); }) != nullptr;
}

void TWinAtr::SetModifiedFalse() {
  Atr->SetModifiedFalse();
  ForEach(RootWinCtrlTree.get(), [](TWinCtrlTree* w) {
    // Wrappers with an item are left to Atr, which was reset just above; those without one keep a
    // flag of their own to clear.
    if (!w->AtrItem) w->SetModified(false);
  });
}

void TWinAtr::RefreshArgFlieds() { Atr->RefreshArgFlieds(); }

Variant TWinAtr::RecId() const { return Atr->RecId(); }

bool TWinAtr::FocusFirstEditable() {
  TWinCtrlTree* first = nullptr;
  ForEach(RootWinCtrlTree.get(), [&](TWinCtrlTree* w) {
    // The sweep cannot be broken off, so once first is set the remaining nodes are passed over.
    // Read-only states must be settled before this is called, as they decide which control
    // qualifies.
    if (first || w == RootWinCtrlTree.get() || w->ReadOnly() || !w->AtrItem) return;
    QWidget* f = w->FocusWidget();
    if (f && f->isEnabled() && (f->focusPolicy() & Qt::TabFocus)) first = w;
  });
  if (first) first->SetFocus();
  return first != nullptr;
}

// Three reasons make a control read-only: the role's rights, a total kept by the database, and the
// card's own setting for adding or editing. The exception for an empty required link lifts the
// last one alone, so a role that may not add still finds that link locked.
void TWinAtr::SetReadOnlyByMode() {
  const bool isNew = Atr->New;
  // A record the role may read but not change (or add) is shown as it is:
  // the engine would refuse storing it.
  const bool locked = DB && Atr->Obj() &&
                      !(isNew ? DB->Rights.CanAdd(Atr->Obj()->Table()) : DB->Rights.CanChange(Atr->Obj()->Table()));
  ForEach(RootWinCtrlTree.get(), [&](TWinCtrlTree* w) {
    if (w == RootWinCtrlTree.get()) return;
    // A total kept by the database is never stored from the card: typing
    // into it would be lost.
    TFld* fld = w->CtrlTree->Fld();
    const bool agr = fld && fld->AgrObjLink();
    bool ro = isNew ? w->CtrlTree->ROAdd() : w->CtrlTree->ROEdt();
    // A required link that the defaults left empty (a detail record added
    // from its own window, not from its master's card) can only be chosen
    // here: otherwise the card could never be stored.
    if (ro && isNew && fld && fld->FldType() == ftFK && fld->NotNull() && w->AtrItem && w->AtrItem->Value().IsNull())
      ro = false;
    w->SetReadOnly(locked || agr || ro);
  });
}

void TWinAtr::WriteRecId(const Variant& Value) {
  Atr->WriteRecId(Value);
  // Comes after the load, because the result depends on Atr->New and on the values.
  SetReadOnlyByMode();
}

void TWinAtr::InitDefaultValues(TObjLink* AObjLink, const Variant& AParentId) {
  Atr->SetDefaultValues(AObjLink, AParentId);
  // The defaults must be in place first: a required link they filled keeps its read-only setting,
  // one still null is opened.
  SetReadOnlyByMode();
}

void TWinAtr::CheckInput() {
  // Several bad fields are reported one at a time, in tree order; the user meets the next at the
  // following attempt.
  TWinCtrlTree* bad = Find([](TWinCtrlTree* w) { return !w->InputError().isEmpty(); });
  if (!bad) return;
  bad->SetFocus();
  RaiseErrFmt(QStringLiteral("Недопустимое значение поля \"%s\": %s"), {bad->Caption(), bad->InputError()},
              bad->FocusWidget());
}

void TWinAtr::Post() {
  CheckInput();
  try {
    Atr->Post();
  } catch (ECheckFldException& e) {
    // Finds the control of the field that failed, to focus it and make it the parent of the
    // message. With no item or no control for the field, the exception passes on unchanged.
    TWinCtrlTree* w = e.AtrItem ? GetWinCtrlTreeByFld(e.AtrItem->Fld) : nullptr;
    if (w) {
      w->SetFocus();
      e.Parent = w->FocusWidget() ? w->FocusWidget() : w->WinControl;
    }
    // Rethrows the same object, caught by reference, so the Parent set above reaches whoever shows
    // the message.
    throw;
  }
}
