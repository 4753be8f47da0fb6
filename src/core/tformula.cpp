/*
 * Loads, copies, renders and checks the trees behind computed fields. Rows are first gathered in
 * TFormulaRows, for one object by LoadFormuls or for the whole model by ReadFormulaRows, and
 * AssignFormuls then moves the nodes into trees. That step resolves field keys across all objects,
 * so their fields must be loaded before it. FormulaSelfReference searches a given tree, and the
 * stored formulas of the fields it reads, for a way back to the field.
 */
#include "tformula.h"

#include <QStringList>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tdb.h"
#include "tobj.h"

TFormulaTree::TFormulaTree() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("FRMLTREE"))); }

TFormulaTree::~TFormulaTree() = default;

void TFormulaTree::SetFldValue(TFld* AValue) {
  FFldValue = AValue;
  SetVar(QStringLiteral("FLD_ID_VALUE"), AValue ? Variant(AValue->Id()) : Variant());
}

TFormulaFunc TFormulaTree::Func() const { return DB->CodeToFormulaFunc(FuncId()); }

void TFormulaTree::SetFunc(TFormulaFunc AValue) { SetFuncId(DB->FormulaFuncToCode(AValue)); }

QString TFormulaTree::Text(bool AFull) const {
  if (FFldValue) {
    QString s;
    // A path over the link field "Order" to the field "Price" reads "Order>Price".
    for (const TFld* f : Path) s += f->Capt() + QStringLiteral(">");
    return s + FFldValue->Capt();
  }
  const TFormulaFunc func = Func();
  if (func == ffNone) return Value().AsString();
  const QString capt = DB->FormulaFuncToCapt(func);
  // A function that has no operands yet shows its caption even when the full text is asked for.
  if (!AFull || FormulaTreeList.Count() == 0) return capt;

  QStringList operands;
  for (const TFormulaTree* t : FormulaTreeList) {
    QString s = t->Text(true);
    if (func == ffMul || func == ffDiv) {
      const TFormulaFunc f = t->Func();
      // Sums and differences inside a product or quotient need brackets to keep their meaning: the
      // operands a + b and c of ffMul give "(a + b) * c". A field reference is a single name and
      // stays bare.
      if (!t->FldValue() && (f == ffAdd || f == ffDed)) s = Format(QStringLiteral("(%s)"), {s});
    }
    operands.append(s);
  }
  switch (func) {
    case ffAdd: return operands.join(QStringLiteral(" + "));
    case ffDed: return operands.join(QStringLiteral(" - "));
    case ffMul: return operands.join(QStringLiteral(" * "));
    case ffDiv: return operands.join(QStringLiteral(" / "));
    case ffRate: return capt + QStringLiteral("(") + operands.join(QStringLiteral(";")) + QStringLiteral(")");
    default: RaiseErrFmt(QStringLiteral("TFormulaTree.Text: Неизвестная функция \"%s\"."), {capt});
  }
}

TFormula::TFormula() = default;

TFormula::~TFormula() { Clear(); }

void TFormula::Clear() { FormulaTreeRoot.reset(); }

QString TFormula::Text() const { return FormulaTreeRoot ? FormulaTreeRoot->Text(true) : QString(); }

namespace {

std::unique_ptr<TFormulaTree> CopyFormulaTree(const TFormulaTree& ASource) {
  auto node = std::make_unique<TFormulaTree>();
  node->CopyDataFrom(ASource);
  // CopyDataFrom has already carried FLD_ID_VALUE over. Calling SetFldValue with a null pointer
  // would overwrite that key with null, so it is called only when the source has its pointer.
  if (ASource.FldValue()) node->SetFldValue(ASource.FldValue());
  node->Path.Assign(ASource.Path);
  // The recursion copies operands in sibling order; release hands each copy to the owning list of
  // its new parent.
  for (const TFormulaTree* child : ASource.FormulaTreeList) node->FormulaTreeList.Add(CopyFormulaTree(*child).release());
  return node;
}

}  // namespace

void TFormula::Assign(const TFormula& AFormula) {
  // Without this test, Clear would destroy the very tree that is about to be copied.
  if (&AFormula == this) return;
  Clear();
  if (AFormula.FormulaTreeRoot) FormulaTreeRoot = CopyFormulaTree(*AFormula.FormulaTreeRoot);
}

