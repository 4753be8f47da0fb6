/*
 * Keeps a table of groups as a nested-set tree, in memory and in the database at once. Load reads
 * the rows by left number and links them into nodes; parents own their children, so freeing the
 * root frees the tree. Load must come first, since it sets the object and fields the changes use.
 * Add, Update and Delete open a transaction, let LockAndCheck compare the stored groups with
 * memory, then write and commit. A mismatch travels as EChangedElsewhere to
 * ReloadChangedElsewhere, which replaces the nodes and raises a message. After other failures Add
 * and Delete put the nodes back as they were.
 */
#include "ttree.h"

#include <optional>
#include <vector>

#include "errors.h"
#include "format.h"
#include "ibsql.h"
#include "nestedset.h"
#include "tatr.h"
#include "tdb.h"
#include "tfld.h"
#include "tobj.h"

TTreeItem::TTreeItem(TObj* AObj) : FObj(AObj) { TSObj::AddAllFld(*AObj); }

TTreeItem::~TTreeItem() = default;

int TTreeItem::Id() const { return GetInt(FObj->PKFld->Field()); }
void TTreeItem::SetId(int AValue) { SetVar(FObj->PKFld->Field(), AValue); }
// The lookup goes by SId and the value is then read under the field's own name, so the column
// itself may be called something else. The tree object must have a field with this SId.
int TTreeItem::Lft() const { return GetInt(FObj->GetFldBySId(QStringLiteral("Lft"))->Field()); }
void TTreeItem::SetLft(int AValue) { SetVar(FObj->GetFldBySId(QStringLiteral("Lft"))->Field(), AValue); }
int TTreeItem::Rgt() const { return GetInt(FObj->GetFldBySId(QStringLiteral("Rgt"))->Field()); }
void TTreeItem::SetRgt(int AValue) { SetVar(FObj->GetFldBySId(QStringLiteral("Rgt"))->Field(), AValue); }
QString TTreeItem::Capt() const { return GetStr(FObj->GetFldBySId(QStringLiteral("Capt"))->Field()); }
void TTreeItem::SetCapt(const QString& AValue) {
  SetVar(FObj->GetFldBySId(QStringLiteral("Capt"))->Field(), AValue);
}

// Load reads through IBSQLS; locking, comparing and writing go through IBSQLC, so a method that
// uses IBSQLC must be done with its rows before calling another that does.
TTree::TTree() : IBSQLS(DB->CreateIBSQLS()), IBSQLC(DB->CreateIBSQLC()) {}

// Defined here because the header only forward-declares TAtr and TIBSQL, and the unique_ptr
// members need the complete types to destroy them.
TTree::~TTree() = default;

TTreeItem* TTree::CreateTreeItem() const { return new TTreeItem(FObj); }

void TTree::Load(TObj* AObj) {
  // The old nodes go before anything can fail, so pointers into the former tree are dead from here
  // on, even if the load raises.
  RootTreeItem.reset();
  FObj = AObj;
  FldPK = AObj->PKFld;
  if (!FldPK) RaiseErrFmt(QStringLiteral("TTree.Load: У объекта \"%s\" нет ключевого поля."), {AObj->Capt()});
  FldLft = AObj->GetFldBySId(QStringLiteral("Lft"));
  FldRgt = AObj->GetFldBySId(QStringLiteral("Rgt"));
  FldCapt = AObj->GetFldBySId(QStringLiteral("Capt"));
  TIBSQL& q = *IBSQLS;
  q.Clear();
  q.Add(QStringLiteral("select *"));
  q.Add(Format(QStringLiteral("from %s"), {AObj->Table()}));
  // A parent's left number is lower than its children's, so parents arrive first. With a root 1/6
  // and children 2/3 and 4/5 the rows come as 1, 2, 4, and the first one becomes the root.
  q.Add(Format(QStringLiteral("order by %s"), {FldLft->Field()}));
  try {
    q.ExecQuery();
    std::optional<TNestedSetBuilder<TTreeItem>> builder;
    while (!q.Eof()) {
      std::unique_ptr<TTreeItem> item(CreateTreeItem());
      item->CopyDataFrom(q);
      if (!RootTreeItem) {
        RootTreeItem = std::move(item);
        builder.emplace(RootTreeItem.get());
      } else {
        TTreeItem* parent = builder->ParentOf(item->Lft());
        if (!parent)
          RaiseErrFmt(QStringLiteral("Обнаружено нарушение структуры дерева для объекта \"%s\"."), {AObj->Capt()});
        item->Parent = parent;
        builder->Placed(item.get());
        // The parent's list becomes the owner here. Until then the unique_ptr frees the node if a
        // step raises.
        parent->TreeItemList.Add(item.release());
      }
      q.Next();
    }
    q.Close();
  } catch (...) {
    q.Close();
    // A half-read tree is not kept: after a failed load there is no root.
    RootTreeItem.reset();
    throw;
  }
}

