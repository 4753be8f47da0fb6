/*
 * Runs the tree writers against a database that is new for each data row and compares three views
 * of the result: the nodes in memory, the rows read straight from the tables, and the same tree
 * loaded again by a second object. Trees are flattened to string lists or number lists first, so
 * one comparison covers a whole tree and a mismatch can be read in the output. TTree::Add is
 * called with no transaction around it, while SaveTree and SaveCard run inside one that
 * InTransaction opens. The failure tests take a snapshot, provoke a refusal and expect the
 * snapshot back; most then remove the cause and repeat the write on the same objects.
 */
#include <QTest>
#include <algorithm>

#include "nestedset.h"
#include "sqlrefs.h"
#include "tatr.h"
#include "tcard.h"
#include "tfld.h"
#include "ttbl.h"
#include "ttree.h"
#include "viewsdb.h"

// The writers of stored trees: a new group of a group tree, and the column
// and control trees stored in place of the old rows, against the demo
// database.
class TestTreeWriters : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void addGroup_data();
  void addGroup();
  void failedAddLeavesNoPhantom_data();
  void failedAddLeavesNoPhantom();
  void addRefusedWhenChangedElsewhere_data();
  void addRefusedWhenChangedElsewhere();
  void addRefusesForeignNodes();
  void saveColumnTree();
  void failedColumnTreeRollsBack();
  void saveCardAndControlTree();
  void failedCardSaveRollsBack_data();
  void failedCardSaveRollsBack();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

