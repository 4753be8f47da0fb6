/*
 * Changes the structure in three places that have to agree: the description rows, the database's
 * tables and columns, and the model in DB->ObjList. Rows are posted first, because posting settles
 * the key and the name that the table or column is then created with. FillHierarchy adds the first
 * data of a group tree in a transaction of its own. The model functions at the end touch only
 * memory. DropHierarchy finds its objects through the model, so it must run before ForgetHierarchy
 * removes them from there.
 */
#include "confmodel.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QStatusBar>
#include <algorithm>
#include <memory>
#include <vector>

#include "histddl.h"
#include "atrfld.h"
#include "atrobj.h"
#include "confnames.h"
#include "defaultforms.h"
#include "errors.h"
#include "fldstore.h"
#include "format.h"
#include "ibdatabase.h"
#include "ibsql.h"
#include "mdi.h"
#include "reattach.h"
#include "sqlident.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"
#include "tobjlink.h"
#include "tobjvalue.h"

TObj* MetaObj(const QString& ATable) { return DB->ObjList->GetObjByTable(ATable); }

// Called while the reading transaction is still active, just before CloseDataWindows ends it, so
// that owners of open cursors can react in time.
std::function<void()> BeforeReadingRestart;

namespace {

// The main window's status line says why the data windows went.
void SayDataWindowsClosed(int ACount) {
  // Without a list of windows, an owner or a main window around it there is nowhere to show the
  // text, and the message is skipped.
  auto* main = MDIList && MDIList->Owner ? qobject_cast<QMainWindow*>(MDIList->Owner->window()) : nullptr;
  if (!main) return;
  main->statusBar()->showMessage(
      Format(QStringLiteral("Структура базы данных изменена: открытые окна данных (%d) закрыты. Откройте нужные снова "
                            "из меню \"Данные\"."),
             {ACount}),
      20000);
}

}  // namespace

// Releases what keeps tables in use, from the outside in: first the data windows, then the display
// statements of the objects, last the connection's own hold. Each part is skipped when what it
// works on does not exist yet.
void CloseDataWindows() {
  int open = 0;
  if (MDIList) {
    // Counted before the windows close, since the number is needed for the message at the end.
    for (int i = 0; i < MDIList->Count(); ++i) open += MDIList->Items(i)->MDIType == mtObj ? 1 : 0;
    MDIList->CloseKind(mtObj);
  }
  // The display texts of records keep their statements prepared.
  if (DB && DB->ObjList)
    for (TObj* o : *DB->ObjList) o->FreeStatements();
  if (DB && DB->IBDB() && DB->IBDB()->Connected()) {
    // The cursors still open in the reading transaction close with it.
    if (DB->IBTRS()->InTransaction() && BeforeReadingRestart) BeforeReadingRestart();
    if (!DB->IBTRC()->InTransaction()) {
      // The engine keeps the requests this connection compiled (the
      // triggers that fired while data was entered among them) and the
      // tables they name in use until the connection closes, windows
      // closed or not: the change of structure is made on a new one.
      ReattachDB(*DB);
    } else {
      // Inside a store already begun only what the program holds can go: a
      // table read under the reading transaction stays in use for the
      // engine until that transaction ends, and every statement is
      // prepared again when it next runs.
      if (DB->IBTRS()->InTransaction()) {
        // The commit ends the hold on tables read so far, and the new transaction lets reading go
        // on.
        DB->IBTRS()->Commit();
        DB->IBTRS()->StartTransaction();
      }
      DB->IBDB()->FreeStatementHandles();
    }
  }
  if (open > 0) SayDataWindowsClosed(open);
}

