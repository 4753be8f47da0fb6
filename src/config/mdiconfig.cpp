#include "mdiconfig.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include "errors.h"
#include "tdb.h"
#include "tobj.h"
#include "wintbldep.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintblview.h"
#include "wintblmodel.h"
#include "wintoolbar.h"

namespace {

TObjLink* ChildLinkTo(TObj* AObj, const QString& AChildTable) {
  TObjLink* l = AObj->ChildList.GetByChiObjTable(AChildTable);
  if (!l)
    RaiseErrFmt(QStringLiteral("TMDIConfig.Create: Связь объекта \"%s\" с таблицей \"%s\" не найдена."),
                {AObj->Capt(), AChildTable});
  return l;
}

TObjLink* ParentLinkBy(TObj* AObj, const QString& AField) {
  TFld* f = AObj->GetFldByField(AField);
  TObjLink* l = f ? AObj->ParentList.GetByFld(f) : nullptr;
  if (!l)
    RaiseErrFmt(QStringLiteral("TMDIConfig.Create: Связь поля \"%s\" объекта \"%s\" не найдена."),
                {AField, AObj->Capt()});
  return l;
}

QString LinkCapt(TObjLink* ALink, TObj* AObj) { return ALink->Capt().isEmpty() ? AObj->Capt() : ALink->Capt(); }

// A page whose grids are stacked under each other with splitters.
QSplitter* NewStack(QTabWidget* APages, const QString& ACapt) {
  auto* s = new QSplitter(Qt::Vertical);
  s->setChildrenCollapsible(false);
  APages->addTab(s, ACapt);
  return s;
}

// The grid shows the rows of the parent AId, or nothing when there is none.
void ShowFor(TWinTbl* AWinTbl, const Variant& AId) {
  AWinTbl->Close();
  if (AId.IsNull()) return;
  AWinTbl->SetParentId(AId);
  AWinTbl->Open();
}

QWidget* EmptyPlace(QSplitter* AStack) {
  auto* w = new QWidget;
  AStack->addWidget(w);
  return w;
}

}  // namespace

