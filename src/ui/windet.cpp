/*
 * Builds the detail area of a card as a set of tabs, one table window per link, and delays reading
 * the tabs that are not in front. Init loads the links, creates the tabs and connects their
 * events; SetParentId then passes the parent record down, and Open reads the front tab and puts
 * the others in FPending. A waiting tab leaves that set when it is shown or gets a new row. Table
 * windows come from a registry of factories keyed by the link's SId, with the plain window as the
 * fallback.
 */
#include "windet.h"

#include <QHash>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "guardslot.h"
#include "tdetbook.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "ttblreadahead.h"
#include "wintbl.h"
#include "wintblmodel.h"

namespace {

QHash<QString, TDetWinTblFactory>& DetWinTblFactories() {
  // A local static is created on first use, so a module may register its factory during start-up
  // whatever the order of initialization.
  static QHash<QString, TDetWinTblFactory> factories;
  return factories;
}

}  // namespace

void RegisterDetWinTbl(const QString& ALinkSId, TDetWinTblFactory AFactory) {
  if (AFactory)
    DetWinTblFactories().insert(ALinkSId, std::move(AFactory));
  else
    DetWinTblFactories().remove(ALinkSId);
}

std::unique_ptr<TWinTbl> CreateDetWinTbl(QObject* AOwner, QWidget* AParent, TObjLink* AObjLink) {
  QWidget* owner = qobject_cast<QWidget*>(AOwner);
  const QString sid = AObjLink ? AObjLink->SId() : QString();
  if (!sid.isEmpty())
    if (const auto f = DetWinTblFactories().constFind(sid); f != DetWinTblFactories().constEnd())
      if (std::unique_ptr<TWinTbl> tbl = (*f)(owner, AParent)) return tbl;
  return std::make_unique<TWinTbl>(owner, AParent);
}

TWinDetTbl::TWinDetTbl(QObject* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent) {}

TWinDetTbl::~TWinDetTbl() = default;

void TWinDetTbl::Init(TObjLink* AObjLink, int AUserId) {
  ObjLink = AObjLink;
  UserId = AUserId;
  WinTbl = CreateDetWinTbl(Owner, Parent, AObjLink);
  if (!WinTbl->InitByUser(nullptr, AObjLink, AUserId, false)) {
    // The tab stays, but without a table window. The other methods test WinTbl for this reason and
    // do nothing on such a tab.
    WinTbl.reset();
    return;
  }
  WinTbl->OnAddClick = [this] {
    if (OnNewRecord) OnNewRecord(this);
  };
  WinTbl->OnChangeData = [this](TWinTbl*) {
    if (OnAfterChange) OnAfterChange(this);
  };
}

void TWinDetTbl::WriteParentId(int Value) {
  if (WinTbl) WinTbl->SetParentId(Value);
}

void TWinDetTbl::Open() {
  if (WinTbl) WinTbl->Open();
}

void TWinDetTbl::Close() {
  if (WinTbl) WinTbl->Close();
}

void TWinDetTbl::EnableAddBtn() {
  if (WinTbl) WinTbl->EnableAddBtn();
}

TWinDetBook::TWinDetBook(QObject* AOwner, QWidget* AParent)
    : TOwnList<TWinDet>(true), Owner(AOwner), DetBook(std::make_unique<TDetBook>()), Parent(AParent) {}

TWinDetBook::~TWinDetBook() {
  // The tabs' table windows go before the page control that holds them.
  Clear();
  delete pc;
}

bool TWinDetBook::LoadDetBook(int AUserId, TObj* AObj) {
  DetBook->RaiseLoad = false;
  return DetBook->LoadByUser(AObj, AUserId);
}

void TWinDetBook::Init(TObj* AObj, int AUserId) {
  LoadDetBook(AUserId, AObj);
  UserId = AUserId;
  if (DetBook->ObjLinkList.Count() == 0) return;
  // The page control keeps a margin of 8 on every side of the panel.
  pc = new QTabWidget(Parent);
  // The first addTab makes tab 0 current before its detail is in the list. Count() is still 0 at
  // that moment, so the check against it keeps Items from being called out of range.
  QObject::connect(pc, &QTabWidget::currentChanged, pc, GuardSlot([this] {
                     if (pc->currentIndex() >= 0 && pc->currentIndex() < Count()) OpenPending(Items(pc->currentIndex()));
                   }));
  auto* layout = qobject_cast<QBoxLayout*>(Parent->layout());
  if (!layout) layout = new QVBoxLayout(Parent);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->addWidget(pc);
  // The tabs' views, columns and filters read together, not tab by tab.
  QList<TObjLink*> links;
  for (TObjLink* link : DetBook->ObjLinkList) links << link;
  // Stays in scope until Init ends, so it outlives the loop in which the tabs initialize.
  TTblReadAhead ahead(links, UserId);
  for (TObjLink* link : DetBook->ObjLinkList) {
    auto* sheet = new QWidget(pc);
    pc->addTab(sheet, link->ChildFld()->Obj()->Capt2());
    auto* det = new TWinDetTbl(Owner, sheet);
    // Sheets and details are added in step, so tab i and Items(i) belong together; Open and the
    // tab change handler rely on this.
    Add(det);
    det->Init(link, UserId);
    det->OnNewRecord = [this](TWinDet* ASender) {
      if (OnNewRecord) OnNewRecord(ASender);
      // A row added to a tab goes among the rows it read.
      OpenPending(ASender);
    };
    det->OnAfterChange = [this](TWinDet* ASender) {
      if (OnAfterChange) OnAfterChange(ASender);
    };
  }
}

void TWinDetBook::SetParentId(int Value) {
  for (TWinDet* d : *this) d->SetParentId(Value);
}

void TWinDetBook::SetEnabled(bool AValue) {
  if (pc) pc->setEnabled(AValue);
}

int TWinDetBook::Top() const { return pc ? pc->y() : 0; }

void TWinDetBook::SetTop(int AValue) {
  if (pc) pc->move(pc->x(), AValue);
}

int TWinDetBook::Height() const { return pc ? pc->height() : 0; }

void TWinDetBook::SetHeight(int AValue) {
  if (pc) pc->resize(pc->width(), AValue);
}

void TWinDetBook::Open() {
  FPending.clear();
  // With three tabs and tab 1 in front, tab 1 is opened now and tabs 0 and 2 wait.
  const int front = pc ? pc->currentIndex() : 0;
  for (int i = 0; i < Count(); ++i)
    if (i == front)
      Items(i)->Open();
    else
      FPending.insert(Items(i));
}

void TWinDetBook::OpenPending(TWinDet* ADet) {
  // The removal tells whether the tab was waiting. It happens before the opening, so a nested call
  // finds nothing to do and a tab already read is not read again.
  if (!FPending.remove(ADet)) return;
  ADet->Open();
}

void TWinDetBook::Close() {
  // With the set emptied, switching tabs after a close opens nothing.
  FPending.clear();
  for (TWinDet* d : *this) d->Close();
}

void TWinDetBook::EnableAddBtn() {
  for (TWinDet* d : *this) d->EnableAddBtn();
}