namespace {

// Starts an empty row of a description table. The null link and null parent mean that no parent
// supplies defaults.
void NewRow(TAtr& AAtr, const QString& ATable) {
  AAtr.WriteObj(MetaObj(ATable));
  AAtr.SetDefaultValues(nullptr, Variant());
}

void SetVal(TAtr& AAtr, const QString& AField, const Variant& AValue) {
  TAtrItem* i = AAtr.GetByField(AField);
  // The code relies on these fields by name, so a missing one stops the work with its name in the
  // message.
  if (!i) RaiseErrFmt(QStringLiteral("Поле \"%s\" в метаданных не найдено."), {AField});
  i->SetValue(AValue);
}

// A system field row of type AType for object AObjId; its id.
int InsertSysFld(TAtrFld& AFld, int AObjId, TFldType AType, const QString& ACapt, const QString& ASId, int ASize) {
  NewRow(AFld, QStringLiteral("FLD"));
  SetVal(AFld, QStringLiteral("OBJ_ID"), AObjId);
  // The type goes before the size, because RecalcDependents replaces FLD_SIZE when the type
  // changes: a string's 50 set earlier would be emptied.
  AFld.SetFldType(AType);
  SetVal(AFld, QStringLiteral("FLD_CAPT"), ACapt);
  if (!ASId.isEmpty()) SetVal(AFld, QStringLiteral("FLD_SID"), ASId);
  SetVal(AFld, QStringLiteral("FLD_SIZE"), ASize);
  SetVal(AFld, QStringLiteral("FLD_SYS"), true);
  AFld.Post();
  return AFld.RecId().AsInteger();
}

// Needs a posted row: the column name read here is final only after Post.
void CreateColumn(const QString& ATable, TAtrFld& AFld) {
  DB->CreateField(ATable, AFld.Get(QStringLiteral("FLD_FIELD")).AsString(),
                  AFld.Get(QStringLiteral("FLD_NOTNULL")).AsBoolean(), AFld.Get(QStringLiteral("FLD_DEF0")).AsBoolean(),
                  AFld.FldTypeValue(), AFld.Get(QStringLiteral("FLD_SIZE")).AsInteger(), QString(), QString(),
                  QString(), QString());
}

void ExecDelete(const QString& ASQL, const QString& AParam, int AId) {
  auto q = DB->CreateIBSQLC();
  q->SetText(ASQL);
  q->ParamByName(AParam) = AId;
  q->ExecQuery();
}

}  // namespace

// Posts the key field's row, then creates the table with that key, and returns the row's id.
// ATable must already be the final table name.
int InsertTable(int AObjId, const QString& ATable) {
  TAtrFld key;
  NewRow(key, QStringLiteral("FLD"));
  SetVal(key, QStringLiteral("OBJ_ID"), AObjId);
  key.SetFldType(ftPK);
  SetVal(key, QStringLiteral("FLD_CAPT"), QStringLiteral("Код"));
  SetVal(key, QStringLiteral("FLD_NOTNULL"), true);
  // Set after the type, for the same reason as in InsertSysFld.
  SetVal(key, QStringLiteral("FLD_SIZE"), 0);
  SetVal(key, QStringLiteral("FLD_SYS"), true);
  SetVal(key, QStringLiteral("FLD_ROADDACC"), true);
  SetVal(key, QStringLiteral("FLD_ROEDTACC"), true);
  // For a developer table TBL12 gets the key TBL12_ID. Otherwise the name stays empty and
  // InitNewId makes one such as FLD57.
  if (DevMode) SetVal(key, QStringLiteral("FLD_FIELD"), ATable + QStringLiteral("_ID"));
  key.Post();
  const QString name = key.Get(QStringLiteral("FLD_FIELD")).AsString();
  // Checked before the table is created, so a clash is reported while only the row has been
  // written.
  CheckNewSequenceName(key.GetByField(QStringLiteral("FLD_FIELD")), name);
  DB->CreateTable(ATable, name);
  return key.RecId().AsInteger();
}

