#include "wintreetbl.h"

#include <QTreeView>
#include <QVBoxLayout>

#include "dialogs.h"
#include "errors.h"
#include "gridfollow.h"
#include "tbltreemodel.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "ttbl.h"
#include "wintoolbar.h"

namespace {

// Ticks the columns below AColumn among the nodes below ANode (none: the
// top nodes); a link column opens its node.
void TickColumns(TTblTreeModel* AModel, QTreeView* AView, TFldNode* ANode, const TTblTree* AColumn) {
  for (const TTblTree* col : AColumn->TblTreeList) {
    // A column whose field has no node here (a field made virtual since)
    // is left out with what hangs below it.
    TFldNode* node = AModel->ChildByFld(ANode, col->Fld());
    if (!node) continue;
    if (col->Fld()->FldType() == ftFK) {
      TickColumns(AModel, AView, node, col);
      AView->expand(AModel->IndexOf(node));
    } else {
      AModel->SetTicked(node, true);
    }
  }
}

// Adds below AColumn a column for each node that has a tick at or below
// it, in tree order.
void AddTicked(TTblTreeModel* AModel, TFldNode* ANode, TTblTree* AColumn) {
  for (const auto& child : ANode->Children) {
    if (!AModel->HasTick(child.get())) continue;
    auto col = std::make_unique<TTblTree>();
    col->SetFld(child->Fld);
    col->Parent = AColumn;
    TTblTree* c = col.get();
    AColumn->TblTreeList.Add(col.release());
    AddTicked(AModel, child.get(), c);
  }
}

}  // namespace

TWinTreeTbl::TWinTreeTbl(QObject* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent) {
  QVBoxLayout* layout =
      MakeEditorPanel(AOwner, AParent, QStringLiteral("TWinTreeTbl"), Panel, WinToolBar, [this] { SaveClick(); });
  vt = new QTreeView(Panel);
  vt->setObjectName(QStringLiteral("TWinTreeTblTree"));
  vt->setHeaderHidden(true);
  vt->setUniformRowHeights(true);
  vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Model = new TTblTreeModel(vt);
  Model->OnTick = [this] { FModified = true; };
  vt->setModel(Model);
  layout->addWidget(vt, 1);
  UpdateSaveBtn();
}

TWinTreeTbl::~TWinTreeTbl() {
  Tbl.reset();
  WinToolBar.reset();
}

void TWinTreeTbl::Init(TObj* AObj) {
  FObj = AObj;
  Model->Init(AObj);
  FModified = false;
}

void TWinTreeTbl::SetTblId(const Variant& AValue) {
  FTblId = AValue;
  FModified = false;
  Model->UntickAll();
  vt->collapseAll();
  Tbl.reset();
  bool checks = false;
  if (!AValue.IsNull()) {
    Tbl = std::make_unique<TTbl>();
    try {
      Tbl->LoadById(VarToIntChecked(AValue), true);
    } catch (...) {
      Tbl.reset();
      FTblId = Variant();
      Model->SetShowChecks(false);
      UpdateSaveBtn();
      throw;
    }
    if (const TTblTree* root = Tbl->TblTree.get()) {
      checks = true;
      // Switching the boxes on resets the tree: before the nodes open.
      Model->SetShowChecks(true);
      if (root->TblTreeList.Count() > 0) {
        TickColumns(Model, vt, nullptr, root);
      } else if (TObj* obj = Tbl->GetObj(); obj && obj->PKFld) {
        // A view with no column yet shows its key.
        Model->SetTicked(Model->ChildByFld(nullptr, obj->PKFld), true);
      }
    }
  }
  Model->SetShowChecks(checks);
  if (Model->rowCount() > 0) vt->scrollTo(Model->index(0, 0));
  vt->viewport()->update();
  UpdateSaveBtn();
}

void TWinTreeTbl::UpdateSaveBtn() { WinToolBar->GetByBtnType(btSave)->SetEnabled(!FTblId.IsNull()); }

bool TWinTreeTbl::CanLeave(bool ACanStay) {
  if (!FModified) return true;
  return AskLeaveUnsaved(ACanStay, vt, [this] { SaveClick(); });
}

void TWinTreeTbl::SaveClick() {
  if (!Tbl) return;
  TObj* obj = Tbl->GetObj();
  if (!Tbl->TblTree) {
    // The view lost its key row: it gets it back.
    if (!obj || !obj->PKFld) RaiseErr(QStringLiteral("TWinTreeTbl.SaveClick: У объекта таблицы нет ключевого поля."), vt);
    Tbl->TblTree = std::make_unique<TTblTree>();
    Tbl->TblTree->SetFld(obj->PKFld);
  }
  TTblTree* root = Tbl->TblTree.get();
  root->TblTreeList.Clear();
  AddTicked(Model, Model->Top(), root);
  // With nothing ticked the view keeps its key as its one column, so its
  // grid still has something to show.
  if (root->TblTreeList.Count() == 0 && obj && obj->PKFld) {
    auto col = std::make_unique<TTblTree>();
    col->SetFld(obj->PKFld);
    col->Parent = root;
    root->TblTreeList.Add(col.release());
    Model->SetTicked(Model->ChildByFld(nullptr, obj->PKFld), true);
  }
  DB->StartTransaction();
  try {
    Tbl->SaveTree();
    DB->CommitTransaction();
  } catch (...) {
    DB->RollbackTransaction();
    throw;
  }
  FModified = false;
}
