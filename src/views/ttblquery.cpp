/*
 * Turns a view and the conditions of the moment into a SELECT, runs it and fills the row cache.
 * Prepare must come first: it sets up the selected fields that columns, search and sort are
 * translated to. After that there are two paths. Open runs the statement on the shown cursor and
 * Stage copies its rows, while Fresh, Run and Adopt build a second cursor beside the shown one and
 * then swap the two. Both paths rebuild the one shared builder through ApplyConditions and pass
 * its text and values on through Bind. Replaced cursors wait in a short list, where Fresh looks
 * for a statement of the same text.
 */
#include "ttblquery.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "tdb.h"
#include "tfilter.h"
#include "tfld.h"
#include "tobj.h"
#include "tsql.h"
#include "ttbl.h"

namespace {

// The root is itself the comparison, with no children; ApplyConditions switches it between
// "equals" and "is empty".
std::unique_ptr<TFilter> OneNodeFilter() {
  auto f = std::make_unique<TFilter>();
  f->FilterTreeRoot = std::make_unique<TFilterTree>();
  f->FilterTreeRoot->SetFilterTreeType(fttEqual);
  return f;
}

}  // namespace

TTblQuery::TTblQuery()
    : IBSQLSelect(DB->CreateIBSQLS()),
      SelectSQL(std::make_unique<TSQL>()),
      FilterList(std::make_unique<TFilterList>(true)),
      ParentFilter(OneNodeFilter()) {}

TTblQuery::~TTblQuery() {
  FreePrepared();
  if (IBSQLSelect) IBSQLSelect->Close();
}

// Only a view of a link sets the compared field here; for a view of an object the one given to
// SetParentFld stays. The view is kept by pointer, so it must outlive its use here.
void TTblQuery::Prepare(TTbl& ATbl) {
  FTbl = &ATbl;
  if (ATbl.ObjLink()) SetParentFld(ATbl.ObjLink()->ChildFld());
  FilterList->Load(ATbl);
  SelectSQL->SetObj(ATbl.GetObj());
  SelectSQL->AddTbl(ATbl);
  // Selected fields without a tree node get no grid column, so the two numberings differ. If
  // fields 1, 3 and 4 have nodes, the tags are {1, 3, 4} and grid column 1 shows selected field 3.
  FColumnTags.clear();
  for (int i = 0; i < SelectSQL->SelFldList.Count(); ++i)
    if (SelectSQL->SelFldList.Items(i)->TblTree) FColumnTags.push_back(i);
  // A sort left from a view with more columns would index past the tags in ApplyConditions.
  if (FSortColumn >= ColumnCount()) SetSort(-1, false);
}

TObj* TTblQuery::Obj() const { return FTbl ? FTbl->GetObj() : nullptr; }

TFld* TTblQuery::ColumnFld(int AColumn) const {
  if (AColumn < 0 || AColumn >= ColumnCount()) return nullptr;
  return SelectSQL->SelFldList.Items(FColumnTags[size_t(AColumn)])->Fld;
}

bool TTblQuery::ColumnEditable(int AColumn) const {
  if (AColumn < 0 || AColumn >= ColumnCount()) return false;
  return SelectSQL->SelFldList.Items(FColumnTags[size_t(AColumn)])->Editable;
}

int TTblQuery::ColumnTblTreeId(int AColumn) const {
  if (AColumn < 0 || AColumn >= ColumnCount()) return 0;
  const TSelFld* s = SelectSQL->SelFldList.Items(FColumnTags[size_t(AColumn)]);
  return s->TblTree ? s->TblTree->Id() : 0;
}

// --- conditions ---

void TTblQuery::SetTreeGroup(const Variant& AGrpId, bool AIsRoot) {
  FGrpId = AGrpId;
  // A null group never counts as the root, so it selects just the rows without a group, whatever
  // AIsRoot says.
  FGrpRoot = AIsRoot && !AGrpId.IsNull();
}

void TTblQuery::SetParentFld(TFld* AFld) { ParentFilter->FilterTreeRoot->SetFld(AFld); }

