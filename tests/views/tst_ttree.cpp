/*
 * Checks how TTree reads a nested-set table into linked nodes and writes deletions and renames
 * back, using the product groups as the sample. Each test starts from a new database, changes it
 * through TViewsDb or another TTree where needed, acts through the tree, then compares memory with
 * the table. Shape() shows the nesting, while InMemory() and Stored() list the same caption and
 * numbers from the two sides, so equal lists mean that they agree. The refusal tests also check
 * what is left after an error: the table must be unchanged, and the tree kept, reloaded or
 * emptied.
 */
#include <QTest>

#include "errors.h"
#include "nestedset.h"
#include "ttree.h"
#include "viewsdb.h"

// The store of a group tree against the product groups of the demo database.
class TestTTree : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void load_data();
  void load();
  void deleteSubtree();
  void failedDeleteKeepsTree();
  void blankCaptionStoredAsNull_data();
  void blankCaptionStoredAsNull();
  void changedElsewhereIsRefused_data();
  void changedElsewhereIsRefused();
  void heldElsewhereIsRefused();
  void failedReloadEmptiesTree();
  void lockFailureIsNotALock();

 private:
  std::unique_ptr<TViewsDb> FDb;
  TObj* Grp() const { return DB->ObjList->GetObjByTable(QStringLiteral("PRODGRP")); }
  // Groups of the table as "capt lft rgt", ordered by left number.
  static QStringList Stored();
  static void ReplaceGroups(TViewsDb& ADb, const QStringList& ARows);
};

// "R(A(A1),B)": captions in pre-order, children in brackets.
static QString Shape(const TTreeItem* AItem) {
  // An empty table leaves a null root, which gives an empty shape.
  if (!AItem) return QString();
  QString s = AItem->Capt();
  QStringList children;
  for (TTreeItem* c : AItem->TreeItemList) {
    // The link back to the parent is checked on the way down. A wrong one puts this text into the
    // shape, so the caller's comparison fails and names the node.
    if (c->Parent != AItem) return QStringLiteral("bad parent of ") + c->Capt();
    children << Shape(c);
  }
  if (!children.isEmpty()) s += "(" + children.join(",") + ")";
  return s;
}

// The tree in memory as Stored() lists the table.
static QStringList InMemory(TTreeItem* ARoot) {
  QStringList rows;
  // The lists can be compared line by line because the walk visits a parent before its children
  // and siblings in order, which is also the order of the left numbers. A null root has to give an
  // empty list.
  NestedSetForEach(ARoot, [&](TTreeItem* AItem) {
    rows << QStringLiteral("%1 %2 %3").arg(AItem->Capt()).arg(AItem->Lft()).arg(AItem->Rgt());
    return true;
  });
  return rows;
}

QStringList TestTTree::Stored() {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT from PRODGRP order by PRODGRP_LFT"));
  QStringList rows;
  for (q->ExecQuery(); !q->Eof(); q->Next())
    rows << QStringLiteral("%1 %2 %3").arg(q->Field(0).AsString()).arg(q->Field(1).AsInteger()).arg(q->Field(2).AsInteger());
  q->Close();
  return rows;
}

// ARows: "capt lft rgt", ids given in order from 1.
void TestTTree::ReplaceGroups(TViewsDb& ADb, const QStringList& ARows) {
  // The products let go of their groups first, so that no product refers to a group being deleted.
  QStringList s{QStringLiteral("update PROD set PRODGRP_ID = null"), QStringLiteral("delete from PRODGRP")};
  int id = 0;
  for (const QString& row : ARows) {
    // A row is cut at the blanks and its caption goes into a quoted literal, so captions here must
    // hold neither blanks nor quotes. As the second row, "A 2 3" becomes the values (2, 'A', 2,
    // 3).
    const QStringList p = row.split(' ');
    s << QStringLiteral("insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) values (%1, '%2', %3, %4)")
             .arg(++id)
             .arg(p[0], p[1], p[2]);
  }
  ADb.Exec(s);
}

void TestTTree::init() { FDb = std::make_unique<TViewsDb>(); }

void TestTTree::cleanup() { FDb.reset(); }

