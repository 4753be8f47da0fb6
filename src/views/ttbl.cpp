/*
 * Loads a stored table view with its tree of columns, works out the columns' captions and writes
 * the tree back. Each load copies one TBL row, then AssignRow finds its owner in DB->ObjList and
 * LoadTree builds the nodes from the TBLTREE rows, or from the current read-ahead if that has
 * them. Reading goes through SQLS() and deleting through SQLC(), both created on first use. The
 * query helpers use IBSQLS directly, so SQLS() has to be called before them.
 */
#include "ttbl.h"

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tatr.h"
#include "tatritem.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "tobjvalue.h"
#include "ttblreadahead.h"

TTblTree::TTblTree() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("TBLTREE"))); }

TTblTree::~TTblTree() = default;

// Keeps the pointer and the stored FLD_ID in step; with no field the stored value becomes null.
void TTblTree::SetFld(TFld* AValue) {
  FFld = AValue;
  SetVar(QStringLiteral("FLD_ID"), AValue ? Variant(AValue->Id()) : Variant());
}

TTbl::TTbl() { TSObj::AddAllFld(*DB->ObjList->GetObjByTable(QStringLiteral("TBL"))); }

TTbl::~TTbl() = default;

TIBSQL& TTbl::SQLS() {
  if (!IBSQLS) IBSQLS = DB->CreateIBSQLS();
  return *IBSQLS;
}

TIBSQL& TTbl::SQLC() {
  if (!IBSQLC) IBSQLC = DB->CreateIBSQLC();
  return *IBSQLC;
}

// The view's own object comes first; a view that belongs to a link shows the object that owns the
// link's child field. Null when neither is set.
TObj* TTbl::GetObj() const {
  if (FObj) return FObj;
  if (FObjLink) return FObjLink->ChildFld()->Obj();
  return nullptr;
}

// A link takes precedence over an object. One of the two has to be given, as AObj is used without
// a check when there is no link.
void TTbl::AddWhereOwner(TObj* AObj, TObjLink* AObjLink) {
  if (AObjLink)
    IBSQLS->Add(Format(QStringLiteral("where T.DEP_ID = %d"), {AObjLink->Id()}));
  else
    IBSQLS->Add(Format(QStringLiteral("where T.OBJ_ID = %d"), {AObj->Id()}));
}

// Only the first row is read, so this order picks the view when several match: the highest TBL_DEV
// in DevMode, the lowest otherwise.
void TTbl::AddDevOrder() {
  IBSQLS->Add(DevMode ? QStringLiteral("order by T.TBL_DEV desc") : QStringLiteral("order by T.TBL_DEV"));
}

bool TTbl::LoadRow() {
  // The row has to be copied before AssignRow, because LoadTree may clear the same statement for
  // its own query.
  if (!CopyFirstRow(*IBSQLS)) return false;
  AssignRow();
  return true;
}

// The owner is set before the tree is loaded: LoadTree names it in the error about a broken
// structure.
void TTbl::AssignRow() {
  FObj = ObjId().IsNull() ? nullptr : DB->ObjList->GetObjById(VarToIntChecked(ObjId()));
  FObjLink = ObjLinkId().IsNull() ? nullptr : DB->ObjList->GetObjLinkById(VarToIntChecked(ObjLinkId()));
  LoadTree();
}

// Returns false only when ARaise is off, so callers can return its result directly.
bool TTbl::NotFound(TObj* AObj, bool ARaise) {
  if (ARaise) {
    if (AObj)
      RaiseErrFmt(QStringLiteral("У объекта \"%s\" ещё нет таблицы просмотра. Добавьте её в конфигураторе: "
                                 "\"Настройки\" → \"Конфигуратор\", объект \"%s\", вкладка \"Таблицы\", и отметьте "
                                 "\"По умолчанию\"."),
                  {AObj->Capt(), AObj->Capt()});
    RaiseErr(QStringLiteral("Таблица не найдена."));
  }
  return false;
}