TFld* FormulaTreeSourceFld(const TFormulaTree* ANode) {
  if (!ANode->FldValue()) return nullptr;
  return ANode->Path.Count() > 0 ? ANode->Path.Items(0) : ANode->FldValue();
}

namespace {

// Visits the nodes of the tree under ARoot in pre-order until AVisit
// answers false; answers whether the walk went through.
template <class F>
bool ForEachFormulaTree(const TFormulaTree* ARoot, F&& AVisit) {
  if (!AVisit(ARoot)) return false;
  for (const TFormulaTree* child : ARoot->FormulaTreeList)
    if (!ForEachFormulaTree(child, AVisit)) return false;
  return true;
}

// Whether AFrom leads back to ATarget through the formulas of the model;
// AChain gets the fields on the way. AVisited keeps the fields known to
// lead nowhere, so that a cycle elsewhere in the model ends the search too.
bool LeadsTo(TFld* AFrom, const TFld* ATarget, QList<TFld*>& AChain, QList<const TFld*>& AVisited) {
  // The field joins the chain before the test, so a successful search ends with ATarget as its
  // last entry. A failed one removes the field again, leaving only the route still being followed.
  AChain.append(AFrom);
  if (AFrom == ATarget) return true;
  // A field met a second time is a dead end: it either failed before or is still being searched
  // further up the chain. ATarget itself never gets into AVisited, because the test above returns
  // first.
  if (!AVisited.contains(AFrom)) {
    AVisited.append(AFrom);
    if (AFrom->Formula && AFrom->Formula->FormulaTreeRoot) {
      bool found = false;
      ForEachFormulaTree(AFrom->Formula->FormulaTreeRoot.get(), [&](const TFormulaTree* ANode) {
        TFld* source = FormulaTreeSourceFld(ANode);
        found = source && LeadsTo(source, ATarget, AChain, AVisited);
        // Stopping at the first hit keeps a later operand from resetting found and extending the
        // finished chain.
        return !found;
      });
      if (found) return true;
    }
  }
  AChain.removeLast();
  return false;
}

}  // namespace

QList<TFld*> FormulaSelfReference(TFld* AFld, const TFormulaTree* ARoot, const TFormulaTree** AStart) {
  QList<TFld*> chain;
  if (AStart) *AStart = nullptr;
  if (!AFld || !ARoot) return chain;
  // The list is shared by all nodes of ARoot, so a field that led nowhere for one operand is not
  // searched again for the next.
  QList<const TFld*> visited;
  ForEachFormulaTree(ARoot, [&](const TFormulaTree* ANode) {
    TFld* source = FormulaTreeSourceFld(ANode);
    if (!source) return true;
    // For a field A given the formula B + C, where C reads A, the node of B fails and the node of
    // C yields A, C, A, with AStart at C. A formula that reads A directly yields A, A. The search
    // ends on reaching A, so the formula A currently holds is not followed and ARoot may be a tree
    // not yet assigned.
    chain = {AFld};
    if (LeadsTo(source, AFld, chain, visited)) {
      if (AStart) *AStart = ANode;
      return false;
    }
    chain.clear();
    return true;
  });
  return chain;
}

void TObj::LoadFormuls() {
  TFormulaRows rows;
  IBSQLS->Clear();
  // AssignFormuls depends on this order: a parent's left bound is lower than those of its
  // descendants, so the root comes first and parents precede their operands.
  IBSQLS->Add(QStringLiteral("select * from FRMLTREE where FLD_ID = :FLD_ID order by FRMLTREE_LFT"));
  IBSQLS2->Clear();
  IBSQLS2->Add(QStringLiteral("select FLD_ID from FRMLTRPT where FRMLTREE_ID = :FRMLTREE_ID order by FRMLTRPT_ID"));
  // Both queries keep their text through the loop and only change parameters; the second runs for
  // nodes that refer to a field through a path.
  for (TFld* fld : FldList) {
    if (!fld->HasFormula()) continue;
    auto& nodes = rows.Nodes[fld->Id()];
    IBSQLS->ParamByName(QStringLiteral("FLD_ID")) = fld->Id();
    IBSQLS->ForEachRow([&] {
      nodes.push_back(std::make_unique<TFormulaTree>());
      nodes.back()->CopyDataFrom(*IBSQLS);
    });
    for (const auto& node : nodes) {
      if (node->FldValueId().IsNull() || !node->HasPath()) continue;
      auto& path = rows.Paths[node->Id()];
      IBSQLS2->ParamByName(QStringLiteral("FRMLTREE_ID")) = node->Id();
      IBSQLS2->ForEachRow([&] { path.append(IBSQLS2->Field(0)); });
    }
  }
  AssignFormuls(rows);
}