void TestTTree::load_data() {
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("shape");  // "!": the structure message
  QTest::newRow("empty table") << QStringList() << "";
  QTest::newRow("one row") << QStringList{"R 1 2"} << "R";
  // Three nodes use the numbers 1 to 6, two for each node, so the root's right is twice the number
  // of nodes.
  QTest::newRow("two children in order") << QStringList{"R 1 6", "A 2 3", "B 4 5"} << "R(A,B)";
  QTest::newRow("two levels") << QStringList{"R 1 8", "A 2 5", "A1 3 4", "B 6 7"} << "R(A(A1),B)";
  // R closes at 2, so S at 3 lies outside it and would be a second root.
  QTest::newRow("a second top row") << QStringList{"R 1 2", "S 3 4"} << "!";
  // The first child has to start right after its parent's left, at 2; here it starts at 3.
  QTest::newRow("a gap") << QStringList{"R 1 6", "A 3 4"} << "!";
  // A closes at 3, so the next number has to be 4, either as a sibling's left or as the parent's
  // right; B starts at 5.
  QTest::newRow("a gap after a child") << QStringList{"R 1 8", "A 2 3", "B 5 6"} << "!";
}

void TestTTree::load() {
  QFETCH(QStringList, rows);
  QFETCH(QString, shape);
  ReplaceGroups(*FDb, rows);
  TTree tree;
  const QString error = ErrorOf([&] { tree.Load(Grp()); });
  if (shape == "!") {
    QCOMPARE(error, QStringLiteral("Обнаружено нарушение структуры дерева для объекта \"Группа продуктов\"."));
    QVERIFY(!tree.RootTreeItem);  // nothing half-built is left
  } else {
    QCOMPARE(error, QString());
    QCOMPARE(Shape(tree.RootTreeItem.get()), shape);
    // Unlike the shape, this also compares the numbers kept in the nodes with those of the table.
    QCOMPARE(InMemory(tree.RootTreeItem.get()), rows);
  }
}

void TestTTree::deleteSubtree() {
  // A log of the rows each statement touches.
  FDb->Exec({"create table GRPLOG (GRPLOG_OP char(1), GRPLOG_ID integer)",
             "create trigger PRODGRP_LOGU for PRODGRP after update as begin "
             "insert into GRPLOG values ('U', old.PRODGRP_ID); end",
             "create trigger PRODGRP_LOGD for PRODGRP after delete as begin "
             "insert into GRPLOG values ('D', old.PRODGRP_ID); end"});
  TTree tree;
  tree.Load(Grp());
  TTreeItem* root = tree.RootTreeItem.get();
  // The first top group with children.
  TTreeItem* victim = nullptr;
  // A node with children is needed, so that deleting a whole subtree is tested and not just a
  // leaf.
  for (TTreeItem* c : root->TreeItemList)
    if (!victim && c->TreeItemList.Count() > 0) victim = c;
  QVERIFY(victim);
  int n = 0, k = 0;
  // n counts the whole tree and k below the subtree with its top node. The incremented counter is
  // never zero, so it serves as the true that InMemory() returns.
  NestedSetForEach(root, [&](TTreeItem*) { return ++n; });
  NestedSetForEach(victim, [&](TTreeItem*) { return ++k; });
  // Copied now, because the node must not be read once Delete() has removed it.
  const int victimLft = victim->Lft(), victimRgt = victim->Rgt(), rootId = root->Id();
  // A subtree is the groups whose left lies between the left and right of its top node. The
  // condition is evaluated when a statement runs, so it finds the right groups only while the
  // table still has the old numbers.
  const QString inVictim = QStringLiteral("(select PRODGRP_ID from PRODGRP where PRODGRP_LFT between %1 and %2)")
                               .arg(victimLft).arg(victimRgt);
  const int moved = TViewsDb::IntValue("select count(*) from PROD where PRODGRP_ID in " + inVictim);
  const int inRoot = TViewsDb::IntValue(QStringLiteral("select count(*) from PROD where PRODGRP_ID = %1").arg(rootId));
  QVERIFY(moved > 0);

  int calls = 0;
  // Runs before the groups are deleted, which is what lets the products be moved to the root while
  // their groups can still be selected by number.
  tree.OnBeforeDelete = [&](TTreeItem* AItem) {
    ++calls;
    QCOMPARE(AItem, victim);
    auto q = DB->CreateIBSQLC();
    q->Add(QStringLiteral("update PROD set PRODGRP_ID = %1").arg(rootId));
    q->Add("where PRODGRP_ID in " + inVictim);
    q->ExecQuery();
  };
  tree.Delete(victim);

  QCOMPARE(calls, 1);
  QCOMPARE(TViewsDb::IntValue("select count(*) from GRPLOG where GRPLOG_OP = 'D'"), k);
  QCOMPARE(TViewsDb::IntValue("select count(*) from GRPLOG where GRPLOG_OP = 'U'"), n - k);
  // Together with the line above, this shows that each remaining group is written exactly once.
  // With 10 groups and 3 deleted, the log holds 3 rows of 'D' and 7 of 'U' with 7 different ids.
  QCOMPARE(TViewsDb::IntValue("select count(distinct GRPLOG_ID) from GRPLOG where GRPLOG_OP = 'U'"), n - k);
  QCOMPARE(root->Lft(), 1);
  // The numbers close up after the deletion: 7 groups left give the root a right of 14.
  QCOMPARE(root->Rgt(), 2 * (n - k));
  QCOMPARE(Stored(), InMemory(root));
  QCOMPARE(TViewsDb::IntValue(QStringLiteral("select count(*) from PROD where PRODGRP_ID = %1").arg(rootId)),
           inRoot + moved);
  // A separate load also checks the structure, so gaps left in the stored numbers would be refused
  // here.
  TTree again;
  again.Load(Grp());
  QCOMPARE(Shape(again.RootTreeItem.get()), Shape(root));
}

