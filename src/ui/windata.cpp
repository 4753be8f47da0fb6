/*
 * Joins an object's grid with a tree of groups when the object has one, and keeps the two in step.
 * One of the Init methods comes first: it binds the table window and then builds the tree, after
 * which Open or SetFocusedTblRecId reads the data. With a tree, opening goes through the focused
 * group; without one, the grid is opened directly. The tree calls back here to count a group's
 * records and to move them to the root before a delete, and both queries share the condition
 * written by AddInGroup.
 */
#include "windata.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QSplitter>
#include <QVBoxLayout>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "ttbl.h"
#include "ttree.h"
#include "wintbl.h"
#include "wintreegrp.h"

TWinData::TWinData(QWidget* AOwner, QWidget* AParent) : Owner(AOwner) {
  FPanel = new QWidget(AParent);
  FPanel->setObjectName(QStringLiteral("TWinDataPanel"));
  PlaceInParent(AParent, FPanel);
  auto* l = new QVBoxLayout(FPanel);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  WinTbl = std::make_unique<TWinTbl>(AOwner, FPanel);
}

TWinData::~TWinData() {
  // The grid was given a plain pointer to the tree, so it is detached and destroyed while the tree
  // still exists.
  if (WinTbl) WinTbl->SetWinTreeGrp(nullptr);
  WinTbl.reset();
  WinTreeGrp.reset();
}

void TWinData::InitById(int AId) {
  WinTbl->InitById(AId);
  CreateTreeGrp();
}

void TWinData::InitBySId(TObj* AObj, TObjLink* AObjLink, const QString& ATblSId) {
  WinTbl->InitBySId(AObj, AObjLink, ATblSId);
  CreateTreeGrp();
}

bool TWinData::InitByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise) {
  const bool found = WinTbl->InitByUser(AObj, AObjLink, AUserId, ARaise);
  if (found) CreateTreeGrp();
  return found;
}

void TWinData::CreateTreeGrp() {
  TObj* obj = WinTbl->Tbl->GetObj();
  // A second Init keeps the tree already built, since the panel must not be split twice.
  if (!obj->HasTree() || WinTreeGrp) return;
  TObjLink* link = obj->GetObjTreeLink();
  if (!link)
    RaiseErrFmt(QStringLiteral("У объекта \"%s\" нет связи с деревом групп."), {obj->Capt()}, WinTbl->Panel());
  // The grid's panel moves into a splitter behind the group tree.
  FSplitter = new QSplitter(Qt::Horizontal, FPanel);
  FSplitter->setChildrenCollapsible(false);
  // The grid's panel leaves the layout before the splitter takes its place, and it joins the
  // splitter after the tree, so the tree is pane 0 and the grid pane 1.
  FPanel->layout()->removeWidget(WinTbl->Panel());
  FPanel->layout()->addWidget(FSplitter);
  WinTreeGrp = std::make_unique<TWinTreeGrp>(Owner, FSplitter);
  FSplitter->addWidget(WinTbl->Panel());
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  WinTreeGrp->Init(link->ParentObj());
  // The tree takes room for its tool buttons.
  const int tree = std::max(200, FSplitter->widget(0)->minimumSizeHint().width());
  // On a panel 1000 wide with a tree of 200 the grid gets 800. On a panel narrower than the tree
  // it still gets 1, not zero or a negative size.
  FSplitter->setSizes({tree, std::max(1, FPanel->width() - tree)});
  WinTreeGrp->OnBeforeDelete = [this](TTreeItem* AItem) { MoveRowsToRoot(AItem); };
  WinTreeGrp->OnCountRows = [this](TTreeItem* AItem) { return CountRows(AItem); };
  WinTreeGrp->RowsCapt = obj->Capt2();
  WinTbl->SetWinTreeGrp(WinTreeGrp.get());
}

void TWinData::OpenTbl() {
  // A query that is already open is closed first, so that the rows are read anew.
  if (WinTbl->SelectOpen()) WinTbl->Close();
  WinTbl->Open();
}

void TWinData::Open() {
  OrderTabs();
  if (WinTreeGrp)
    WinTreeGrp->SetFocusRecId(1);
  else
    WinTbl->Open();
}

int TWinData::ColumnsWidth() const {
  int w = WinTbl->Grid()->ColumnsWidth();
  if (FSplitter) w += FSplitter->sizes().value(0) + FSplitter->handleWidth();
  return w;
}

void TWinData::OrderTabs() {
  // Tab goes from the tree to the grid, as the panes stand; the window the
  // panes were built in has its other controls by now.
  if (WinTreeGrp) QWidget::setTabOrder(WinTreeGrp->View(), WinTbl->Grid());
}