THierarchy CreateHierarchy(int AObjId, const QString& ATable) {
  THierarchy r;
  // The group object is named after its object, so that the configurator
  // tells the group trees apart.
  QString xCapt, xCapt2;
  {
    // The captions come from the OBJ row and not from the model, so the object may be one that the
    // model does not hold yet.
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("select OBJ_CAPT, OBJ_CAPT2 from OBJ where OBJ_ID = :OBJ_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
    q->ExecQuery();
    if (!q->Eof()) {
      xCapt = q->Field(0).AsString();
      xCapt2 = q->Field(1).AsString();
    }
    q->Close();
  }
  TAtrObj h;
  NewRow(h, QStringLiteral("OBJ"));
  // The prefix takes 8 of the 100 characters, so a caption longer than 92 loses its end.
  SetVal(h, QStringLiteral("OBJ_CAPT"), QStringLiteral("Группа: %1").arg(xCapt).left(100));
  SetVal(h, QStringLiteral("OBJ_CAPT2"), QStringLiteral("Группы: %1").arg(xCapt2).left(100));
  SetVal(h, QStringLiteral("OBJ_TEMPL"), QStringLiteral("%s"));
  // OBJ_UNFILLED stays set until FillHierarchy has made the root and assigned the records to it.
  for (const char* f : {"OBJ_TREE", "OBJ_SYS", "OBJ_META", "OBJ_UNFILLED"}) SetVal(h, QString::fromLatin1(f), true);
  h.Post();
  r.ObjId = h.RecId().AsInteger();
  const QString hTable = h.GetByField(QStringLiteral("OBJ_TABLE"))->AsString();
  const int hKeyId = InsertTable(r.ObjId, hTable);
  QString hKey;
  {
    // InsertTable returns the id of the key's row, while the foreign key below needs the column's
    // name.
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("select FLD_FIELD from FLD where FLD_ID = :FLD_ID"));
    q->ParamByName(QStringLiteral("FLD_ID")) = hKeyId;
    q->ExecQuery();
    hKey = q->Field(0).AsString();
  }

  TAtrFld lft, rgt, capt, grp;
  // FillHierarchy later finds these columns by the ids Lft, Rgt and Capt and not by column name,
  // which is generated.
  InsertSysFld(lft, r.ObjId, ftInt, QStringLiteral("Левый код"), QStringLiteral("Lft"), 0);
  CreateColumn(hTable, lft);
  InsertSysFld(rgt, r.ObjId, ftInt, QStringLiteral("Правый код"), QStringLiteral("Rgt"), 0);
  CreateColumn(hTable, rgt);
  const int captId = InsertSysFld(capt, r.ObjId, ftString, QStringLiteral("Название"), QStringLiteral("Capt"), 50);
  CreateColumn(hTable, capt);

  NewRow(grp, QStringLiteral("FLD"));
  // Unlike the three fields above, this one belongs to the original object: each of its records
  // points to a group.
  SetVal(grp, QStringLiteral("OBJ_ID"), AObjId);
  grp.SetFldType(ftFK);
  SetVal(grp, QStringLiteral("FLD_CAPT"), QStringLiteral("Группа"));
  SetVal(grp, QStringLiteral("FLD_SIZE"), 0);
  SetVal(grp, QStringLiteral("FLD_SYS"), true);
  SetVal(grp, QStringLiteral("FLD_ROADDACC"), true);
  SetVal(grp, QStringLiteral("FLD_ROEDTACC"), true);
  grp.Post();
  r.GroupFldId = grp.RecId().AsInteger();
  r.GroupField = grp.Get(QStringLiteral("FLD_FIELD")).AsString();
  // The column allows null and has no default, so existing records can stay without a group until
  // FillHierarchy gives them the root.
  DB->CreateField(ATable, r.GroupField, false, false, ftFK, 0, QString(), QString(), QString(), QString());
  RenewHistTrigger(*DB, AObjId);

  TAtr dep;
  NewRow(dep, QStringLiteral("DEP"));
  // The group object is the parent of this link, and the group field in the original table is its
  // child end.
  SetVal(dep, QStringLiteral("OBJ_ID"), r.ObjId);
  SetVal(dep, QStringLiteral("FLD_ID"), r.GroupFldId);
  SetVal(dep, QStringLiteral("FKRULE_ID"), DB->FKRuleToCode(fkNoAction));
  SetVal(dep, QStringLiteral("DEP_SYS"), true);
  dep.Post();
  // The rule is read back from the posted row, so the constraint and the description cannot
  // differ.
  DB->CreateFK(ATable, hTable, r.GroupField, hKey, DB->CodeToFKRule(dep.GetByField(QStringLiteral("FKRULE_ID"))->Value()));

  // The template "%s" has one place, and this row fills it with the group's name field.
  TAtr val;
  NewRow(val, QStringLiteral("OBJVALUE"));
  SetVal(val, QStringLiteral("OBJ_ID"), r.ObjId);
  SetVal(val, QStringLiteral("FLD_ID"), captId);
  val.Post();
  // The group object has its view and card like every object, so that the
  // configurator and the description checks reach it.
  MakeDefaultViewAndCard(r.ObjId, h.GetByField(QStringLiteral("OBJ_CAPT2"))->AsString(),
                         h.GetByField(QStringLiteral("OBJ_CAPT"))->AsString());
  return r;
}

