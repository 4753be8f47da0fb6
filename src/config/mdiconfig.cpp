#include "mdiconfig.h"
#include "winprintform.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "confmodel.h"
#include "desksettings.h"
#include "errors.h"
#include "gridfollow.h"
#include "tdb.h"
#include "tsql.h"
#include "ttblquery.h"
#include "unfinished.h"
#include "tobj.h"
#include "tobjlink.h"
#include "wincardconf.h"
#include "windetchecklist.h"
#include "wintbldep.h"
#include "wintblfld.h"
#include "wintblobj.h"
#include "wintblview.h"
#include "wintblmodel.h"
#include "wintoolbar.h"
#include "wintreetbl.h"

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

  // What a store left half done is completed before anything shows.
  CompleteUnfinishedStores();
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
  // The fields in the order they were made, unless a column is sorted.
  WinTblFld->Query().SelectSQL->KeyOrder = true;

  // Child links with the views of the focused link.
  TObjLink* l2 = ParentLinkBy(depObj, QStringLiteral("OBJ_ID"));
  QSplitter* childStack = NewStack(right, LinkCapt(l2, depObj));
  WinTblDepChildObj = std::make_unique<TWinTblDepChildObj>(FForm, childStack);
  WinTblDepChildObj->InitBySId(depObj, l2, QStringLiteral("ChildLink"));
  TObjLink* depTbl = ChildLinkTo(depObj, QStringLiteral("TBL"));
  WinTblChildTbl = std::make_unique<TWinTblTbl>(FForm, childStack);
  WinTblChildTbl->InitBySId(depTbl->ChildFld()->Obj(), depTbl, QStringLiteral("Tbl"));
  TblTreeChild = std::make_unique<TWinTreeTbl>(FForm, EmptyPlace(childStack));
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
  QWidget* cardPlace = nullptr;
  QWidget* tblPlace = nullptr;
  QWidget* detPlace = nullptr;
  for (const TPage& p : {TPage{"CARD", "Card", &WinTblCard, &cardPlace}, TPage{"TBL", "Tbl", &WinTblTbl, &tblPlace},
                         TPage{"DETBOOK", "DetBook", &WinTblDetBook, &detPlace}}) {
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
  WinCardConf = std::make_unique<TWinCardConf>(FForm, cardPlace);
  TblTree = std::make_unique<TWinTreeTbl>(FForm, tblPlace);
  WinDetCheckList = std::make_unique<TWinDetCheckList>(FForm, detPlace);
  // Print forms, edited in their own card.
  if (TObjLink* l = objObj->ChildList.GetByChiObjTable(QStringLiteral("PRNFORM"))) {
    auto* page = new QWidget;
    right->addTab(page, l->ChildFld()->Obj()->Capt2());
    WinTblPrnForm = std::make_unique<TWinTblPrnForm>(FForm, page);
    WinTblPrnForm->InitByUser(l->ChildFld()->Obj(), l, DB->CurrentUserId, true);
  }

  // Each editor follows the focused row of its grid.
  auto follow = [this](TWinTbl* AGrid, std::function<Variant()> AShown, std::function<bool()> ACanLeave,
                       std::function<void(const Variant&)> AShow) {
    FFollows.push_back(std::make_unique<TGridFollow>(AGrid, std::move(AShown), std::move(ACanLeave), std::move(AShow)));
    TGridFollow* f = FFollows.back().get();
    AGrid->OnChangeFocus = [f] { f->Changed(); };
  };
  follow(WinTblObj.get(), [this] { return FObjId; }, [this] { return CanLeaveEditors(); },
         [this](const Variant& AId) { ShowObj(AId); });
  // The object focused again: its fields and links are read again; the
  // editors keep what they show.
  FFollows.back()->OnSame = [this] {
    ShowFor(WinTblFld.get(), FObjId);
    ShowFor(WinTblDepChildObj.get(), FObjId);
    ShowFor(WinTblParent.get(), FObjId);
  };
  follow(WinTblDepChildObj.get(), [this] { return FChildLinkId; }, [this] { return TblTreeChild->CanLeave(); },
         [this](const Variant& AId) { ShowChildLink(AId); });
  follow(WinTblChildTbl.get(), [this] { return TblTreeChild->TblId(); }, [this] { return TblTreeChild->CanLeave(); },
         [this](const Variant& AId) { TblTreeChild->SetTblId(AId); });
  follow(WinTblCard.get(), [this] { return WinCardConf->CardId(); }, [this] { return WinCardConf->CanLeave(); },
         [this](const Variant& AId) { WinCardConf->SetCardId(AId); });
  follow(WinTblTbl.get(), [this] { return TblTree->TblId(); }, [this] { return TblTree->CanLeave(); },
         [this](const Variant& AId) { TblTree->SetTblId(AId); });
  follow(WinTblDetBook.get(), [this] { return WinDetCheckList->DetBookId(); },
         [this] { return WinDetCheckList->CanLeave(); },
         [this](const Variant& AId) { WinDetCheckList->SetDetBookId(AId); });
  WinTblObj->OnChangeData = [this](TWinTbl*) { ObjChangeData(); };
  WinTblDepChildObj->OnChangeData = [this](TWinTbl*) { ChildLinkChangeData(); };
  WinTblFld->OnChangeData = [this](TWinTbl*) { FldChangeData(); };
  // A change of structure begins the reading transaction anew, which
  // closes the cursors of these grids: they read their rows to the end first.
  BeforeReadingRestart = [this] {
    for (TWinTbl* g : {static_cast<TWinTbl*>(WinTblObj.get()), static_cast<TWinTbl*>(WinTblFld.get()),
                       static_cast<TWinTbl*>(WinTblDepChildObj.get()), WinTblChildTbl.get(),
                       static_cast<TWinTbl*>(WinTblParent.get()), WinTblCard.get(), WinTblTbl.get(),
                       WinTblDetBook.get(), WinTblPrnForm.get()})
      if (g && g->SelectOpen())
        while (g->FetchRow()) {
        }
  };
  for (TObj* o : *DB->ObjList) FTreeCount += o->Tree() ? 1 : 0;
  WinTblObj->Open();
  FForm->resize(AOwner->viewport()->size() * 9 / 10);
  // Wholly inside the work area, wherever other windows already stand.
  DeskSettings::FitChild(FForm);
  FForm->setFocusProxy(WinTblObj->Grid());
  WinTblObj->SetFocus();
  // The window opens on its first object, with that object's grids shown.
  WinTblObj->FocusLine(0);
}

