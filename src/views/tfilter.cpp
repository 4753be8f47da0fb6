/*
 * Loads filters with their condition trees and collects those a view always applies.
 * TFilterList::Load gets the filter ids, from the read-ahead or by a query, and has a TFilter load
 * each one; LoadById copies the row, then LoadTree rebuilds the tree from nested-set bounds and
 * LoadPath adds the link fields of nodes that have a path. Each node keeps resolved pointers
 * beside the stored ids, and its setters write both.
 */
#include "tfilter.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tdb.h"
#include "tobj.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "ttblreadahead.h"

TFilterTree::TFilterTree() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("FLTRTREE"))); }

TFilterTree::~TFilterTree() = default;

// Decoded from FLTRTRTP_ID on each call, so the code stays the only stored form of the type.
TFilterTreeType TFilterTree::FilterTreeType() const { return DB->CodeToFilterTreeType(FilterTreeTypeId()); }

void TFilterTree::SetFilterTreeType(TFilterTreeType AValue) {
  SetFilterTreeTypeId(DB->FilterTreeTypeToCode(AValue));
}

void TFilterTree::SetFld(TFld* AValue) {
  FFld = AValue;
  // A null field stores a null FLD_ID, not 0, which LoadTree relies on to tell that a node has no
  // field.
  SetFldId(AValue ? Variant(AValue->Id()) : Variant());
}

void TFilterTree::SetObjLink(TObjLink* AValue) {
  FObjLink = AValue;
  SetObjLinkId(AValue ? Variant(AValue->Id()) : Variant());
}

TFilter::TFilter() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("FLTR"))); }

// Defined here because the header only forward-declares TIBSQL, and unique_ptr needs the full type
// to delete it.
TFilter::~TFilter() = default;

TIBSQL& TFilter::SQLS() {
  if (!IBSQLS) IBSQLS = DB->CreateIBSQLS();
  return *IBSQLS;
}

// A second statement is needed because LoadPath runs while LoadTree is still reading rows from the
// first.
TIBSQL& TFilter::SQLS2() {
  if (!IBSQLS2) IBSQLS2 = DB->CreateIBSQLS();
  return *IBSQLS2;
}

void TFilter::Clear() { FilterTreeRoot.reset(); }

bool TFilter::LoadById(int AId) {
  TIBSQL& q = SQLS();
  q.Clear();
  q.Add(QStringLiteral("select F.*"));
  q.Add(QStringLiteral("from FLTR F"));
  q.Add(QStringLiteral("where F.FLTR_ID = :FLTR_ID"));
  q.ParamByName(QStringLiteral("FLTR_ID")) = AId;
  try {
    q.ExecQuery();
    const bool found = !q.Eof();
    if (found) CopyDataFrom(q);
    // Closed before LoadTree, which puts its own query into the same statement. When nothing is
    // found, the item values and tree held before the call remain.
    q.Close();
    if (!found) {
      if (RaiseLoad) RaiseErr(QStringLiteral("Фильтр не найден."));
      return false;
    }
  } catch (...) {
    q.Close();
    throw;
  }
  LoadTree();
  return true;
}

void TFilter::LoadTree() {
  Clear();
  TIBSQL& q = SQLS();
  q.Clear();
  // Ordering by FLTRTREE_LFT brings a parent before its children and siblings in their order, so
  // each node's parent is already in the tree.
  q.Add(Format(QStringLiteral("select * from FLTRTREE F where F.FLTR_ID = %d order by F.FLTRTREE_LFT"), {Id()}));
  try {
    q.ExecQuery();
    while (!q.Eof()) {
      auto node = std::make_unique<TFilterTree>();
      node->CopyDataFrom(q);
      if (!node->FldId().IsNull()) node->SetFld(DB->ObjList->GetFldById(VarToIntChecked(node->FldId())));
      if (!node->ObjLinkId().IsNull())
        node->SetObjLink(DB->ObjList->GetObjLinkById(VarToIntChecked(node->ObjLinkId())));
      if (node->HasPath()) LoadPath(node.get());
      if (!FilterTreeRoot) {
        FilterTreeRoot = std::move(node);
      } else {
        // With a root of 1-6, a node 4-5 lies inside it and finds a parent; a second top-level
        // node 7-8 finds none and raises the error.
        TFilterTree* parent = NestedSetParentByBracketing(FilterTreeRoot.get(), node->Lft(), node->Rgt());
        if (!parent) RaiseErr(QStringLiteral("Дерево фильтра испорчено."));
        parent->FilterTreeList.Add(node.release());
      }
      q.Next();
    }
    q.Close();
  } catch (...) {
    q.Close();
    throw;
  }
}