// Replaces the stored template as a whole: the old rows go, then the list is written in its own
// order. A value reached through two steps gives one OBJVALUE row and two OBJVALPT rows. An empty
// list leaves the object without values.
void StoreTempl(int AObjId, const TTemplFldList& AList) {
  std::unique_ptr<TIBSQL> del = DB->CreateIBSQLC();
  del->SetText(QStringLiteral("delete from OBJVALUE where OBJ_ID = :OBJ_ID"));
  del->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
  del->ExecQuery();
  for (const TObjValue* v : AList) {
    TAtr val;
    NewRow(val, QStringLiteral("OBJVALUE"));
    SetVal(val, QStringLiteral("OBJ_ID"), AObjId);
    SetVal(val, QStringLiteral("FLD_ID"), v->Fld()->Id());
    SetVal(val, QStringLiteral("OBJVALUE_HASPATH"), v->Path.Count() > 0);
    val.Post();
    // Known only after Post; the path rows below refer to it.
    const Variant valueId = val.RecId();
    for (const TFld* step : v->Path) {
      TAtr pt;
      NewRow(pt, QStringLiteral("OBJVALPT"));
      SetVal(pt, QStringLiteral("OBJVALUE_ID"), valueId);
      SetVal(pt, QStringLiteral("FLD_ID"), step->Id());
      pt.Post();
    }
  }
}