TMDIConfig::~TMDIConfig() {
  BeforeReadingRestart = nullptr;
  if (WinTblObj) WinTblObj->Close();
  WinDetCheckList.reset();
  WinTblDetBook.reset();
  WinTblPrnForm.reset();
  TblTreeChild.reset();
  WinTblChildTbl.reset();
  WinTblParent.reset();
  WinTblDepChildObj.reset();
  WinCardConf.reset();
  WinTblCard.reset();
  TblTree.reset();
  WinTblTbl.reset();
  WinTblFld.reset();
  WinTblObj.reset();
}

bool TMDIConfig::CanLeaveEditors() {
  return WinCardConf->CanLeave() && TblTree->CanLeave() && TblTreeChild->CanLeave() && WinDetCheckList->CanLeave();
}

void TMDIConfig::ShowObj(const Variant& AId) {
  // What was not stored is dropped now: the grids that follow show the
  // next object's rows. The trees go empty first: the object they showed
  // may be gone already.
  TblTree->Init(nullptr);
  TblTreeChild->Init(nullptr);
  WinDetCheckList->SetObj(nullptr);
  WinCardConf->SetCardId(Variant());
  TblTree->SetTblId(Variant());
  TblTreeChild->SetTblId(Variant());
  WinDetCheckList->SetDetBookId(Variant());
  FObjId = AId;
  TObj* obj = AId.IsNull() ? nullptr : WinTblObj->CurrentObj;
  // The editors know the object before its grids report their rows.
  TblTree->Init(obj);
  WinDetCheckList->SetObj(obj);
  ShowFor(WinTblFld.get(), AId);
  ShowFor(WinTblDepChildObj.get(), AId);
  ShowFor(WinTblParent.get(), AId);
  ShowFor(WinTblCard.get(), AId);
  ShowFor(WinTblTbl.get(), AId);
  ShowFor(WinTblDetBook.get(), AId);
  if (WinTblPrnForm) ShowFor(WinTblPrnForm.get(), AId);
  if (AId.IsNull()) {
    WinTblChildTbl->Close();
    TblTreeChild->Init(nullptr);
    FChildLinkId = Variant();
  }
}