void TTree::Renumber() { NestedSetRenumber(RootTreeItem.get()); }

void TTree::SaveNumbers(TTreeItem* AExcept) {
  TIBSQL& q = *IBSQLC;
  q.Clear();
  q.Add(Format(QStringLiteral("update %s set"), {FObj->Table()}));
  q.Add(Format(QStringLiteral("%s = :%s,"), {FldLft->Field(), FldLft->Field()}));
  q.Add(Format(QStringLiteral("%s = :%s"), {FldRgt->Field(), FldRgt->Field()}));
  q.Add(QStringLiteral("where"));
  q.Add(Format(QStringLiteral("%s = :%s"), {FldPK->Field(), FldPK->Field()}));
  NestedSetForEach(RootTreeItem.get(), [&](TTreeItem* AItem) {
    // Add passes its new node here, because Post has already stored that row with its new numbers.
    if (AItem == AExcept) return true;
    q.ParamByName(FldLft->Field()) = AItem->Lft();
    q.ParamByName(FldRgt->Field()) = AItem->Rgt();
    q.ParamByName(FldPK->Field()) = AItem->Id();
    q.ExecQuery();
    return true;
  });
}

namespace {

// The stored tree changed since it was read. The caller notes it and
// reloads once out of the handler, so that what the reload raises does not
// take the marker as its inner exception.
struct EChangedElsewhere {};

}  // namespace

void TTree::ReloadChangedElsewhere() {
  // Ends the changing transaction, and with it a lock on the root row, before the tree is read
  // again.
  DB->RollbackTransaction();
  // Reading the tree again frees every node held before, whether it
  // succeeds or not: the window must hear of it either way.
  std::exception_ptr loadError;
  try {
    Load(FObj);
  } catch (...) {
    // Held back instead of passed on, so that OnReload still runs; it then becomes the inner
    // exception of the message.
    loadError = std::current_exception();
  }
  if (OnReload) OnReload();
  if (!loadError)
    throw ExceptionPos::CreateFmt(QStringLiteral("Группы объекта \"%s\" изменены в другом окне или на другом рабочем "
                                                 "месте. Дерево групп перечитано, повторите действие."),
                                  {FObj->Capt()});
  ExceptionPos e = ExceptionPos::CreateFmt(
      QStringLiteral("Группы объекта \"%s\" изменены в другом окне или на другом рабочем месте, а перечитать дерево "
                     "групп не удалось. Закройте окно и откройте его снова."),
      {FObj->Capt()});
  e.Inner = loadError;
  throw e;
}