bool TTbl::LoadByUser(TObj* AObj, TObjLink* AObjLink, int AUserId, bool ARaise) {
  // The read-ahead answers only for links, without an object given. When it covers the link but
  // has no row, that counts as "not found" and no query is run.
  if (TTblReadAhead* ahead = TTblReadAhead::Current(); ahead && !AObj && ahead->Covers(AObjLink, AUserId)) {
    const TSObj* row = ahead->Table(AObjLink);
    if (!row) return NotFound(AObj, ARaise);
    CopyDataFrom(*row);
    AssignRow();
    return true;
  }
  // The view assigned to the user in USRTBL is tried first, then the owner's default view.
  TIBSQL& q = SQLS();
  q.Clear();
  q.Add(QStringLiteral("select T.*"));
  q.Add(QStringLiteral("from USRTBL U"));
  q.Add(QStringLiteral("join TBL T on T.TBL_ID = U.TBL_ID"));
  AddWhereOwner(AObj, AObjLink);
  q.Add(Format(QStringLiteral("and U.USR_ID = %d"), {AUserId}));
  if (LoadRow()) return true;
  q.Clear();
  q.Add(QStringLiteral("select T.*"));
  q.Add(QStringLiteral("from TBL T"));
  AddWhereOwner(AObj, AObjLink);
  q.Add(QStringLiteral("and T.TBL_DEFAULT = 1"));
  AddDevOrder();
  if (LoadRow()) return true;
  return NotFound(AObj, ARaise);
}

bool TTbl::LoadById(int AId, bool ARaise) {
  TIBSQL& q = SQLS();
  q.Clear();
  q.Add(QStringLiteral("select T.*"));
  q.Add(QStringLiteral("from TBL T"));
  q.Add(Format(QStringLiteral("where T.TBL_ID = %d"), {AId}));
  if (LoadRow()) return true;
  return NotFound(nullptr, ARaise);
}

bool TTbl::LoadBySId(TObj* AObj, TObjLink* AObjLink, const QString& ASId, bool ARaise) {
  TIBSQL& q = SQLS();
  q.Clear();
  q.Add(QStringLiteral("select T.*"));
  q.Add(QStringLiteral("from TBL T"));
  AddWhereOwner(AObj, AObjLink);
  q.Add(QStringLiteral("and T.TBL_SID = :TBL_SID"));
  AddDevOrder();
  // The text travels as a parameter, so quotes in it need no escaping; the ids elsewhere are
  // integers and are written into the statement.
  q.ParamByName(QStringLiteral("TBL_SID")) = ASId;
  if (LoadRow()) return true;
  return NotFound(AObj, ARaise);
}

void TTbl::LoadTree() {
  TblTree.reset();
  std::vector<std::unique_ptr<TTblTree>> nodes;
  TTblReadAhead* ahead = TTblReadAhead::Current();
  if (!ahead || !ahead->TakeTree(Id(), nodes)) {
    TIBSQL& q = SQLS();
    q.Clear();
    q.Add(QStringLiteral("select *"));
    q.Add(QStringLiteral("from TBLTREE"));
    q.Add(QStringLiteral("where TBL_ID = :TBL_ID"));
    // Ordered by the left bound, a parent comes before its children, which the building of the
    // tree below depends on.
    q.Add(QStringLiteral("order by TBLTREE_LFT"));
    q.ParamByName(QStringLiteral("TBL_ID")) = Id();
    q.ForEachRow([&] {
      nodes.push_back(std::make_unique<TTblTree>());
      nodes.back()->CopyDataFrom(q);
    });
  }
  try {
    for (auto& node : nodes) {
      node->SetFld(DB->ObjList->GetFldById(node->FldId()));
      // The first node in this order becomes the root; each later one has to find its parent among
      // the nodes already placed.
      if (!TblTree) {
        TblTree = std::move(node);
      } else {
        TTblTree* parent = NestedSetParentByLeftNeighbour(TblTree.get(), node->Lft());
        if (!parent) {
          TObj* obj = GetObj();
          RaiseErrFmt(QStringLiteral("Обнаружено нарушение структуры дерева для таблицы \"%s\" (объект: \"%s\")."),
                      {Capt(), obj ? obj->Capt() : QString()});
        }
        node->Parent = parent;
        // release() hands the node over to the parent's list; the emptied pointer in nodes no
        // longer deletes it.
        parent->TblTreeList.Add(node.release());
      }
    }
  } catch (...) {
    // A failed load leaves no half-built tree behind, which SaveTree would otherwise accept as the
    // complete set of columns.
    TblTree.reset();
    throw;
  }
  // Runs after the last node is placed, as the captions are put together by climbing the Parent
  // pointers.
  SetLongCapt();
}