void TMDIConfig::ObjChangeData() {
  if (OnObjChangeData) OnObjChangeData();
  // A group tree made or dropped with the object is a row of the objects
  // grid as well: the grid is read again, on the same object.
  int trees = 0;
  for (TObj* o : *DB->ObjList) trees += o->Tree() ? 1 : 0;
  if (trees != FTreeCount) {
    FTreeCount = trees;
    const Variant id = WinTblObj->FocusedRecId();
    WinTblObj->Reopen();
    if (!id.IsNull()) WinTblObj->SetFocusRecId(VarToIntChecked(id));
  }
  TblTree->CanLeave(false);
  TblTree->Init(WinTblObj->FocusedRecId().IsNull() ? nullptr : WinTblObj->CurrentObj);
  TblTree->SetTblId(WinTblTbl->FocusedRecId());
  WinCardConf->CanLeave(false);
  WinCardConf->SetCardId(WinTblCard->FocusedRecId());
  ShowFor(WinTblFld.get(), WinTblObj->FocusedRecId());
}

void TMDIConfig::FldChangeData() {
  const Variant id = WinTblObj->FocusedRecId();
  // A new field takes its place in field order, at the end: the grid is
  // read again, on the same field.
  const Variant fld = WinTblFld->FocusedRecId();
  ShowFor(WinTblFld.get(), id);
  if (!fld.IsNull()) WinTblFld->SetFocusRecId(VarToIntChecked(fld));
  // A foreign-key field added or removed is a link of the object: to
  // another object or to itself.
  ShowFor(WinTblParent.get(), id);
  ShowFor(WinTblDepChildObj.get(), id);
  // New or removed fields show at once in the column tree and the designer.
  TblTree->CanLeave(false);
  TblTree->Init(WinTblObj->FocusedRecId().IsNull() ? nullptr : WinTblObj->CurrentObj);
  TblTree->SetTblId(WinTblTbl->FocusedRecId());
  WinCardConf->CanLeave(false);
  WinCardConf->SetCardId(WinTblCard->FocusedRecId());
}

void TMDIConfig::ShowChildLink(const Variant& AId) {
  FChildLinkId = AId;
  TObjLink* link = AId.IsNull() ? nullptr : DB->ObjList->GetObjLinkById(VarToIntChecked(AId));
  TblTreeChild->Init(link ? link->ChildFld()->Obj() : nullptr);
  TblTreeChild->SetTblId(Variant());
  // The link's views follow; the tree shows the one the grid focuses.
  ShowFor(WinTblChildTbl.get(), AId);
}

void TMDIConfig::ChildLinkChangeData() {
  // A link of the object to itself adds or removes one of its own fields and
  // parent links.
  const Variant id = WinTblObj->FocusedRecId();
  ShowFor(WinTblFld.get(), id);
  ShowFor(WinTblParent.get(), id);
  // A link made a detail link, or no longer one, shows in the book's list.
  WinDetCheckList->CanLeave(false);
  WinDetCheckList->SetObj(WinTblObj->FocusedRecId().IsNull() ? nullptr : WinTblObj->CurrentObj);
  WinDetCheckList->SetDetBookId(WinDetCheckList->DetBookId());
}

void RegisterConfigWindow() {
  MakeMDIConfig = [](QMdiArea* AOwner) -> std::unique_ptr<TMDI> { return std::make_unique<TMDIConfig>(AOwner); };
}
