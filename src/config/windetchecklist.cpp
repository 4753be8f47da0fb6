/*
 * Shows an object's detail links as a list with check boxes and keeps the ticks of one book in
 * DETDEP. SetObj builds the entries and SetDetBookId reads the book's ticks, so after a change of
 * object the book has to be set again to see its stored ticks. FFilling marks changes made by the
 * code itself, so that only the user's own clicks set FModified, which CanLeave checks and
 * SaveClick resets.
 */
#include "windetchecklist.h"

#include <QListWidget>
#include <QScopeGuard>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "gridfollow.h"
#include "guardslot.h"
#include "ibsql.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "wintoolbar.h"

namespace {

TCheckItem* ItemOf(QListWidgetItem* AEntry) {
  return reinterpret_cast<TCheckItem*>(AEntry->data(Qt::UserRole).value<quintptr>());
}

}  // namespace

TWinDetCheckList::TWinDetCheckList(QObject* AOwner, QWidget* AParent)
    : TOwnList<TCheckItem>(true), Owner(AOwner), Parent(AParent) {
  QVBoxLayout* layout =
      MakeEditorPanel(AOwner, AParent, QStringLiteral("TWinDetCheckList"), Panel, WinToolBar, [this] { SaveClick(); });
  vt = new QListWidget(Panel);
  vt->setObjectName(QStringLiteral("TWinDetCheckListList"));
  layout->addWidget(vt, 1);
  QObject::connect(vt, &QListWidget::itemChanged, vt, [this] {
    if (!FFilling) FModified = true;
  });
  IBSQLS = DB->CreateIBSQLS();
  IBSQLC = DB->CreateIBSQLC();
  UpdateSaveBtn();
}

TWinDetCheckList::~TWinDetCheckList() {
  IBSQLS.reset();
  IBSQLC.reset();
  FAtr.reset();
  WinToolBar.reset();
  if (vt) {
    // The list widget is not deleted here, and its itemChanged handler captures this: it is
    // disconnected before clear. The entries go before Clear because they hold addresses of the
    // check items.
    QObject::disconnect(vt, nullptr, vt, nullptr);
    vt->clear();
  }
  Clear();
}

void TWinDetCheckList::SetObj(TObj* AValue) {
  FFilling = true;
  // Entries go first: each holds the plain address of a check item that Clear removes.
  vt->clear();
  Clear();
  FObj = AValue;
  FModified = false;
  if (AValue)
    for (TObjLink* l : AValue->ChildList) {
      if (!l->Det()) continue;
      Add(new TCheckItem(l));
      auto* entry = new QListWidgetItem(l->ChildFld()->Obj()->Capt2(), vt);
      entry->setToolTip(l->Capt());
      entry->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(Items(Count() - 1))));
    }
  FFilling = false;
  ShowChecks(!FDetBookId.IsNull());
}

void TWinDetCheckList::ShowChecks(bool AOn) {
  FFilling = true;
  for (int i = 0; i < vt->count(); ++i) {
    QListWidgetItem* e = vt->item(i);
    if (AOn) {
      e->setFlags(e->flags() | Qt::ItemIsUserCheckable);
      // Only a missing state is filled in, so switching the boxes on again keeps existing ticks.
      if (!e->data(Qt::CheckStateRole).isValid()) e->setCheckState(Qt::Unchecked);
    } else {
      e->setFlags(e->flags() & ~Qt::ItemIsUserCheckable);
      // Qt draws a check box wherever this role holds a value, even without the checkable flag, so
      // the value is removed too.
      e->setData(Qt::CheckStateRole, QVariant());
    }
  }
  FFilling = false;
}

void TWinDetCheckList::SetDetBookId(const Variant& AValue) {
  FDetBookId = AValue;
  FModified = false;
  ShowChecks(!AValue.IsNull());
  // Set only after ShowChecks, which turns FFilling off at its end. The guard turns it off again
  // even when the query raises.
  FFilling = true;
  auto done = qScopeGuard([this] { FFilling = false; });
  for (int i = 0; i < vt->count(); ++i)
    if (!AValue.IsNull()) vt->item(i)->setCheckState(Qt::Unchecked);
  if (!AValue.IsNull()) {
    TIBSQL& q = *IBSQLS;
    q.SetText(QStringLiteral("select DEP_ID from DETDEP where DETBOOK_ID = :DETBOOK_ID"));
    q.ParamByName(QStringLiteral("DETBOOK_ID")) = AValue;
    q.ForEachRow([&] {
      const Variant dep = q.FieldByName(QStringLiteral("DEP_ID"));
      // A stored link that is not among the entries ticks nothing.
      for (int i = 0; i < vt->count(); ++i)
        if (!dep.IsNull() && ItemOf(vt->item(i))->ObjLink->Id() == dep.AsInteger()) vt->item(i)->setCheckState(Qt::Checked);
    });
  }
  UpdateSaveBtn();
}

void TWinDetCheckList::UpdateSaveBtn() { WinToolBar->GetByBtnType(btSave)->SetEnabled(!FDetBookId.IsNull()); }

bool TWinDetCheckList::Ticked(const TObjLink* ALink) const {
  for (int i = 0; i < vt->count(); ++i)
    if (ItemOf(vt->item(i))->ObjLink == ALink) return vt->item(i)->checkState() == Qt::Checked;
  return false;
}

bool TWinDetCheckList::CanLeave(bool ACanStay) {
  if (!FModified) return true;
  return AskLeaveUnsaved(ACanStay, vt, [this] { SaveClick(); });
}

void TWinDetCheckList::SaveClick() {
  if (FDetBookId.IsNull()) return;
  // Kept, so that the item a not-null message names stays valid after a
  // failure.
  if (!FAtr) FAtr = std::make_unique<TAtr>();
  TAtr& atr = *FAtr;
  atr.WriteObj(DB->ObjList->GetObjByTable(QStringLiteral("DETDEP")));
  DB->StartTransaction();
  try {
    TIBSQL& q = *IBSQLC;
    // The book's rows are replaced as a whole. With links 3 and 5 stored and 5 and 7 ticked, both
    // old rows go and rows for 5 and 7 are posted; a failure rolls back the deletion as well.
    q.SetText(QStringLiteral("delete from DETDEP where DETBOOK_ID = :DETBOOK_ID"));
    q.ParamByName(QStringLiteral("DETBOOK_ID")) = FDetBookId;
    q.ExecQuery();
    for (int i = 0; i < vt->count(); ++i) {
      if (vt->item(i)->checkState() != Qt::Checked) continue;
      // One TAtr serves each row in turn: defaults come first, then the two keys, so that the
      // defaults cannot overwrite them.
      atr.SetDefaultValues(nullptr, Variant());
      atr.GetByField(QStringLiteral("DETBOOK_ID"))->SetValue(FDetBookId);
      atr.GetByField(QStringLiteral("DEP_ID"))->SetValue(ItemOf(vt->item(i))->ObjLink->Id());
      atr.Post();
    }
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  // Reached only after the commit; after a failure CanLeave still asks about the ticks.
  FModified = false;
}