void TestTTree::failedDeleteKeepsTree() {
  // Writing the new numbers fails half way: the deletion is rolled back and
  // the tree in memory is as it was, the node still in its place.
  FDb->Exec({"create exception GRP_REFUSED 'refused'",
             "create trigger PRODGRP_REFUSE for PRODGRP before update as begin "
             "if (new.PRODGRP_CAPT = 'Услуги') then exception GRP_REFUSED; end"});
  TTree tree;
  tree.Load(Grp());
  TTreeItem* root = tree.RootTreeItem.get();
  // The group the trigger refuses must not be in this subtree, as only the groups that stay are
  // renumbered.
  TTreeItem* victim = root->TreeItemList[0];
  QVERIFY(victim->TreeItemList.Count() > 0);
  const QString shape = Shape(root);
  const QStringList numbers = InMemory(root);
  const QStringList stored = Stored();
  const int prodCount = TViewsDb::IntValue("select count(*) from PROD where PRODGRP_ID is not null");
  // Detaches every product, so the count at the end shows whether the callback's own change was
  // rolled back together with the deletion.
  tree.OnBeforeDelete = [&](TTreeItem*) {
    auto q = DB->CreateIBSQLC();
    q->SetText(QStringLiteral("update PROD set PRODGRP_ID = null"));
    q->ExecQuery();
  };
  QVERIFY(!ErrorOf([&] { tree.Delete(victim); }).isEmpty());
  // The same node object has to be back at its old position, not a reloaded copy, so pointers held
  // by a caller stay good.
  QCOMPARE(root->TreeItemList.IndexOf(victim), 0);
  QCOMPARE(victim->Parent, root);
  QCOMPARE(Shape(root), shape);
  QCOMPARE(InMemory(root), numbers);
  QCOMPARE(Stored(), stored);
  QCOMPARE(TViewsDb::IntValue("select count(*) from PROD where PRODGRP_ID is not null"), prodCount);
}

void TestTTree::blankCaptionStoredAsNull_data() {
  QTest::addColumn<QString>("capt");
  QTest::addColumn<QVariant>("stored");  // invalid: null
  QTest::newRow("empty") << "" << QVariant();
  // A caption of blanks alone counts as empty, while the last row shows that blanks around a text
  // are not trimmed.
  QTest::newRow("blanks") << "   " << QVariant();
  QTest::newRow("text") << "Кабель" << QVariant(QStringLiteral("Кабель"));
  QTest::newRow("text with blanks kept") << " Кабель " << QVariant(QStringLiteral(" Кабель "));
}