Variant TTblQuery::ParentId() const { return ParentFilter->FilterTreeRoot->Value(); }

void TTblQuery::SetParentId(const Variant& AValue) { ParentFilter->FilterTreeRoot->SetValue(AValue); }

void TTblQuery::SetSort(int AColumn, bool ADesc) {
  // A column out of range means no sort, and the direction is then dropped too: with 4 columns,
  // SetSort(4, true) leaves -1 and false.
  FSortColumn = AColumn >= 0 && AColumn < ColumnCount() ? AColumn : -1;
  FSortDesc = FSortColumn >= 0 && ADesc;
}

void TTblQuery::ApplyConditions() {
  // Takes off what the previous call added; otherwise the filters would pile up with each
  // reopening.
  SelectSQL->ClearNotTbl();
  TFilterTree* node = ParentFilter->FilterTreeRoot.get();
  if (FParentMode == TParentMode::TreeGroup && !FSearchText.isEmpty()) {
    // A search looks through every group.
  } else if (FParentMode == TParentMode::TreeGroup && FGrpRoot) {
    // Built on first use and kept: an OR of "equals the root group" and "is empty", so rows
    // without a group appear under the root. The equality has to stay child 0, because its value
    // is renewed by that index on each call.
    if (!FRootGrpFilter) {
      FRootGrpFilter = std::make_unique<TFilter>();
      FRootGrpFilter->FilterTreeRoot = std::make_unique<TFilterTree>();
      FRootGrpFilter->FilterTreeRoot->SetFilterTreeType(fttOr);
      for (TFilterTreeType t : {fttEqual, fttEmpty}) {
        auto* n = new TFilterTree;
        n->SetFilterTreeType(t);
        n->SetFld(node->Fld());
        FRootGrpFilter->FilterTreeRoot->FilterTreeList.Add(n);
      }
    }
    FRootGrpFilter->FilterTreeRoot->FilterTreeList.Items(0)->SetValue(FGrpId);
    SelectSQL->AddFilter(FRootGrpFilter.get());
  } else if (FParentMode == TParentMode::TreeGroup) {
    if (!FGrpId.IsNull()) {
      // The type is set in both branches because the same node may have been left at "is empty" by
      // the group shown before.
      node->SetFilterTreeType(fttEqual);
      node->SetValue(FGrpId);
    } else {
      node->SetFilterTreeType(fttEmpty);
    }
    SelectSQL->AddFilter(ParentFilter.get());
  } else if (FParentMode == TParentMode::Link) {
    SelectSQL->AddFilter(ParentFilter.get());
  }
  for (TFilter* f : *FilterList) SelectSQL->AddFilter(f);
  // Only string columns are searched. Search and order both take indices of selected fields, hence
  // the translation through the tags.
  std::vector<int> texts;
  for (int c = 0; c < ColumnCount(); ++c)
    if (ColumnFld(c)->FldType() == ftString) texts.push_back(FColumnTags[size_t(c)]);
  SelectSQL->SetSearch(texts, FSearchText);
  SelectSQL->SetOrder(FSortColumn >= 0 ? FColumnTags[size_t(FSortColumn)] : -1, FSortDesc);
}

QString TTblQuery::SelectText() { return SelectSQL->GetSelectSQL(); }

void TTblQuery::Bind(TIBSQL& AQuery, const QString& AText) {
  if (AQuery.Text() != AText) AQuery.SetText(AText);
  DebFmt(QStringLiteral("Запрос выборки для таблицы объекта \"%s\"\r\r%s"),
         {Obj() ? Obj()->Capt() : QString(), AQuery.Text()});
  // Values go in after the text, since they belong to the parameters of the statement just set.
  SelectSQL->SetParams(AQuery);
}

// --- the cursor ---

void TTblQuery::Open() {
  try {
    ApplyConditions();
    Bind(*IBSQLSelect, SelectText());
    IBSQLSelect->ExecQuery();
    FShown = true;
  } catch (...) {
    // The next Open must start from the view alone again.
    FShown = false;
    IBSQLSelect->Close();
    SelectSQL->ClearNotTbl();
    throw;
  }
}