// Inside the changing transaction: locks the root row, so that no other
// store changes the tree until this transaction ends, then reads the keys
// and numbers of every stored group and compares them with memory.
void TTree::LockAndCheck() {
  // Needs a loaded tree with a root, whose key selects the row to lock. IBSQLC is closed on each
  // way out, so the caller can reuse it for its own statement.
  TIBSQL& q = *IBSQLC;
  q.Clear();
  q.Add(Format(QStringLiteral("select %s"), {FldPK->Field()}));
  q.Add(Format(QStringLiteral("from %s"), {FObj->Table()}));
  q.Add(Format(QStringLiteral("where %s = :%s"), {FldPK->Field(), FldPK->Field()}));
  q.Add(QStringLiteral("with lock"));
  q.ParamByName(FldPK->Field()) = RootTreeItem->Id();
  try {
    q.ExecQuery();
  } catch (const EIBError& e) {
    q.Close();
    // Another writer holds the tree (the changing transaction does not
    // wait); any other failure is what it is.
    if (!e.IsRecordConflict()) throw;
    ExceptionPos busy = ExceptionPos::CreateFmt(
        QStringLiteral("Группы объекта \"%s\" сейчас изменяются в другом окне или на другом рабочем месте. "
                       "Повторите действие позже."),
        {FObj->Capt()});
    busy.Inner = e.Inner;
    throw busy;
  } catch (...) {
    q.Close();
    throw;
  }
  // Has to be read before Close ends the result. No row means that the root itself was deleted
  // since the load.
  const bool rootFound = !q.Eof();
  q.Close();
  if (!rootFound) throw EChangedElsewhere();

  std::vector<TTreeItem*> items;
  // Rows and nodes are matched by position, so this walk has to give the nodes in the order of the
  // query below, by left number.
  NestedSetForEach(RootTreeItem.get(), [&](TTreeItem* AItem) {
    items.push_back(AItem);
    return true;
  });
  q.Clear();
  q.Add(Format(QStringLiteral("select %s, %s, %s"), {FldPK->Field(), FldLft->Field(), FldRgt->Field()}));
  q.Add(Format(QStringLiteral("from %s"), {FObj->Table()}));
  q.Add(Format(QStringLiteral("order by %s, %s"), {FldLft->Field(), FldPK->Field()}));
  bool same = true;
  try {
    q.ExecQuery();
    size_t i = 0;
    for (; !q.Eof() && same; q.Next(), ++i) {
      // The index test comes first, as the table may hold more rows than memory: with 3 nodes and
      // 4 rows, i = 3 fails it before items[3] is touched. Captions are not compared, so a
      // renaming elsewhere does not count as a change of the tree.
      same = i < items.size() && q.Field(0) == Variant(items[i]->Id()) &&
             q.Field(1) == Variant(items[i]->Lft()) && q.Field(2) == Variant(items[i]->Rgt());
    }
    // Catches the opposite case, fewer rows than nodes: with 3 nodes and 2 rows the loop ends with
    // i = 2.
    same = same && q.Eof() && i == items.size();
    q.Close();
  } catch (...) {
    q.Close();
    throw;
  }
  if (!same) throw EChangedElsewhere();
}

void TTree::Add(TTreeItem* AParentTreeItem, TTreeItem* ANewTreeItem) {
  if (!ANewTreeItem || ANewTreeItem->Obj() != FObj || ANewTreeItem->Parent || ANewTreeItem == RootTreeItem.get() ||
      ANewTreeItem->TreeItemList.Count() > 0)
    RaiseErr(QStringLiteral("TTree.Add: Ошибка программиста - добавлять можно только новый пустой узел этого дерева."));
  // The search compares pointers only, so a stale parent pointer is refused without being
  // dereferenced.
  if (!AParentTreeItem ||
      !NestedSetFind(RootTreeItem.get(), [&](TTreeItem* AItem) { return AItem == AParentTreeItem; }))
    RaiseErr(QStringLiteral("TTree.Add: Ошибка программиста - родительская группа не принадлежит дереву."));
  // What memory looks like now, to put it back if the insertion fails.
  std::vector<std::pair<TTreeItem*, std::pair<int, int>>> numbers;
  NestedSetForEach(RootTreeItem.get(), [&](TTreeItem* AItem) {
    numbers.push_back({AItem, {AItem->Lft(), AItem->Rgt()}});
    return true;
  });
  // Renumber and CopyDataTo overwrite values of the new node, so they are saved for a retry by the
  // caller.
  std::vector<Variant> newValues;
  for (int i = 0; i < ANewTreeItem->Count(); ++i) newValues.push_back(ANewTreeItem->Item(i)->Value);
  bool appended = false;

  bool changed = false;
  DB->StartTransaction();
  try {
    // Compared with memory as it was read, before the new node is in it.
    LockAndCheck();
    AParentTreeItem->TreeItemList.Add(ANewTreeItem);
    ANewTreeItem->Parent = AParentTreeItem;
    appended = true;
    // Must precede the copy into FAtr, so that the new row is inserted with its final numbers.
    Renumber();
    if (!FAtr) FAtr = std::make_unique<TAtr>();
    FAtr->WriteObj(FObj);
    FAtr->SetDefaultValues(nullptr, Variant());
    FAtr->CopyDataFrom(*ANewTreeItem);
    FAtr->Post();
    // Brings the stored values, such as the new key, back into the node.
    FAtr->CopyDataTo(*ANewTreeItem, false);
    SaveNumbers(ANewTreeItem);
    DB->CommitTransaction();
  } catch (const EChangedElsewhere&) {
    // Only LockAndCheck raises this, before the node is attached, so the new node needs no repair
    // and stays the caller's.
    changed = true;
  } catch (...) {
    // Memory first: no phantom group may stay, even if the rollback fails.
    if (appended) {
      AParentTreeItem->TreeItemList.Extract(ANewTreeItem);
      ANewTreeItem->Parent = nullptr;
    }
    for (auto& [item, lr] : numbers) {
      item->SetLft(lr.first);
      item->SetRgt(lr.second);
    }
    for (int i = 0; i < ANewTreeItem->Count(); ++i) ANewTreeItem->Item(i)->Value = newValues[size_t(i)];
    DB->RollbackTransaction();
    throw;
  }
  if (changed) ReloadChangedElsewhere();
}