namespace {

// The nested-set trees whose nodes name fields, with the row that owns each tree.
struct TFieldTree {
  const char* Table;
  const char* Owner;
};
// Owner is the column that separates the trees in one table: bounds are compared only among nodes
// with the same owner.
constexpr TFieldTree FieldTrees[] = {{"TBLTREE", "TBL_ID"}, {"CTRLTREE", "CARD_ID"}};

// Numbers the nodes of one tree 1, 2, ... again in the order of their
// bounds, which keeps every node's place once whole subtrees have gone.
void CloseUpNumbers(const QString& ATable, const QString& AOwner, const Variant& AOwnerId) {
  // Example: a root 1..8 has children 2..3, 4..5 and 6..7, and the middle one is deleted. The
  // bounds left are 1, 2, 3, 6, 7, 8 and become 1 to 6, so the root is 1..6 and the last child
  // 4..5.
  auto q = DB->CreateIBSQLC();
  q->SetText(QStringLiteral("select %1_ID, %1_LFT, %1_RGT from %1 where %2 = :OWNER order by %1_LFT").arg(ATable, AOwner));
  q->ParamByName(QStringLiteral("OWNER")) = AOwnerId;
  struct TBound {
    qint64 Value;
    // The index into ids, old and now, which leads a sorted bound back to its node.
    size_t Row;
    bool Left;
  };
  std::vector<Variant> ids;
  std::vector<std::pair<qint64, qint64>> old;
  std::vector<TBound> bounds;
  q->ForEachRow([&] {
    const size_t row = ids.size();
    ids.push_back(q->Field(0));
    old.emplace_back(q->Field(1).AsInteger(), q->Field(2).AsInteger());
    bounds.push_back({old.back().first, row, true});
    bounds.push_back({old.back().second, row, false});
  });
  // Left and right bounds are sorted together, as they share one numbering. They must be distinct
  // within a tree, since the order of equal values is not defined here.
  std::sort(bounds.begin(), bounds.end(), [](const TBound& A, const TBound& B) { return A.Value < B.Value; });
  std::vector<std::pair<qint64, qint64>> now(ids.size());
  for (size_t i = 0; i < bounds.size(); ++i)
    (bounds[i].Left ? now[bounds[i].Row].first : now[bounds[i].Row].second) = qint64(i) + 1;
  auto u = DB->CreateIBSQLC();
  u->SetText(QStringLiteral("update %1 set %1_LFT = :LFT, %1_RGT = :RGT where %1_ID = :ID").arg(ATable));
  for (size_t r = 0; r < ids.size(); ++r) {
    // Nodes before the gap keep their numbers and need no update.
    if (now[r] == old[r]) continue;
    u->ParamByName(QStringLiteral("LFT")) = int(now[r].first);
    u->ParamByName(QStringLiteral("RGT")) = int(now[r].second);
    u->ParamByName(QStringLiteral("ID")) = ids[r];
    u->ExecQuery();
  }
}

}  // namespace

// Removes each node that names the field with its whole subtree, even where the nodes below name
// other fields: a node 4..9 takes 5..6 and 7..8 with it.
void DropFieldFromTrees(int AFldId) {
  for (const TFieldTree& t : FieldTrees) {
    const QString table = QString::fromLatin1(t.Table);
    const QString owner = QString::fromLatin1(t.Owner);
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("select %2, %1_LFT, %1_RGT from %1 where FLD_ID = :FLD_ID").arg(table, owner));
    q->ParamByName(QStringLiteral("FLD_ID")) = AFldId;
    struct TNode {
      Variant Owner;
      Variant Lft, Rgt;
    };
    // Collected in full before deleting, because the same statement object is given the delete
    // text next.
    std::vector<TNode> nodes;
    q->ForEachRow([&] { nodes.push_back({q->Field(0), q->Field(1), q->Field(2)}); });
    if (nodes.empty()) continue;
    q->SetText(QStringLiteral("delete from %1 where %2 = :OWNER and %1_LFT >= :LFT and %1_RGT <= :RGT").arg(table, owner));
    QList<Variant> owners;
    // The bounds were read beforehand, so renumbering has to wait until all deletes are done. A
    // node inside a subtree already removed simply matches no rows.
    for (const TNode& n : nodes) {
      q->ParamByName(QStringLiteral("OWNER")) = n.Owner;
      q->ParamByName(QStringLiteral("LFT")) = n.Lft;
      q->ParamByName(QStringLiteral("RGT")) = n.Rgt;
      q->ExecQuery();
      // A tree may hold the field several times, but one renumbering is enough.
      if (!owners.contains(n.Owner)) owners << n.Owner;
    }
    for (const Variant& o : owners) CloseUpNumbers(table, owner, o);
  }
}