void TObj::AssignFormuls(TFormulaRows& ARows) {
  for (TFld* fld : FldList) {
    if (!fld->HasFormula()) continue;
    TFormula& formula = *fld->Formula;
    formula.Clear();
    auto nodes = ARows.Nodes.find(fld->Id());
    // A field marked as having a formula but without rows is left with an empty one.
    if (nodes == ARows.Nodes.end()) continue;
    for (auto& node : nodes->second) {
      if (!node->FldValueId().IsNull()) {
        // The search covers all objects, because a path can end at a field of another object.
        node->SetFldValue(DB->ObjList->GetFldById(VarToIntChecked(node->FldValueId())));
        if (node->HasPath()) {
          auto path = ARows.Paths.find(node->Id());
          if (path != ARows.Paths.end())
            for (const Variant& step : path->second) node->Path.Add(DB->ObjList->GetFldById(VarToIntChecked(step)));
        }
      }
      // The first node becomes the root and the others are placed by their bounds. With 1..6, 2..3
      // and 4..5, the second and third rows both become operands of the first, in that order.
      if (!formula.FormulaTreeRoot) {
        formula.FormulaTreeRoot = std::move(node);
      } else {
        TFormulaTree* parent = NestedSetParentByBracketing(formula.FormulaTreeRoot.get(), node->Lft(), node->Rgt());
        if (!parent)
          RaiseErrFmt(QStringLiteral("TObj.LoadFormuls: Нарушение структуры дерева формулы для поля \"%s\"."),
                      {fld->Capt()});
        // Ownership passes to the parent only after the check, so on an error the node still
        // belongs to ARows.
        parent->FormulaTreeList.Add(node.release());
      }
    }
    // The vector now holds only emptied pointers, so its entry is removed.
    ARows.Nodes.erase(nodes);
  }
}

void TObjList::ReadFormulaRows(TIBSQL& AQ, TFormulaRows& ARows) const {
  // Nodes are read for the fields that have a formula, as a reload does.
  bool formulas = false;
  for (const TObj* o : *this)
    for (const TFld* f : o->FldList) formulas = formulas || f->HasFormula();
  // Without a single formula field, neither query is run.
  if (!formulas) return;
  bool paths = false;
  AQ.SetText(QStringLiteral("select * from FRMLTREE order by FLD_ID, FRMLTREE_LFT"));
  AQ.Prepare();
  const int fldColumn = AQ.FieldIndex(QStringLiteral("FLD_ID"));
  AQ.ForEachRow([&] {
    const Variant fldId = AQ.Field(fldColumn);
    if (fldId.IsNull()) return;
    // This relies on the index TObjList::Load fills for its own duration. A key missing from it
    // gives a null pointer, and the row is skipped.
    const TFld* fld = FLoadFldIndex.value(VarToIntChecked(fldId));
    if (!fld || !fld->HasFormula()) return;
    auto node = std::make_unique<TFormulaTree>();
    node->CopyDataFrom(AQ);
    // Remembers whether some node needs a path, so that the second query can be left out
    // otherwise.
    paths = paths || (!node->FldValueId().IsNull() && node->HasPath());
    ARows.Nodes[fld->Id()].push_back(std::move(node));
  });
  if (!paths) return;
  AQ.SetText(QStringLiteral("select FRMLTREE_ID, FLD_ID from FRMLTRPT order by FRMLTREE_ID, FRMLTRPT_ID"));
  AQ.ForEachRow([&] {
    // Path rows are taken without checking their node; AssignFormuls picks up only those its nodes
    // ask for.
    if (!AQ.Field(0).IsNull()) ARows.Paths[VarToIntChecked(AQ.Field(0))].append(AQ.Field(1));
  });
}