void TestTTree::blankCaptionStoredAsNull() {
  QFETCH(QString, capt);
  QFETCH(QVariant, stored);
  TTree tree;
  tree.Load(Grp());
  TTreeItem* item = tree.RootTreeItem->TreeItemList[1];
  item->SetCapt(capt);
  tree.Update(item);
  const Variant v = TViewsDb::Value(QStringLiteral("select PRODGRP_CAPT from PRODGRP where PRODGRP_ID = %1").arg(item->Id()));
  // The null is tested with IsNull(), because comparing texts might not tell a null from an empty
  // string.
  if (stored.isValid())
    QCOMPARE(v.AsString(), stored.toString());
  else
    QVERIFY(v.IsNull());
}

void TestTTree::changedElsewhereIsRefused_data() {
  QTest::addColumn<QString>("elsewhere");  // "window": another store of this program; "desk": another connection
  QTest::addColumn<bool>("deleting");
  QTest::newRow("window deleted, delete") << "window" << true;
  QTest::newRow("window deleted, rename") << "window" << false;
  QTest::newRow("desk added, delete") << "desk" << true;
  QTest::newRow("desk added, rename") << "desk" << false;
}

void TestTTree::changedElsewhereIsRefused() {
  QFETCH(QString, elsewhere);
  QFETCH(bool, deleting);
  // Neither tree in this test has an OnBeforeDelete to move the products, so they are detached
  // before any group is deleted.
  FDb->Exec({"update PROD set PRODGRP_ID = null"});
  TTree mine;
  mine.Load(Grp());
  int reloads = 0;
  mine.OnReload = [&] { ++reloads; };
  if (elsewhere == "window") {
    TTree other;
    other.Load(Grp());
    // Removes the second top group, whereas the action below is on the first. The refusal
    // therefore comes from a change anywhere in the tree, not just in the group acted on.
    other.Delete(other.RootTreeItem->TreeItemList[1]);
  } else {
    // The new group becomes the last top group: the root's right grows by 2.
    FDb->Exec({"update PRODGRP set PRODGRP_RGT = PRODGRP_RGT + 2 where PRODGRP_LFT = 1",
               "insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) "
               "select 100, 'Новая', max(PRODGRP_RGT) - 2, max(PRODGRP_RGT) - 1 from PRODGRP"});
  }
  // Taken after the outside change, as this is the state that has to survive. In the desk case, a
  // root ending at 20 now ends at 22 and the new group has 20 and 21.
  const QStringList stored = Stored();
  TTreeItem* item = mine.RootTreeItem->TreeItemList[0];
  QString error;
  try {
    if (deleting) {
      mine.Delete(item);
    } else {
      item->SetCapt(QStringLiteral("Переименована"));
      mine.Update(item);
    }
  } catch (...) {
    error = ExceptionText(std::current_exception());  // the whole text of the dialog: one line
  }
  QCOMPARE(error, QStringLiteral("Группы объекта \"Группа продуктов\" изменены в другом окне или на другом "
                                 "рабочем месте. Дерево групп перечитано, повторите действие."));
  QCOMPARE(reloads, 1);
  QCOMPARE(Stored(), stored);  // nothing lost, nothing renamed
  QCOMPARE(InMemory(mine.RootTreeItem.get()), stored);
  // Once reloaded, the same action goes through.
  TTreeItem* again = mine.RootTreeItem->TreeItemList[0];
  if (deleting)
    mine.Delete(again);
  else
    mine.Update(again);
  QCOMPARE(Stored(), InMemory(mine.RootTreeItem.get()));
}