void DropHierarchy(TObj* AObj) {
  TObjLink* link = AObj->GetObjTreeLink();
  TObj* h = link->ParentObj();
  TFld* grp = link->ChildFld();
  // The trigger is renewed without the group column while that column still exists, so that it no
  // longer refers to it when the column is dropped.
  RenewHistTrigger(*DB, AObj->Id(), grp->Field());
  DB->DropField(AObj->Table(), grp->Field());
  // The group table goes after the column whose foreign key refers to it.
  DB->DropTable(h->Table(), h->PKFld->Field());
  // The tree nodes refer to the field by FLD_ID, so they go before its row.
  DropFieldFromTrees(grp->Id());
  ExecDelete(QStringLiteral("delete from FLD where FLD_ID = :FLD_ID"), QStringLiteral("FLD_ID"), grp->Id());
  ExecDelete(QStringLiteral("delete from OBJ where OBJ_ID = :OBJ_ID"), QStringLiteral("OBJ_ID"), h->Id());
}

// The in-memory counterpart of DropHierarchy; it leaves the database alone.
void ForgetHierarchy(TObj* AObj) {
  TObjLink* link = AObj->GetObjTreeLink();
  TObj* h = link->ParentObj();
  TFld* grp = link->ChildFld();
  AObj->ParentList.Extract(link);
  RemoveObjFromModel(h);
  // The field goes last: RemoveObjFromModel still reaches it through the link's ChildFld, and the
  // link itself is freed with the group object.
  AObj->FldList.Delete(AObj->FldList.IndexOf(grp));
}

// Expects the group object in the model and its table in the database. Root, group assignments and
// the cleared flag are committed together or not at all.
void FillHierarchy(TObj* AHier, TObj* AObj, const QString& AGroupField) {
  TFld* lft = AHier->GetFldBySId(QStringLiteral("Lft"));
  CheckSqlIdentifier(AObj->Table(), QStringLiteral("FillHierarchy"));
  CheckSqlIdentifier(AGroupField, QStringLiteral("FillHierarchy"));
  CheckSqlIdentifier(AHier->Table(), QStringLiteral("FillHierarchy"));
  CheckSqlIdentifier(lft->Field(), QStringLiteral("FillHierarchy"));
  CheckSqlIdentifier(AHier->PKFld->Field(), QStringLiteral("FillHierarchy"));
  DB->StartTransaction();
  try {
    ConfigStoreStep(QStringLiteral("fill"));
    // A root made before (the step run again) is kept.
    Variant rootId;
    {
      // A root is recognised by its left bound of 1.
      auto q = DB->CreateIBSQLC();
      q->SetText(Format(QStringLiteral("select %s from %s where %s = 1"),
                        {AHier->PKFld->Field(), AHier->Table(), lft->Field()}));
      q->ExecQuery();
      if (!q->Eof()) rootId = q->Field(0);
      q->Close();
    }
    if (rootId.IsNull()) {
      TAtr root;
      root.WriteObj(AHier);
      root.SetDefaultValues(nullptr, Variant());
      // Bounds 1 and 2 enclose nothing: a root without subgroups.
      root.GetByFld(lft)->SetValue(1);
      root.GetByFld(AHier->GetFldBySId(QStringLiteral("Rgt")))->SetValue(2);
      root.GetByFld(AHier->GetFldBySId(QStringLiteral("Capt")))->SetValue(QStringLiteral("Корень"));
      root.Post();
      rootId = root.RecId();
    }
    auto q = DB->CreateIBSQLC();
    // Records that already have a group keep it, which also lets a repeated run finish the rest.
    q->SetText(Format(QStringLiteral("update %s set %s = :ROOT_ID where %s is null"),
                      {AObj->Table(), AGroupField, AGroupField}));
    q->ParamByName(QStringLiteral("ROOT_ID")) = rootId;
    q->ExecQuery();
    // Cleared in the same transaction, so the flag cannot say "filled" when the root or the
    // assignments were rolled back.
    q->SetText(QStringLiteral("update OBJ set OBJ_UNFILLED = 0 where OBJ_ID = :OBJ_ID"));
    q->ParamByName(QStringLiteral("OBJ_ID")) = AHier->Id();
    q->ExecQuery();
    DB->CommitTransaction();
  } catch (...) {
    // The caller still gets the original error after the rollback.
    DB->RollbackTransaction();
    throw;
  }
}