void TFilter::LoadPath(TFilterTree* AFilterTree) {
  TIBSQL& q = SQLS2();
  q.Clear();
  // The order of FLTRTRPT_ID is the order of the path's steps.
  q.Add(QStringLiteral("select FLD_ID from FLTRTRPT where FLTRTREE_ID = :FLTRTREE_ID order by FLTRTRPT_ID"));
  q.ParamByName(QStringLiteral("FLTRTREE_ID")) = AFilterTree->Id();
  try {
    q.ExecQuery();
    while (!q.Eof()) {
      AFilterTree->Path.Add(DB->ObjList->GetFldById(VarToIntChecked(q.Field(0))));
      q.Next();
    }
    q.Close();
  } catch (...) {
    q.Close();
    throw;
  }
}

TFilterTree* TFilter::GetFilterTreeBySId(const QString& ASId) const {
  return NestedSetFind(FilterTreeRoot.get(), [&](TFilterTree* ANode) { return ANode->SId() == ASId; });
}

TFilterList::TFilterList(bool AOwnsObjects) : TOwnList<TFilter>(AOwnsObjects) {}

TFilterList::~TFilterList() = default;

void TFilterList::Load(const TTbl& ATbl) {
  std::vector<int> ahead;
  // A true result is final even with an empty list: the view then has no such filters and no query
  // is run. A view without a link passes 0.
  if (TTblReadAhead* a = TTblReadAhead::Current();
      a && a->Filters(ATbl.Id(), ATbl.ObjLink() ? ATbl.ObjLink()->Id() : 0, ATbl.GetObj()->Id(), ahead)) {
    for (int id : ahead) {
      auto filter = std::make_unique<TFilter>();
      filter->RaiseLoad = true;
      filter->LoadById(id);
      Add(filter.release());
    }
    return;
  }
  if (!IBSQLS) IBSQLS = DB->CreateIBSQLS();
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select FLTR_ID"));
  q.Add(QStringLiteral("from FLTR F"));
  q.Add(QStringLiteral("where F.FLTR_ALWAYS = 1"));
  if (DevMode) q.Add(QStringLiteral("and F.FLTR_DEV <> 1"));
  // The outer parentheses keep the "or" parts under FLTR_ALWAYS = 1. DEP_ID is added to the text
  // and bound under the same condition, so the two must change together.
  q.Add(QStringLiteral("and ((F.TBL_ID = :TBL_ID)"));
  if (ATbl.ObjLink()) q.Add(QStringLiteral("or (F.DEP_ID = :DEP_ID)"));
  q.Add(QStringLiteral("or (F.OBJ_ID = :OBJ_ID)"));
  q.Add(QStringLiteral(")"));
  q.ParamByName(QStringLiteral("TBL_ID")) = ATbl.Id();
  if (ATbl.ObjLink()) q.ParamByName(QStringLiteral("DEP_ID")) = ATbl.ObjLink()->Id();
  q.ParamByName(QStringLiteral("OBJ_ID")) = ATbl.GetObj()->Id();
  try {
    // The ids first: loading a filter runs statements of its own.
    std::vector<int> ids;
    q.ExecQuery();
    while (!q.Eof()) {
      ids.push_back(VarToIntChecked(q.Field(0)));
      q.Next();
    }
    q.Close();
    for (int id : ids) {
      auto filter = std::make_unique<TFilter>();
      // An id just read must still load; if its row is gone, this raises instead of leaving a
      // condition out.
      filter->RaiseLoad = true;
      filter->LoadById(id);
      // Released only after loading, so a filter that fails to load is freed by its unique_ptr.
      Add(filter.release());
    }
  } catch (...) {
    q.Close();
    throw;
  }
}

// The comparison is exact, including case, and the order of the list decides between equal SIds.
TFilter* TFilterList::GetBySId(const QString& ASId) const {
  for (TFilter* f : *this)
    if (f->SId() == ASId) return f;
  return nullptr;
}