void TTbl::SetLongCapt() {
  NestedSetForEach(TblTree.get(), [](TTblTree* ANode) {
    ANode->LongCapt = ANode->Fld()->Capt();
    // The root's caption is left out: under root, A, B the node C gets "A>B>C", and a node
    // directly below the root keeps just its own caption.
    for (TTblTree* p = ANode->Parent; p && p->Parent; p = p->Parent) ANode->LongCapt = p->Fld()->Capt() + ">" + ANode->LongCapt;
    return true;
  });
}

namespace {

// Counts the columns below a node, going through links without counting them: two plain fields and
// a link with one field make 3. A link with no children counts as 0.
int ColumnCount(const TTblTree* ANode) {
  int n = 0;
  for (const TTblTree* c : ANode->Children()) n += c->Fld() && c->Fld()->FldType() == ftFK ? ColumnCount(c) : 1;
  return n;
}

// Whether AFld is what a link to its object shows first.
bool NamesItsRecord(const TFld* AFld) {
  const TObj* obj = AFld ? AFld->Obj() : nullptr;
  if (!obj || obj->TemplFldList.Count() == 0) return false;
  const TObjValue* first = obj->TemplFldList.Items(0);
  // An empty Path means that the field belongs to the object itself and isn't reached through
  // another link.
  return first->Fld() == AFld && first->Path.Count() == 0;
}

}  // namespace

// A column that stands for its link's record takes the link's caption. If a link "Customer" shows
// only "Name", the column is called "Customer"; if it shows "Name" and "Phone" and its object is
// named by "Name", the first is "Customer" and the second stays "Phone". The climb goes on through
// nested links and stops below the root.
QString ColumnCapt(const TTblTree* ANode) {
  if (!ANode || !ANode->Fld()) return {};
  QString capt = ANode->Fld()->Capt();
  const TTblTree* node = ANode;
  // Up through the links while the node names the record its link shows.
  while (node->Parent && node->Parent->Parent && node->Parent->Fld()) {
    const TTblTree* link = node->Parent;
    if (ColumnCount(link) != 1 && !NamesItsRecord(node->Fld())) break;
    capt = link->Fld()->Capt();
    node = link;
  }
  return capt;
}

void TTbl::Renumber() { NestedSetRenumber(TblTree.get()); }

void TTbl::SaveTree() {
  // A view without its tree in memory would lose every stored column.
  if (!TblTree) RaiseErrFmt(QStringLiteral("TTbl.SaveTree: Столбцы таблицы \"%s\" не загружены."), {Capt()});
  const int tblId = Id();
  TIBSQL& q = SQLC();
  q.Clear();
  // The nodes are posted as new rows below, so the old ones have to go first or each column would
  // be stored twice.
  q.Add(Format(QStringLiteral("delete from TBLTREE where TBL_ID = %d"), {tblId}));
  q.ExecQuery();
  // The bounds are recomputed before writing, since LoadTree rebuilds the tree from the stored
  // left bounds.
  Renumber();
  if (!FAtr) FAtr = std::make_unique<TAtr>();
  FAtr->WriteObj(DB->ObjList->GetObjByTable(QStringLiteral("TBLTREE")));
  NestedSetForEach(TblTree.get(), [&](TTblTree* ANode) {
    // One FAtr serves every node, so its values are reset before each copy.
    FAtr->SetDefaultValues(nullptr, Variant());
    FAtr->CopyDataFrom(*ANode);
    // The copied key is cleared because the row is a new one. TBL_ID is set after the copy, so the
    // nodes are stored under this view whatever TBL_ID they carried.
    FAtr->GetByField(QStringLiteral("TBLTREE_ID"))->SetValue(Variant());
    FAtr->GetByField(QStringLiteral("TBL_ID"))->SetValue(tblId);
    FAtr->Post();
    return true;
  });
  SetLongCapt();
}