// The condition on the records of a group and of its subgroups, by the
// group's nested-set numbers (parameters LFT and RGT).
void TWinData::AddInGroup(TIBSQL& AQuery) const {
  TObj* obj = WinTbl->Tbl->GetObj();
  TFld* f = obj->GetObjTreeLink()->ChildFld();
  TObj* g = obj->GetObjTreeLink()->ParentObj();
  AQuery.Add(Format(QStringLiteral("where T0.%s in ("), {f->Field()}));
  AQuery.Add(Format(QStringLiteral("  select T1.%s"), {g->PKFld->Field()}));
  AQuery.Add(Format(QStringLiteral("  from %s T1"), {g->Table()}));
  // The bounds are inclusive, so the group itself matches. For a group numbered 4 to 9, a subgroup
  // with 5 and 6 is taken and one with 10 and 11 is not.
  AQuery.Add(Format(QStringLiteral("  where T1.%s >= :LFT and T1.%s <= :RGT)"),
                    {g->GetFldBySId(QStringLiteral("Lft"))->Field(), g->GetFldBySId(QStringLiteral("Rgt"))->Field()}));
}

void TWinData::MoveRowsToRoot(TTreeItem* ATreeItem) {
  TObj* obj = WinTbl->Tbl->GetObj();
  TFld* f = obj->GetObjTreeLink()->ChildFld();
  auto q = DB->CreateIBSQLC();
  // The alias T0 is required here, because the condition from AddInGroup refers to the outer table
  // by that name.
  q->Add(Format(QStringLiteral("update %s T0"), {obj->Table()}));
  q->Add(Format(QStringLiteral("set T0.%s = :ROOT"), {f->Field()}));
  AddInGroup(*q);
  // ROOT belongs to this statement; LFT and RGT come from the text AddInGroup appended. Group 1 is
  // the same one that Open focuses.
  q->ParamByName(QStringLiteral("ROOT")) = 1;
  q->ParamByName(QStringLiteral("LFT")) = ATreeItem->Lft();
  q->ParamByName(QStringLiteral("RGT")) = ATreeItem->Rgt();
  q->ExecQuery();
}

int TWinData::CountRows(TTreeItem* ATreeItem) const {
  TObj* obj = WinTbl->Tbl->GetObj();
  auto q = DB->CreateIBSQLS();
  q->Add(Format(QStringLiteral("select count(*) from %s T0"), {obj->Table()}));
  AddInGroup(*q);
  q->ParamByName(QStringLiteral("LFT")) = ATreeItem->Lft();
  q->ParamByName(QStringLiteral("RGT")) = ATreeItem->Rgt();
  try {
    q->ExecQuery();
    const int n = q->Field(0).AsInteger();
    q->Close();
    return n;
  } catch (...) {
    q->Close();
    throw;
  }
}

Variant TWinData::FocusedTblRecId() const { return WinTbl->FocusedRecId(); }

void TWinData::SetFocusedTblRecId(const Variant& AValue) {
  OrderTabs();
  if (AValue.IsNull()) {
    Open();
    return;
  }
  const int id = VarToIntChecked(AValue);
  if (WinTreeGrp) {
    TObj* obj = WinTbl->Tbl->GetObj();
    TFld* f = obj->GetObjTreeLink()->ChildFld();
    auto q = DB->CreateIBSQLS();
    q->Add(Format(QStringLiteral("select %s"), {f->Field()}));
    q->Add(Format(QStringLiteral("from %s"), {obj->Table()}));
    q->Add(Format(QStringLiteral("where %s = :%s"), {obj->PKFld->Field(), obj->PKFld->Field()}));
    q->ParamByName(obj->PKFld->Field()) = id;
    int grp = 0;
    try {
      q->ExecQuery();
      // A record that is not found and a record with an empty group field both leave grp at 0.
      if (!q->Eof() && !q->Field(0).IsNull()) grp = q->Field(0).AsInteger();
      q->Close();
    } catch (...) {
      q->Close();
      throw;
    }
    if (!WinTreeGrp->SetFocusRecId(grp)) {
      // No such group: the records without a group, with no group focused.
      // (Taking the focus off a group reopens the grid by itself.)
      if (!WinTreeGrp->RecId().IsNull())
        WinTreeGrp->View()->selectionModel()->clearCurrentIndex();
      else
        OpenTbl();
    }
  } else {
    OpenTbl();
  }
  // The row is looked for last, once the grid has been opened for the right group.
  WinTbl->SetFocusRecId(id);
}

void TWinData::SetOnTblDblClick(TWinDataEvent AValue) {
  // The handler reads FOnTblDblClick at the time of the click. Setting an empty event therefore
  // needs no unhooking: the old handler stays and does nothing.
  if (AValue) WinTbl->SetOnDblClick([this] {
    if (FOnTblDblClick) FOnTblDblClick(this);
  });
  FOnTblDblClick = std::move(AValue);
}