TMDIConfig::TMDIConfig(QMdiArea* AOwner) : TMDI(AOwner) {
  FForm->setWindowTitle(QStringLiteral("Конфигуратор"));
  auto* body = new QWidget;
  FForm->setWidget(body);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* split = new QSplitter(Qt::Horizontal, body);
  split->setChildrenCollapsible(false);
  layout->addWidget(split);

  TObj* objObj = DB->ObjList->GetObjByTable(QStringLiteral("OBJ"));
  TObj* depObj = DB->ObjList->GetObjByTable(QStringLiteral("DEP"));

  auto* left = new QTabWidget;
  split->addWidget(left);
  auto* objPage = new QWidget;
  left->addTab(objPage, objObj->Capt2());
  WinTblObj = std::make_unique<TWinTblObj>(FForm, objPage);
  WinTblObj->InitBySId(objObj, nullptr, QStringLiteral("Obj"));

  auto* right = new QTabWidget;
  RightPages = right;
  split->addWidget(right);
  split->setSizes({200, 600});
  split->setStretchFactor(1, 1);

  // Fields.
  TObjLink* l1 = ChildLinkTo(objObj, QStringLiteral("FLD"));
  auto* fldPage = new QWidget;
  right->addTab(fldPage, l1->ChildFld()->Obj()->Capt2());
  WinTblFld = std::make_unique<TWinTblFld>(FForm, fldPage);
  WinTblFld->InitBySId(l1->ChildFld()->Obj(), l1, QStringLiteral("Fld"));

  // Child links with the views of the focused link.
  TObjLink* l2 = ParentLinkBy(depObj, QStringLiteral("OBJ_ID"));
  QSplitter* childStack = NewStack(right, LinkCapt(l2, depObj));
  WinTblDepChildObj = std::make_unique<TWinTblDepChildObj>(FForm, childStack);
  WinTblDepChildObj->InitBySId(depObj, l2, QStringLiteral("ChildLink"));
  TObjLink* depTbl = ChildLinkTo(depObj, QStringLiteral("TBL"));
  WinTblChildTbl = std::make_unique<TWinTblTbl>(FForm, childStack);
  WinTblChildTbl->InitBySId(depTbl->ChildFld()->Obj(), depTbl, QStringLiteral("Tbl"));
  TblTreeChild = EmptyPlace(childStack);
  childStack->setSizes({150, 100, 200});

  // Parent links: read only.
  TObjLink* l3 = ParentLinkBy(depObj, QStringLiteral("FLD_ID"));
  auto* parentPage = new QWidget;
  right->addTab(parentPage, LinkCapt(l3, depObj));
  WinTblParent = std::make_unique<TWinTblDepParentObj>(FForm, parentPage);
  WinTblParent->InitBySId(depObj, l3, QStringLiteral("ParentLink"));

  // Cards, table views and detail books of the object.
  struct TPage {
    const char* Table;
    const char* SId;
    std::unique_ptr<TWinTbl>* Grid;
    QWidget** Place;
  };
  for (const TPage& p : {TPage{"CARD", "Card", &WinTblCard, &WinCardConf}, TPage{"TBL", "Tbl", &WinTblTbl, &TblTree},
                         TPage{"DETBOOK", "DetBook", &WinTblDetBook, &WinDetCheckList}}) {
    TObjLink* l = ChildLinkTo(objObj, QString::fromLatin1(p.Table));
    QSplitter* stack = NewStack(right, l->ChildFld()->Obj()->Capt2());
    const QString table = QString::fromLatin1(p.Table);
    if (table == QStringLiteral("CARD"))
      *p.Grid = std::make_unique<TWinTblCard>(FForm, stack);
    else if (table == QStringLiteral("TBL"))
      *p.Grid = std::make_unique<TWinTblTbl>(FForm, stack);
    else
      *p.Grid = std::make_unique<TWinTblDetBook>(FForm, stack);
    (*p.Grid)->InitBySId(l->ChildFld()->Obj(), l, QString::fromLatin1(p.SId));
    *p.Place = EmptyPlace(stack);
    stack->setSizes({100, 300});
  }

  WinTblObj->OnChangeFocus = [this] { ObjChangeFocus(); };
  WinTblObj->OnChangeData = [this](TWinTbl*) { ObjChangeData(); };
  WinTblDepChildObj->OnChangeFocus = [this] { ChildLinkChangeFocus(); };
  WinTblDepChildObj->OnChangeData = [this](TWinTbl*) { ChildLinkChangeData(); };
  WinTblFld->OnChangeData = [this](TWinTbl*) { FldChangeData(); };
  WinTblObj->Open();
  FForm->resize(AOwner->viewport()->size() * 9 / 10);
  FForm->setFocusProxy(WinTblObj->Grid());
  WinTblObj->SetFocus();
}

TMDIConfig::~TMDIConfig() {
  if (WinTblObj) WinTblObj->Close();
  WinTblDetBook.reset();
  WinTblChildTbl.reset();
  WinTblParent.reset();
  WinTblDepChildObj.reset();
  WinTblCard.reset();
  WinTblTbl.reset();
  WinTblFld.reset();
  WinTblObj.reset();
}

void TMDIConfig::ObjChangeFocus() {
  const Variant id = WinTblObj->FocusedRecId();
  ShowFor(WinTblFld.get(), id);
  ShowFor(WinTblDepChildObj.get(), id);
  ShowFor(WinTblParent.get(), id);
  ShowFor(WinTblCard.get(), id);
  ShowFor(WinTblTbl.get(), id);
  ShowFor(WinTblDetBook.get(), id);
  if (id.IsNull()) WinTblChildTbl->Close();
}

void TMDIConfig::ObjChangeData() {
  if (OnObjChangeData) OnObjChangeData();
  ShowFor(WinTblFld.get(), WinTblObj->FocusedRecId());
}

void TMDIConfig::ChildLinkChangeFocus() { ShowFor(WinTblChildTbl.get(), WinTblDepChildObj->FocusedRecId()); }

// A link of the object to itself adds or removes one of its own fields and
// parent links.
void TMDIConfig::ChildLinkChangeData() {
  const Variant id = WinTblObj->FocusedRecId();
  ShowFor(WinTblFld.get(), id);
  ShowFor(WinTblParent.get(), id);
}

// A foreign-key field added or removed is a link of the object: to
// another object or to itself.
void TMDIConfig::FldChangeData() {
  const Variant id = WinTblObj->FocusedRecId();
  ShowFor(WinTblParent.get(), id);
  ShowFor(WinTblDepChildObj.get(), id);
}

void RegisterConfigWindow() {
  MakeMDIConfig = [](QMdiArea* AOwner) -> std::unique_ptr<TMDI> { return std::make_unique<TMDIConfig>(AOwner); };
}