bool TTblQuery::CanFetch() const { return IBSQLSelect->Open() && !IBSQLSelect->Eof(); }

// AMax limits the whole staged batch, including rows staged by earlier calls: with 30 already
// staged and AMax 50, at most 20 more are read. With no open cursor nothing is read and the
// present count is returned.
int TTblQuery::Stage(int AMax) {
  TIBSQL& q = *IBSQLSelect;
  if (!q.Open()) return Rows.Staged();
  const int n = q.FieldCount();
  while (Rows.Staged() < AMax && !q.Eof()) {
    Rows.Stage(n, [&](int i) -> const Variant& { return q.Field(i); });
    q.Next();
  }
  return Rows.Staged();
}

// Search text, sort and parent condition are left alone, so a later Open selects by the same
// conditions.
void TTblQuery::Close() {
  FShown = false;
  IBSQLSelect->ReleaseLater();
  FreePrepared();
  Rows.Clear();
  SelectSQL->ClearNotTbl();
}

// Leaves the shown cursor and Rows untouched, so the grid can go on showing them until Adopt.
TTblQuery::TFresh TTblQuery::Fresh() {
  TFresh f;
  ApplyConditions();
  const QString text = SelectText();
  f.Query = TakePrepared(text);
  try {
    Bind(*f.Query, text);
  } catch (...) {
    f.Query->Close();
    throw;
  }
  return f;
}

void TTblQuery::Run(TFresh& AFresh, int AWant) {
  TIBSQL& q = *AFresh.Query;
  // A statement from TakePrepared may still have its old cursor closing on the connection's
  // thread; executing before that ends would be refused.
  q.Database()->WaitReleases();
  q.ExecQuery();
  const int n = q.FieldCount();
  while (AFresh.Batch.Staged() < AWant && !q.Eof()) {
    AFresh.Batch.Stage(n, [&](int i) -> const Variant& { return q.Field(i); });
    q.Next();
  }
  AFresh.Batch.Publish();
}

// After the swap AFresh holds the old cursor, which goes to the prepared list. The new one stays
// open where Run stopped, so Stage continues with the next row.
void TTblQuery::Adopt(TFresh& AFresh) {
  // The cursor replaced may hold a large sort that takes the engine a
  // while to free: the connection's own thread frees it after the rows
  // found are shown.
  std::swap(IBSQLSelect, AFresh.Query);
  Rows = std::move(AFresh.Batch);
  KeepPrepared(std::move(AFresh.Query));
}

void TTblQuery::Drop(TFresh& AFresh) {
  // A sort that came through after all is freed where nobody waits.
  if (AFresh.Query) AFresh.Query->ReleaseLater();
}

// The match is on the exact text. The statement found leaves the list, so it can't be handed out
// twice; with no match a new one is returned, which gets its text in Bind.
std::unique_ptr<TIBSQL> TTblQuery::TakePrepared(const QString& AText) {
  for (auto it = FPrepared.begin(); it != FPrepared.end(); ++it)
    if ((*it)->Text() == AText) {
      std::unique_ptr<TIBSQL> q = std::move(*it);
      FPrepared.erase(it);
      // Its cursor is closed on the connection's own thread: Run waits for
      // that before opening it again, which is refused before
      // ("Attempt to reopen an open cursor").
      return q;
    }
  return DB->CreateIBSQLS();
}

void TTblQuery::KeepPrepared(std::unique_ptr<TIBSQL> AQuery) {
  // The three orders of one column, or a search and the orders around it.
  constexpr size_t kept = 3;
  AQuery->CloseLater();
  // Newest first, so the one dropped is the one kept longest: [C, B, A] plus D becomes [D, C, B]
  // and A is released.
  FPrepared.insert(FPrepared.begin(), std::move(AQuery));
  while (FPrepared.size() > kept) {
    FPrepared.back()->ReleaseLater();
    FPrepared.pop_back();
  }
}

void TTblQuery::FreePrepared() {
  // After the cursors handed over before them, on the same thread.
  for (auto& q : FPrepared) q->ReleaseLater();
  FPrepared.clear();
}