void TTree::Update(TTreeItem* ATreeItem) {
  bool changed = false;
  DB->StartTransaction();
  try {
    // A mismatch here leads to a reload, which frees ATreeItem together with the rest of the tree.
    LockAndCheck();
    TIBSQL& q = *IBSQLC;
    q.Clear();
    q.Add(Format(QStringLiteral("update %s"), {FObj->Table()}));
    q.Add(Format(QStringLiteral("set %s = :%s"), {FldCapt->Field(), FldCapt->Field()}));
    q.Add(Format(QStringLiteral("where %s = :%s"), {FldPK->Field(), FldPK->Field()}));
    q.ParamByName(FldCapt->Field()) = DB->StrToVarByFldType(ATreeItem->Capt(), ftString);
    q.ParamByName(FldPK->Field()) = ATreeItem->Id();
    q.ExecQuery();
    DB->CommitTransaction();
  } catch (const EChangedElsewhere&) {
    changed = true;
  } catch (...) {
    // Only the database is undone; the caption in memory stays as the caller set it.
    DB->RollbackTransaction();
    throw;
  }
  if (changed) ReloadChangedElsewhere();
}

void TTree::Delete(TTreeItem* ATreeItem) {
  TTreeItem* parent = ATreeItem ? ATreeItem->Parent : nullptr;
  if (!parent) RaiseErr(QStringLiteral("TTree.Delete: Корневую группу удалить нельзя."));
  // What memory looks like now, to put it back if the deletion fails.
  std::vector<std::pair<TTreeItem*, std::pair<int, int>>> numbers;
  NestedSetForEach(RootTreeItem.get(), [&](TTreeItem* AItem) {
    numbers.push_back({AItem, {AItem->Lft(), AItem->Rgt()}});
    return true;
  });
  const int index = parent->TreeItemList.IndexOf(ATreeItem);
  bool extracted = false;

  bool changed = false;
  DB->StartTransaction();
  try {
    LockAndCheck();
    // Runs under the lock and before the delete, so an exception from the handler cancels the
    // whole deletion.
    if (OnBeforeDelete) OnBeforeDelete(ATreeItem);
    TIBSQL& q = *IBSQLC;
    q.Clear();
    q.Add(Format(QStringLiteral("delete from %s"), {FObj->Table()}));
    // Both bounds together select the node and its subtree. For a node 4/9 a child 5/6 matches,
    // while the parent 1/12 fails the left test and a sibling 10/11 the right one.
    q.Add(Format(QStringLiteral("where %s >= :%s"), {FldLft->Field(), FldLft->Field()}));
    q.Add(Format(QStringLiteral("and %s <= :%s"), {FldRgt->Field(), FldRgt->Field()}));
    q.ParamByName(FldLft->Field()) = ATreeItem->Lft();
    q.ParamByName(FldRgt->Field()) = ATreeItem->Rgt();
    q.ExecQuery();
    // Taken out without being freed, since a failure in the steps that follow has to put it back.
    parent->TreeItemList.Extract(ATreeItem);
    extracted = true;
    Renumber();
    SaveNumbers(nullptr);
    DB->CommitTransaction();
  } catch (const EChangedElsewhere&) {
    changed = true;
  } catch (...) {
    DB->RollbackTransaction();
    if (extracted) {
      // Back to its place among its siblings.
      std::vector<TTreeItem*> after;
      // Add appends, so the later siblings are lifted out and added again behind the node. For A,
      // B, C, D with B deleted (index 1), C and D come out, then B, C, D go in.
      for (int i = index; i < parent->TreeItemList.Count(); ++i) after.push_back(parent->TreeItemList[i]);
      for (TTreeItem* item : after) parent->TreeItemList.Extract(item);
      parent->TreeItemList.Add(ATreeItem);
      for (TTreeItem* item : after) parent->TreeItemList.Add(item);
    }
    for (auto& [item, lr] : numbers) {
      item->SetLft(lr.first);
      item->SetRgt(lr.second);
    }
    throw;
  }
  if (changed) ReloadChangedElsewhere();
  // Reached only after a commit, when no list owns the node any more. In the changed case the call
  // above does not return, and the reload has already freed the node.
  delete ATreeItem;
}