namespace {

// Looked up afresh on each call, since the object list hangs on DB and each data row gets a new
// database; it can only be used between init and cleanup.
TObj* Grp() { return DB->ObjList->GetObjByTable(QStringLiteral("PRODGRP")); }

// "R(A(A1),B)": captions in pre-order, children in brackets; a wrong Parent
// shows.
QString Shape(const TTreeItem* AItem) {
  // A missing tree gives an empty string, so it never equals the shape of a real one.
  if (!AItem) return QString();
  QString s = AItem->Capt();
  QStringList children;
  for (TTreeItem* c : AItem->TreeItemList) {
    // The message takes the place of the child's part of the shape. Deeper down it ends up inside
    // the brackets of the nodes above, so the comparison still fails and names the node.
    if (c->Parent != AItem) return QStringLiteral("bad parent of ") + c->Capt();
    children << Shape(c);
  }
  if (!children.isEmpty()) s += "(" + children.join(",") + ")";
  return s;
}

// "id capt lft rgt" of every node in pre-order.
QStringList InMemory(TTreeItem* ARoot) {
  QStringList rows;
  // The callback's result says whether the walk goes on; true visits the whole tree.
  NestedSetForEach(ARoot, [&](TTreeItem* AItem) {
    rows << QStringLiteral("%1 %2 %3 %4").arg(AItem->Id()).arg(AItem->Capt()).arg(AItem->Lft()).arg(AItem->Rgt());
    return true;
  });
  return rows;
}

// The same of the table, ordered by the left number.
QStringList StoredGroups() {
  QStringList rows;
  auto q = DB->CreateIBSQLS();
  // A node's left number is smaller than those of its descendants and of its later siblings, so
  // this order is the pre-order InMemory uses and the two lists can be compared directly.
  q->SetText(QStringLiteral("select PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT from PRODGRP order by PRODGRP_LFT"));
  for (q->ExecQuery(); !q->Eof(); q->Next())
    rows << QStringLiteral("%1 %2 %3 %4")
                .arg(q->Field(0).AsInteger())
                .arg(q->Field(1).AsString())
                .arg(q->Field(2).AsInteger())
                .arg(q->Field(3).AsInteger());
  q->Close();
  return rows;
}

int CountNodes(TTreeItem* ARoot) {
  int n = 0;
  // The running count doubles as the "go on" result: it starts at 1, so it is never false.
  NestedSetForEach(ARoot, [&](TTreeItem*) { return ++n; });
  return n;
}

// All left and right numbers of the stored rows of one tree, sorted.
QList<int> StoredNumbers(const QString& ATable, const QString& AOwner, int AOwnerId) {
  // The union all keeps repeated values, so a number given twice stays visible: 1, 2, 2, 4 differs
  // from the expected 1, 2, 3, 4. Sorting drops the link between a number and its row, so this
  // shows that the numbers are complete, not that they nest properly; the tests that load the tree
  // again cover that.
  QList<int> numbers;
  for (const Variant& v : TViewsDb::Column(QStringLiteral("select %1_LFT from %1 where %2 = %3 union all "
                                                          "select %1_RGT from %1 where %2 = %3")
                                               .arg(ATable, AOwner)
                                               .arg(AOwnerId)))
    numbers << v.AsInteger();
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// What a complete nested set of n nodes holds when called with 2n: each node has a left and a
// right number, so 3 nodes use 1 to 6 without gaps.
QList<int> OneTo(int AN) {
  QList<int> r;
  for (int i = 1; i <= AN; ++i) r << i;
  return r;
}

QList<int> StoredIds(const QString& ATable, const QString& AOwner, int AOwnerId) {
  QList<int> ids;
  for (const Variant& v :
       TViewsDb::Column(QStringLiteral("select %1_ID from %1 where %2 = %3").arg(ATable, AOwner).arg(AOwnerId)))
    ids << v.AsInteger();
  return ids;
}

// A column tree: "depth field long caption" in pre-order, and its numbers.
QStringList Columns(TTblTree* ARoot, bool ANumbers = false) {
  // The row's key is left out, because saving writes rows with new keys and a reloaded tree would
  // never match. The numbers are optional, for comparisons where only fields, captions and nesting
  // matter.
  QStringList rows;
  NestedSetForEach(ARoot, [&](TTblTree* ANode) {
    int depth = 0;
    for (TTblTree* p = ANode->Parent; p; p = p->Parent) ++depth;
    // Field and long caption go in with one arg() call, so a percent sign followed by a digit in
    // the first is not taken for a placeholder of the second.
    QString row = QStringLiteral("%1 %2 %3").arg(depth).arg(ANode->FldByField(QStringLiteral("FLD_ID"))->AsString(), ANode->LongCapt);
    if (ANumbers) row += QStringLiteral(" %1-%2").arg(ANode->Lft()).arg(ANode->Rgt());
    rows << row;
    return true;
  });
  return rows;
}

// A control tree: depth, type, field, caption and geometry in pre-order.
QStringList Controls(TCtrlTree* ARoot) {
  // As with Columns the key is left out: the stored rows get new keys while the nodes in memory
  // keep theirs, so keys would make an equal tree look different. MemoryIds watches them
  // separately.
  QStringList rows;
  NestedSetForEach(ARoot, [&](TCtrlTree* ANode) {
    int depth = 0;
    for (TCtrlTree* p = ANode->Parent; p; p = p->Parent) ++depth;
    // The six strings of the middle arg() fill %3 to %8 at once. Only nine placeholders are used,
    // so the label position and the read-only flag share the last one, joined by slashes.
    rows << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
                .arg(depth)
                .arg(int(ANode->CtrlTreeType()))
                .arg(ANode->FldId().AsString(), ANode->Capt(), ANode->SId(), ANode->CLeft().AsString(),
                     ANode->CTop().AsString(), ANode->CWidth().AsString())
                .arg(ANode->LLeft().AsString() + "/" + ANode->LTop().AsString() + "/" + QString::number(ANode->ROEdt()));
    return true;
  });
  return rows;
}

QStringList MemoryIds(TCtrlTree* ARoot) {
  QStringList ids;
  NestedSetForEach(ARoot, [&](TCtrlTree* ANode) {
    ids << ANode->FldByField(QStringLiteral("CTRLTREE_ID"))->AsString();
    return true;
  });
  return ids;
}

// A writer inside a changing transaction the test opens, as the
// configurator and the card designer do.
template <class F>
QString InTransaction(F&& AWrite) {
  // Gives an empty string on success and the message of the failure otherwise. The commit stands
  // inside the try, so a failing commit is rolled back too, and the exception is thrown on so that
  // ErrorOf can turn it into text.
  return ErrorOf([&] {
    DB->StartTransaction();
    try {
      AWrite();
      DB->CommitTransaction();
    } catch (...) {
      DB->RollbackTransaction();
      throw;
    }
  });
}

int ChildLinkView() { return TViewsDb::IntValue(QStringLiteral("select TBL_ID from TBL where TBL_SID = 'ChildLink'")); }

}  // namespace

// Qt Test calls init and cleanup around each data row, not just each test function. The tests rely
// on it: addGroup creates the table GRPLOG once per row, which would fail on a database that
// already has it.
void TestTreeWriters::init() { FDb = std::make_unique<TViewsDb>(); }

// The trees and cards of a test are its local variables, so they are gone before the database is
// closed here.
void TestTreeWriters::cleanup() { FDb.reset(); }

void TestTreeWriters::addGroup_data() {
  QTest::addColumn<QString>("parent");  // caption of the parent group
  QTest::newRow("under a leaf") << "Силовой кабель";
  // An empty caption stands for the root, which addGroup takes directly instead of searching by
  // caption.
  QTest::newRow("under the root") << "";
  QTest::newRow("under a group with children") << "Электрооборудование";
}

void TestTreeWriters::addGroup() {
  QFETCH(QString, parent);
  // A log of the rows each statement touches.
  FDb->Exec({"create table GRPLOG (GRPLOG_OP char(1), GRPLOG_ID integer)",
             "create trigger PRODGRP_LOGI for PRODGRP after insert as begin "
             "insert into GRPLOG values ('I', new.PRODGRP_ID); end",
             "create trigger PRODGRP_LOGU for PRODGRP after update as begin "
             "insert into GRPLOG values ('U', old.PRODGRP_ID); end"});
  TTree tree;
  tree.Load(Grp());
  TTreeItem* root = tree.RootTreeItem.get();
  TTreeItem* under = parent.isEmpty() ? root : NestedSetFind(root, [&](TTreeItem* A) { return A->Capt() == parent; });
  QVERIFY(under);
  const int n = CountNodes(root);
  // Read before the call, because Add widens the parent. The new last child takes the parent's old
  // right number as its left one: under a root numbered 1-6 it becomes 6-7 and the root 1-8.
  const int oldRgt = under->Rgt();
  const int lastChildren = under->TreeItemList.Count();
  const QList<Variant> oldIds = TViewsDb::Column(QStringLiteral("select PRODGRP_ID from PRODGRP"));

  auto item = std::unique_ptr<TTreeItem>(tree.CreateTreeItem());
  item->SetCapt(QStringLiteral("Новая группа"));
  tree.Add(under, item.get());
  // Add takes the node over only when it succeeds. Until then the unique_ptr owns it, so an
  // exception from Add doesn't leak it.
  TTreeItem* added = item.release();

  QCOMPARE(added->Parent, under);
  QCOMPARE(under->TreeItemList.Count(), lastChildren + 1);
  QCOMPARE(under->TreeItemList[lastChildren], added);
  QCOMPARE(added->Lft(), oldRgt);
  QCOMPARE(added->Rgt(), oldRgt + 1);
  QCOMPARE(root->Lft(), 1);
  // n was counted before the node went in, so n + 1 nodes need 2(n + 1) numbers, the last of them
  // on the root.
  QCOMPARE(root->Rgt(), 2 * n + 2);
  // The node got the key of its row.
  QVERIFY(!oldIds.contains(Variant(added->Id())));
  QCOMPARE(TViewsDb::Value(QStringLiteral("select PRODGRP_CAPT from PRODGRP where PRODGRP_ID = %1").arg(added->Id()))
               .AsString(),
           QStringLiteral("Новая группа"));
  // One insert, one update for every other node.
  QCOMPARE(TViewsDb::IntValue("select count(*) from GRPLOG where GRPLOG_OP = 'I'"), 1);
  QCOMPARE(TViewsDb::IntValue(QStringLiteral("select GRPLOG_ID from GRPLOG where GRPLOG_OP = 'I'")), added->Id());
  // n includes the root. Together with the next check this pins down the updates: n in all,
  // touching n different rows other than the new one, so no row is written twice and the new row
  // isn't corrected after its insert.
  QCOMPARE(TViewsDb::IntValue("select count(*) from GRPLOG where GRPLOG_OP = 'U'"), n);
  QCOMPARE(TViewsDb::IntValue(QStringLiteral("select count(distinct GRPLOG_ID) from GRPLOG where GRPLOG_OP = 'U' and "
                                             "GRPLOG_ID <> %1")
                                  .arg(added->Id())),
           n);
  QCOMPARE(StoredGroups(), InMemory(root));
  // A tree built from the stored rows alone has to nest the same way, which equal lists of numbers
  // and captions don't show by themselves.
  TTree again;
  again.Load(Grp());
  QCOMPARE(Shape(again.RootTreeItem.get()), Shape(root));
}

void TestTreeWriters::failedAddLeavesNoPhantom_data() {
  QTest::addColumn<QString>("cause");
  QTest::addColumn<QString>("error");  // empty: any message
  QTest::newRow("required caption empty")
      << "notnull"
      << "Невозможно добавить запись для объекта \"Группа продуктов\", т.к. для поля \"Название\" не указано значение.";
  QTest::newRow("insert refused") << "insert" << "";
  QTest::newRow("numbers refused after the insert") << "update" << "";
  QTest::newRow("a group held elsewhere") << "held group" << "";
  QTest::newRow("the tree held elsewhere")
      << "held root"
      << "Группы объекта \"Группа продуктов\" сейчас изменяются в другом окне или на другом рабочем месте. "
         "Повторите действие позже.";
}

void TestTreeWriters::failedAddLeavesNoPhantom() {
  QFETCH(QString, cause);
  QFETCH(QString, error);
  // The database refuses while GRPREFUSE holds a row for the statement.
  FDb->Exec({"create table GRPREFUSE (GRPREFUSE_OP char(1))", "create exception GRP_REFUSED 'refused'",
             "create trigger PRODGRP_REFI for PRODGRP before insert as begin "
             "if (exists(select 1 from GRPREFUSE where GRPREFUSE_OP = 'I')) then exception GRP_REFUSED; end",
             "create trigger PRODGRP_REFU for PRODGRP before update as begin "
             "if (exists(select 1 from GRPREFUSE where GRPREFUSE_OP = 'U')) then exception GRP_REFUSED; end"});
  TTree tree;
  tree.Load(Grp());
  TTreeItem* root = tree.RootTreeItem.get();
  TTreeItem* under = root->TreeItemList[0]->TreeItemList[0];  // a leaf
  const QString shape = Shape(root);
  const QStringList before = InMemory(root);
  // Memory and table must agree at the start, since one snapshot serves for both afterwards.
  QCOMPARE(StoredGroups(), before);
  TFld* capt = Grp()->GetFldBySId(QStringLiteral("Capt"));

  auto item = std::unique_ptr<TTreeItem>(tree.CreateTreeItem());
  TTreeItem* node = item.get();
  item->SetCapt(QStringLiteral("Новая группа"));
  if (cause == "notnull") {
    // The flag is set on the field that the object list holds, not on a copy of the node's, so it
    // is put back below before anything is checked.
    capt->SetNotNull(true);
    item->FldByField(capt->Field())->Value = Variant();  // never given
  } else if (cause == "insert" || cause == "update") {
    FDb->Exec({QStringLiteral("insert into GRPREFUSE values ('%1')").arg(cause == "insert" ? "I" : "U")});
  } else {
    // Another desk is in the middle of changing one group.
    FDb->OtherTr().StartTransaction();
    TIBSQL q(FDb->Other(), &FDb->OtherTr());
    q.SetText(QStringLiteral("update PRODGRP set PRODGRP_CAPT = PRODGRP_CAPT where PRODGRP_ID = %1")
                  .arg(cause == "held root" ? root->Id() : root->TreeItemList[2]->Id()));
    q.ExecQuery();
  }

  TAtrItem* named = nullptr;
  QString message;
  try {
    tree.Add(under, item.get());
  } catch (const ECheckFldException& e) {
    message = e.Message();
    named = e.AtrItem;
  } catch (...) {
    message = ExceptionMessage(std::current_exception());
  }
  // If a failed Add left the node attached, both the tree and the unique_ptr would delete it.
  // Letting go here makes such a case end in a failed check below instead of a crash.
  if (node->Parent) item.release();  // the tree has taken it after all
  capt->SetNotNull(false);
  // All clearing up comes before the first check, because a failing QVERIFY or QCOMPARE returns
  // from the function at once. The lock must be gone as well for the second Add to get through.
  if (FDb->OtherTr().InTransaction()) FDb->OtherTr().Rollback();
  FDb->Exec({"delete from GRPREFUSE"});

  QVERIFY(!message.isEmpty());
  if (!error.isEmpty()) QCOMPARE(message, error);
  if (cause == "notnull") {
    QVERIFY(named);  // the record attribute set is still there
    QCOMPARE(named->Fld, capt);
  }
  // No phantom: memory, the node and the table are as before.
  QCOMPARE(node->Parent, nullptr);
  QCOMPARE(under->TreeItemList.Count(), 0);
  QCOMPARE(Shape(root), shape);
  QCOMPARE(InMemory(root), before);
  // Key and left number are empty again, so the node looks like one never added and can be handed
  // to Add a second time.
  QVERIFY(node->FldByField(Grp()->PKFld->Field())->Value.IsNull());
  QVERIFY(node->FldByField(Grp()->GetFldBySId(QStringLiteral("Lft"))->Field())->Value.IsNull());
  QCOMPARE(node->Capt(), cause == "notnull" ? QString() : QStringLiteral("Новая группа"));
  QCOMPARE(StoredGroups(), before);

  // The same node goes in once the cause is gone, numbered as one more.
  const int n = CountNodes(root);
  node->SetCapt(QStringLiteral("Новая группа"));
  tree.Add(under, node);
  item.release();
  QCOMPARE(under->TreeItemList[0], node);
  QCOMPARE(root->Rgt(), 2 * n + 2);
  QCOMPARE(StoredGroups(), InMemory(root));
}

void TestTreeWriters::addRefusedWhenChangedElsewhere_data() {
  QTest::addColumn<QString>("elsewhere");  // "window": another store of this program; "desk": another connection
  QTest::newRow("window deleted a group") << "window";
  QTest::newRow("window added a group") << "window add";
  QTest::newRow("desk added a group") << "desk";
}

void TestTreeWriters::addRefusedWhenChangedElsewhere() {
  QFETCH(QString, elsewhere);
  // No product refers to a group any more, so deleting one in the "window" case concerns the tree
  // alone.
  FDb->Exec({"update PROD set PRODGRP_ID = null"});
  TTree mine;
  mine.Load(Grp());
  int reloads = 0;
  mine.OnReload = [&] { ++reloads; };
  if (elsewhere == "window") {
    TTree other;
    other.Load(Grp());
    other.Delete(other.RootTreeItem->TreeItemList[1]);
  } else if (elsewhere == "window add") {
    TTree other;
    other.Load(Grp());
    TTreeItem* item = other.CreateTreeItem();
    item->SetCapt(QStringLiteral("Из другого окна"));
    other.Add(other.RootTreeItem.get(), item);
  } else {
    // The order matters: the root is widened first and the new row takes its numbers from the
    // widened maximum. With a root of 1-10 it becomes 1-12, and the new group gets 12 - 2 = 10 and
    // 12 - 1 = 11, the last place under the root.
    FDb->Exec({"update PRODGRP set PRODGRP_RGT = PRODGRP_RGT + 2 where PRODGRP_LFT = 1",
               "insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) "
               "select 100, 'Новая', max(PRODGRP_RGT) - 2, max(PRODGRP_RGT) - 1 from PRODGRP"});
  }
  // Taken after the other's change: this is the state the refused Add must leave in the table and
  // also the one the reload must bring into memory.
  const QStringList stored = StoredGroups();
  auto item = std::unique_ptr<TTreeItem>(mine.CreateTreeItem());
  TTreeItem* node = item.get();
  node->SetCapt(QStringLiteral("Моя группа"));
  const QString error = ErrorOf([&] { mine.Add(mine.RootTreeItem->TreeItemList[0], node); });
  if (node->Parent) item.release();  // the tree has taken it after all
  QCOMPARE(error, QStringLiteral("Группы объекта \"Группа продуктов\" изменены в другом окне или на другом "
                                 "рабочем месте. Дерево групп перечитано, повторите действие."));
  QCOMPARE(reloads, 1);
  QCOMPARE(node->Parent, nullptr);
  QCOMPARE(StoredGroups(), stored);  // nothing written over the other's change
  QCOMPARE(InMemory(mine.RootTreeItem.get()), stored);
  // Once reloaded, the same action goes through.
  const int n = CountNodes(mine.RootTreeItem.get());
  // The parent is fetched again through RootTreeItem, because the tree has been read anew since
  // the first attempt and a pointer kept from before it would not do.
  mine.Add(mine.RootTreeItem->TreeItemList[0], node);
  item.release();
  QCOMPARE(mine.RootTreeItem->Rgt(), 2 * n + 2);
  QCOMPARE(StoredGroups(), InMemory(mine.RootTreeItem.get()));
}

void TestTreeWriters::addRefusesForeignNodes() {
  TTree tree, other;
  tree.Load(Grp());
  other.Load(Grp());
  const QStringList before = StoredGroups();
  auto item = std::unique_ptr<TTreeItem>(tree.CreateTreeItem());
  item->SetCapt(QStringLiteral("Новая"));
  // A parent of another tree, no parent, a node already in the tree.
  QVERIFY(!ErrorOf([&] { tree.Add(other.RootTreeItem.get(), item.get()); }).isEmpty());
  QVERIFY(!ErrorOf([&] { tree.Add(nullptr, item.get()); }).isEmpty());
  TTreeItem* inTree = tree.RootTreeItem->TreeItemList[0]->TreeItemList[0];
  QVERIFY(!ErrorOf([&] { tree.Add(tree.RootTreeItem.get(), inTree); }).isEmpty());
  QCOMPARE(inTree->Parent, tree.RootTreeItem->TreeItemList[0]);
  QCOMPARE(InMemory(tree.RootTreeItem.get()), before);
  QCOMPARE(StoredGroups(), before);
}

void TestTreeWriters::saveColumnTree() {
  const int tblId = ChildLinkView();
  const int otherRows = TViewsDb::IntValue(QStringLiteral("select count(*) from TBLTREE where TBL_ID <> %1").arg(tblId));
  TTbl tbl;
  QVERIFY(tbl.LoadById(tblId, true));
  TTblTree* root = tbl.TblTree.get();
  const QList<int> oldIds = StoredIds("TBLTREE", "TBL_ID", tblId);
  // The configurator's edits: the first column dropped, a column of the
  // view's object added at the end, a column added under a link column.
  root->TblTreeList.Delete(0);
  auto* added = new TTblTree;
  added->SetFld(tbl.GetObj()->GetFldByField(QStringLiteral("DEP_SID")));
  // Parent and the child list are two separate links and both are set by hand; Columns counts the
  // depth through Parent, so a node with only one of them would not compare properly.
  added->Parent = root;
  root->TblTreeList.Add(added);
  // The root has children too, so the test of Parent is what leaves it out.
  TTblTree* link = NestedSetFind(root, [](TTblTree* A) { return A->TblTreeList.Count() > 0 && A->Parent; });
  QVERIFY(link);
  auto* under = new TTblTree;
  // A column below a link belongs to the object the link's foreign key leads to, hence a field of
  // FKObj and not of the view's own object.
  under->SetFld(link->Fld()->FKObj()->PKFld);
  under->Parent = link;
  link->TblTreeList.Add(under);
  // Counted after the edits and before the save: one column less, two more.
  int n = 0;
  NestedSetForEach(root, [&](TTblTree*) { return ++n; });

  QCOMPARE(InTransaction([&] { tbl.SaveTree(); }), QString());

  // n rows with new keys, numbered 1 ... 2n; other views untouched.
  const QList<int> ids = StoredIds("TBLTREE", "TBL_ID", tblId);
  QCOMPARE(ids.size(), n);
  // No old key may survive, which shows that the rows were replaced as a whole and not updated in
  // place.
  for (int id : ids) QVERIFY(!oldIds.contains(id));
  QCOMPARE(StoredNumbers("TBLTREE", "TBL_ID", tblId), OneTo(2 * n));
  QCOMPARE(TViewsDb::IntValue(QStringLiteral("select count(*) from TBLTREE where TBL_ID <> %1").arg(tblId)), otherRows);
  // Memory renumbered with long captions of the new columns.
  QCOMPARE(root->Rgt(), 2 * n);
  QCOMPARE(added->LongCapt, added->Fld()->Capt());
  // The long caption runs from the column below the root down to the node, joined by ">", so a
  // field B under a link A reads "A>B". The root adds nothing, as the check before this one shows.
  QCOMPARE(under->LongCapt, link->Fld()->Capt() + ">" + under->Fld()->Capt());
  // The view loads back the same.
  TTbl again;
  QVERIFY(again.LoadById(tblId, true));
  QCOMPARE(Columns(again.TblTree.get(), true), Columns(root, true));
}

void TestTreeWriters::failedColumnTreeRollsBack() {
  const int tblId = ChildLinkView();
  TTbl tbl;
  QVERIFY(tbl.LoadById(tblId, true));
  TTblTree* root = tbl.TblTree.get();
  const QList<int> ids = StoredIds("TBLTREE", "TBL_ID", tblId);
  const QList<int> numbers = StoredNumbers("TBLTREE", "TBL_ID", tblId);
  // The last column has no field: its row fails after the others went in.
  auto* broken = new TTblTree;
  broken->Parent = root;
  root->TblTreeList.Add(broken);
  // Taken with the broken column already in, so the later comparison shows that a failed save
  // doesn't drop it from memory.
  const QStringList shape = Columns(root);
  QCOMPARE(InTransaction([&] { tbl.SaveTree(); }),
           QStringLiteral("Невозможно добавить запись для объекта \"Столбец таблицы\", т.к. для поля \"Поле\" не "
                          "указано значение."));
  QCOMPARE(StoredIds("TBLTREE", "TBL_ID", tblId), ids);
  QCOMPARE(StoredNumbers("TBLTREE", "TBL_ID", tblId), numbers);
  QCOMPARE(Columns(root), shape);
  // Mended, it goes through.
  broken->SetFld(tbl.GetObj()->GetFldByField(QStringLiteral("DEP_SID")));
  QCOMPARE(InTransaction([&] { tbl.SaveTree(); }), QString());
  // ids still holds the rows from before the edit, so the mended column makes one row more and two
  // numbers more.
  QCOMPARE(StoredNumbers("TBLTREE", "TBL_ID", tblId), OneTo(2 * (ids.size() + 1)));

  // A view whose tree is not in memory is refused, not emptied.
  TTbl empty;
  QVERIFY(empty.LoadById(tblId, true));
  empty.TblTree.reset();
  QVERIFY(!InTransaction([&] { empty.SaveTree(); }).isEmpty());
  // The count includes the column added by the save just before.
  QCOMPARE(StoredIds("TBLTREE", "TBL_ID", tblId).size(), ids.size() + 1);
}

void TestTreeWriters::saveCardAndControlTree() {
  TObj* deal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
  TCard card;
  QVERIFY(card.LoadCurrent(deal, TViewsDb::UserId("telmar")));
  const int cardId = card.Id();
  TCtrlTree* root = card.RootCtrlTree.get();
  // A tab (or the root) with several controls.
  TCtrlTree* holder = NestedSetFind(root, [](TCtrlTree* A) { return A->CtrlTreeList.Count() > 1; });
  QVERIFY(holder && holder != root);
  const QList<int> oldIds = StoredIds("CTRLTREE", "CARD_ID", cardId);
  const int otherRows = TViewsDb::IntValue(QStringLiteral("select count(*) from CTRLTREE where CARD_ID <> %1").arg(cardId));
  // The designer's edits: new sizes, a control dropped, a label added.
  card.SetWidth(640);
  card.SetHeightAtr(300);
  card.SetHeightDet(120);
  card.DeleteCtrlTree(holder->CtrlTreeList[0]);
  auto* label = new TCtrlTree;
  label->SetCtrlTreeType(ctLabel);
  label->SetCapt(QStringLiteral("Примечание"));
  label->SetCLeft(8);
  label->SetCTop(200);
  label->SetROEdt(true);
  label->Parent = holder;
  holder->CtrlTreeList.Add(label);
  int n = 0;
  NestedSetForEach(root, [&](TCtrlTree*) { return ++n; });
  // Taken after the edits, so it covers the new label too. Unlike a group added to a TTree, a
  // control doesn't take on the key of its new row.
  const QStringList memoryIds = MemoryIds(root);

  // SaveCard writes the sizes and SaveTree the controls; both run in one transaction, so that
  // neither can be stored without the other.
  QCOMPARE(InTransaction([&] {
             card.SaveCard();
             card.SaveTree();
           }),
           QString());

  const QString row = QStringLiteral("select %1 from CARD where CARD_ID = %2");
  QCOMPARE(TViewsDb::IntValue(row.arg("CARD_WIDTH").arg(cardId)), 640);
  QCOMPARE(TViewsDb::IntValue(row.arg("CARD_HEIGHTATR").arg(cardId)), 300);
  QCOMPARE(TViewsDb::IntValue(row.arg("CARD_HEIGHTDET").arg(cardId)), 120);
  const QList<int> ids = StoredIds("CTRLTREE", "CARD_ID", cardId);
  QCOMPARE(ids.size(), n);
  for (int id : ids) QVERIFY(!oldIds.contains(id));
  QCOMPARE(StoredNumbers("CTRLTREE", "CARD_ID", cardId), OneTo(2 * n));
  QCOMPARE(TViewsDb::IntValue(QStringLiteral("select count(*) from CTRLTREE where CARD_ID <> %1").arg(cardId)), otherRows);
  QCOMPARE(MemoryIds(root), memoryIds);  // nodes keep their keys
  QCOMPARE(root->Rgt(), 2 * n);
  TCard again;
  QVERIFY(again.LoadById(cardId));
  QCOMPARE(again.Width(), 640);
  QCOMPARE(Controls(again.RootCtrlTree.get()), Controls(root));
}

void TestTreeWriters::failedCardSaveRollsBack_data() {
  QTest::addColumn<QString>("cause");
  QTest::newRow("a control without a type") << "type";
  QTest::newRow("the card deleted elsewhere") << "deleted";
}

void TestTreeWriters::failedCardSaveRollsBack() {
  QFETCH(QString, cause);
  TCard card;
  QVERIFY(card.LoadCurrent(DB->ObjList->GetObjByTable(QStringLiteral("DEAL")), TViewsDb::UserId("telmar")));
  const int cardId = card.Id();
  TCtrlTree* root = card.RootCtrlTree.get();
  const int width = card.Width();
  const QList<int> ids = StoredIds("CTRLTREE", "CARD_ID", cardId);
  const QList<int> numbers = StoredNumbers("CTRLTREE", "CARD_ID", cardId);
  // Makes SaveCard write something before SaveTree fails, so the check of CARD_WIDTH can tell a
  // rollback from a write that never took place.
  card.SetWidth(width + 100);
  QString expected;
  if (cause == "type") {
    auto* typeless = new TCtrlTree;
    typeless->Parent = root;
    root->CtrlTreeList.Add(typeless);
    expected = QStringLiteral("Невозможно добавить запись для объекта \"Контрол карточки\", т.к. для поля \"Тип "
                              "контрола\" не указано значение.");
  } else {
    // The rows that refer to the card go before the card itself. The TCard in memory knows nothing
    // of it and is saved as if the row were still there.
    FDb->Exec({QStringLiteral("delete from USRCARD where CARD_ID = %1").arg(cardId),
               QStringLiteral("delete from CARD where CARD_ID = %1").arg(cardId)});
  }
  // Includes the control without a type in that case: a failed save must leave the designer's
  // edits in memory, whatever the cause.
  const QStringList shape = Controls(root);
  const QString error = InTransaction([&] {
    card.SaveCard();
    card.SaveTree();
  });
  QVERIFY(!error.isEmpty());
  if (!expected.isEmpty()) QCOMPARE(error, expected);
  QCOMPARE(Controls(root), shape);
  if (cause == "type") {
    // The card's sizes went back with the tree.
    QCOMPARE(TViewsDb::IntValue(QStringLiteral("select CARD_WIDTH from CARD where CARD_ID = %1").arg(cardId)), width);
    QCOMPARE(StoredIds("CTRLTREE", "CARD_ID", cardId), ids);
    QCOMPARE(StoredNumbers("CTRLTREE", "CARD_ID", cardId), numbers);
  } else {
    QVERIFY(error.contains(QStringLiteral("больше не существует")));
    // The save must not bring the deleted card back by inserting it again.
    QCOMPARE(TViewsDb::IntValue(QStringLiteral("select count(*) from CARD where CARD_ID = %1").arg(cardId)), 0);
  }
}

// No test opens a window, so a main with a QCoreApplication is enough. The moc file is included
// after it because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_GUILESS_MAIN(TestTreeWriters)
#include "tst_treewriters.moc"