TObj* AddObjToModel(int AObjId) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select * from OBJ where OBJ_ID = :OBJ_ID"));
  q->ParamByName(QStringLiteral("OBJ_ID")) = AObjId;
  q->ExecQuery();
  if (q->Eof()) RaiseErrFmt(QStringLiteral("Объект с кодом \"%d\" не найден."), {AObjId});
  // Owned here until loading is complete: if a step below throws, the object is freed and the
  // model's list has not changed.
  auto obj = std::make_unique<TObj>(*q);
  obj->CopyDataFrom(*q);
  q->Close();
  obj->LoadFields();
  obj->LoadFormuls();
  obj->LoadTempl();
  TObj* o = obj.release();
  DB->ObjList->Add(o);
  return o;
}

// Returns a field that knows its object but is not in its FldList; the caller owns it and decides
// whether to add it.
std::unique_ptr<TFld> ReadModelFld(TObj* AObj, int AFldId) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select * from FLD where FLD_ID = :FLD_ID"));
  q->ParamByName(QStringLiteral("FLD_ID")) = AFldId;
  q->ExecQuery();
  if (q->Eof()) RaiseErrFmt(QStringLiteral("Поле с кодом \"%d\" не найдено."), {AFldId});
  auto f = std::make_unique<TFld>(*q);
  f->CopyDataFrom(*q);
  q->Close();
  f->SetObj(AObj);
  // A sum field stores two ids, which are turned into pointers: the link is looked up among the
  // object's child links, the summed field in the child object of that link. A link that is not
  // found raises an error, and the new field is freed.
  if (!f->DepIdAgr().IsNull()) {
    TObjLink* l = AObj->ChildList.GetById(VarToIntChecked(f->DepIdAgr()));
    if (!l || !l->ChildFld())
      RaiseErrFmt(QStringLiteral("Связь суммирования поля \"%s\" среди связей объекта \"%s\" не найдена."),
                  {f->Capt(), AObj->Capt()});
    // Taken before SetAgrObjLink, so the lookup uses the id as it was read from the row.
    const Variant agr = f->FldIdAgr();
    f->SetAgrObjLink(l);
    f->SetAgrFld(l->ChildFld()->Obj()->GetFldById(VarToIntChecked(agr)));
  }
  return f;
}

TFld* AddFldToModel(TObj* AObj, int AFldId) {
  // If reading fails, FldList is left as it was.
  TFld* fld = ReadModelFld(AObj, AFldId).release();
  AObj->FldList.Add(fld);
  return fld;
}

// Detaches the object from both directions before freeing it, so that no parent or child keeps a
// pointer to a dead link.
void RemoveObjFromModel(TObj* AObj) {
  // Its links to parents live in the parents' child lists.
  for (int i = AObj->ParentList.Count() - 1; i >= 0; --i) {
    // The loop runs from the end because Extract shortens the list.
    TObjLink* l = AObj->ParentList.Items(i);
    AObj->ParentList.Extract(l);
    // A link from the object to itself lies in its own ChildList and is left for the object's own
    // removal.
    if (l->ParentObj() && l->ParentObj() != AObj) {
      TOwnList<TObjLink>& list = l->ParentObj()->ChildList;
      list.Delete(list.IndexOf(l));
    }
  }
  // Links to it leave its children's parent lists before they are freed.
  for (TObjLink* l : AObj->ChildList)
    if (l->ChildFld() && l->ChildFld()->Obj()) l->ChildFld()->Obj()->ParentList.Extract(l);
  // The list owns its objects, so this frees AObj, and the caller's pointer is invalid afterwards.
  DB->ObjList->Delete(DB->ObjList->IndexOf(AObj));
}