void TestTTree::heldElsewhereIsRefused() {
  TTree tree;
  tree.Load(Grp());
  const QStringList before = Stored();
  // Another desk is in the middle of changing the tree.
  FDb->OtherTr().StartTransaction();
  {
    TIBSQL q(FDb->Other(), &FDb->OtherTr());
    // Sets the caption to itself: no data changes, but the uncommitted update keeps the root's row
    // locked until the rollback. The inner block ends the query while its transaction stays open.
    q.SetText(QStringLiteral("update PRODGRP set PRODGRP_CAPT = PRODGRP_CAPT where PRODGRP_LFT = 1"));
    q.ExecQuery();
  }
  TTreeItem* item = tree.RootTreeItem->TreeItemList[0];
  item->SetCapt(QStringLiteral("Переименована"));
  QCOMPARE(ErrorOf([&] { tree.Update(item); }),
           QStringLiteral("Группы объекта \"Группа продуктов\" сейчас изменяются в другом окне или на другом "
                          "рабочем месте. Повторите действие позже."));
  // Only the presence of an error is checked for the deletion; the wording is compared for the
  // rename above.
  QCOMPARE(ErrorOf([&] { tree.Delete(tree.RootTreeItem->TreeItemList[2]); }).isEmpty(), false);
  QCOMPARE(tree.RootTreeItem->TreeItemList.Count(), 4);  // nothing taken out of memory
  FDb->OtherTr().Rollback();
  QCOMPARE(Stored(), before);
  // This refusal does not reload the tree, so the item is still valid and keeps the new caption,
  // which is now written.
  tree.Update(item);  // free again
  QCOMPARE(TViewsDb::Value(QStringLiteral("select PRODGRP_CAPT from PRODGRP where PRODGRP_ID = %1").arg(item->Id())).AsString(),
           QStringLiteral("Переименована"));
}

void TestTTree::failedReloadEmptiesTree() {
  TTree tree;
  tree.Load(Grp());
  int reloads = 0;
  tree.OnReload = [&] {
    ++reloads;
    // The callback is called even though the reload failed, and by then the old nodes must be
    // gone, so that a listener cannot pick up a pointer to a freed one.
    QVERIFY(!tree.RootTreeItem);  // nothing left of what was freed
  };
  // Another desk leaves a group outside the root: the tree cannot be read.
  FDb->Exec({"insert into PRODGRP (PRODGRP_ID, PRODGRP_CAPT, PRODGRP_LFT, PRODGRP_RGT) values (100, 'Вне', 1000, 1001)"});
  TTreeItem* item = tree.RootTreeItem->TreeItemList[0];
  item->SetCapt(QStringLiteral("Переименована"));
  QString error;
  try {
    tree.Update(item);
  } catch (...) {
    error = ExceptionText(std::current_exception());
  }
  QCOMPARE(reloads, 1);
  QVERIFY(!tree.RootTreeItem);
  // The refusal comes first, and the reason why the reload failed follows on a line of its own.
  QCOMPARE(error, QStringLiteral("Группы объекта \"Группа продуктов\" изменены в другом окне или на другом рабочем "
                                 "месте, а перечитать дерево групп не удалось. Закройте окно и откройте его снова.\n"
                                 "Обнаружено нарушение структуры дерева для объекта \"Группа продуктов\"."));
}

void TestTTree::lockFailureIsNotALock() {
  TTree tree;
  tree.Load(Grp());
  // The lock statement fails for a reason other than another writer (a
  // key column the table does not have).
  tree.FldPK = DB->ObjList->GetObjByTable(QStringLiteral("PROD"))->GetFldByField(QStringLiteral("PROD_ART"));
  QString error;
  try {
    tree.Update(tree.RootTreeItem->TreeItemList[0]);
  } catch (...) {
    error = ExceptionText(std::current_exception());
  }
  QVERIFY2(!error.contains(QStringLiteral("сейчас изменяются")), qPrintable(error));
  // The column the tree names is not in the table: told as a structure
  // that changed since the log-in, with the engine's text below.
  QVERIFY2(error.startsWith(QStringLiteral("Структура объекта в базе данных изменена")), qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("\nСообщение Firebird: ")), qPrintable(error));
  QVERIFY2(error.contains(QStringLiteral("PROD_ART")), qPrintable(error));
  // The failed update must not leave its transaction open, or it would carry over into the next
  // action.
  QVERIFY(!DB->IBTRC()->InTransaction());
}

QTEST_GUILESS_MAIN(TestTTree)
#include "tst_ttree.moc"
