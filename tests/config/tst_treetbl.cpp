/*
 * Drives two check-box widgets against a fixture database: the field tree that picks the columns
 * of a view, and the list that picks the links of a detail book. A test calls Start first, builds
 * the widget on the host, gives it its object and then the id of a view or book. Ticks are changed
 * by key presses and stored through the save button or SaveClick. What was stored is then read
 * back by StoredColumns, GridColumns and DetDep, which bypass the widget under test, so a tick
 * that only looks right on screen does not pass.
 */
#include <QListWidget>
#include <QMdiArea>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include "confeditors.h"
#include "mdiconfig.h"
#include "tbltreemodel.h"
#include "tfld.h"
#include "tobj.h"
#include "ttbl.h"
#include "wincard.h"
#include "wincardconf.h"
#include "windet.h"
#include "windetchecklist.h"
#include "wintbl.h"
#include "wintblmodel.h"
#include "wintblobj.h"
#include "wintoolbar.h"
#include "wintreetbl.h"

using namespace ConfTest;

namespace {

// Reads the metadata of the global DB, so a fixture must be running. The table has to exist there,
// because the object found is dereferenced at once.
TFld* FldOf(const QString& ATable, const QString& AField) {
  return DB->ObjList->GetObjByTable(ATable)->GetFldByField(AField);
}

// The stored columns of the view, as paths of field names in tree order.
QStringList StoredColumns(int ATblId) {
  // A fresh TTbl is loaded from the database, so the result shows what was saved and not what an
  // open widget holds in memory.
  TTbl tbl;
  tbl.LoadById(ATblId, true);
  QStringList out;
  // The lambda calls itself, which needs the named std::function. A node is written before its
  // children, so CURR_ID comes out ahead of CURR_ID.CURR_CAPT.
  std::function<void(const TTblTree*, const QString&)> walk = [&](const TTblTree* ANode, const QString& APath) {
    for (const TTblTree* c : ANode->TblTreeList) {
      const QString path = APath.isEmpty() ? c->Fld()->Field() : APath + QLatin1Char('.') + c->Fld()->Field();
      out << path;
      walk(c, path);
    }
  };
  // The walk starts below the root node, which is no column itself and adds nothing to the paths.
  walk(tbl.TblTree.get(), QString());
  return out;
}

// The column captions of a grid opened on the view, as a data window
// opens it.
QStringList GridColumns(int ATblId) {
  // Declared before the grid that is built on it, so it is destroyed after the grid.
  QWidget host;
  TWinTbl grid(&host, &host);
  grid.InitById(ATblId);
  QStringList out;
  for (int c = 0; c < grid.Model()->columnCount(); ++c)
    out << grid.Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  return out;
}

// The DEP_ID values stored for the book, as text. An empty list means the book has no links.
QStringList DetDep(int ABookId) {
  auto q = DB->CreateIBSQLS();
  q->SetText(QStringLiteral("select L.DEP_ID from DETDEP L where L.DETBOOK_ID = %1 order by L.DEP_ID").arg(ABookId));
  QStringList out;
  q->ForEachRow([&] { out << q->Field(0).AsString(); });
  return out;
}

// Adds a book without links and returns its id. The id is read back as the largest one, which
// holds as long as the generator runs ahead of the stored ids and nobody else inserts in between.
int NewBook(const QString& ATable) {
  ExecC(QStringLiteral("insert into DETBOOK (DETBOOK_ID, OBJ_ID, DETBOOK_CAPT, DETBOOK_DEFAULT, DETBOOK_DEV) values "
                       "(gen_id(DETBOOK_ID, 1), %1, 'Пустая', 0, 0)")
            .arg(ObjId(ATable)));
  return Scalar(QStringLiteral("select max(DETBOOK_ID) from DETBOOK"));
}

}  // namespace

// The fixture and the host widget live from Start to cleanup. Qt Test runs cleanup after each test
// function, also after one that failed halfway.
class TestTreeTbl : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TCardFixture> FFix;
  std::unique_ptr<QWidget> FHost;

  // AStatements go to the fixture; failedSaveKeepsTheStoredColumns uses them to plant a trigger.
  // The host is shown because a widget in a hidden window cannot take the keyboard focus that the
  // key presses rely on.
  void Start(const QStringList& AStatements = {}) {
    FFix = std::make_unique<TCardFixture>(AStatements);
    FHost = std::make_unique<QWidget>();
    FHost->resize(600, 700);
    FHost->show();
  }
  // Toggles the node's tick with the space bar, as a person does.
  static void Toggle(TWinTreeTbl& ATree, TFldNode* ANode) {
    // The space key acts on the current index, so that is set before the key is sent. The tick
    // thus passes through the view's own key handling and the model's flags instead of a direct
    // call to the model.
    const QModelIndex i = ATree.Model->IndexOf(ANode);
    ATree.vt->setFocus();
    ATree.vt->scrollTo(i);
    ATree.vt->setCurrentIndex(i);
    QTest::keyClick(ATree.vt, Qt::Key_Space);
  }
  // Follows the path from the top level, where the parent is null, one field at a time: {curr,
  // code} finds CURR_ID and then CURR_CODE below it. Returns null at the first field that is not
  // there, and for an empty path.
  static TFldNode* Node(TWinTreeTbl& ATree, std::initializer_list<TFld*> APath) {
    TFldNode* n = nullptr;
    for (TFld* f : APath) {
      n = ATree.Model->ChildByFld(n, f);
      if (!n) return nullptr;
    }
    return n;
  }
  // The view with the lowest id, so a view added later with a higher id does not change the
  // answer.
  int TblOf(const QString& ATable) {
    return Scalar(QStringLiteral("select min(TBL_ID) from TBL where OBJ_ID = %1").arg(ObjId(ATable)));
  }
  int BookOf(const QString& ATable) {
    return Scalar(QStringLiteral("select min(DETBOOK_ID) from DETBOOK where OBJ_ID = %1").arg(ObjId(ATable)));
  }

 private slots:
  // The host goes before the fixture, so that no widget on it outlives the database behind it.
  void cleanup() {
    FHost.reset();
    FFix.reset();
  }

  // FLD_ID_AGR leads from FLD back to FLD, so the tree could be opened without end. The repeated
  // field on one path is therefore marked as a break and has no children. The check looks at the
  // path and not at the whole tree: by way of DEP_ID_AGR and FLD_ID the same field occurs for the
  // first time on its path and can be opened.
  void selfReferenceBreaks() {
    Start();
    TWinTreeTbl tree(FHost.get(), FHost.get());
    TObj* fld = DB->ObjList->GetObjByTable(QStringLiteral("FLD"));
    tree.Init(fld);
    // Virtual fields have no row in the tree, so only the others are counted.
    int stored = 0;
    for (TFld* f : fld->FldList) stored += f->Virt() ? 0 : 1;
    QCOMPARE(tree.Model->rowCount(), stored);
    TFld* agr = FldOf(QStringLiteral("FLD"), QStringLiteral("FLD_ID_AGR"));
    TFldNode* top = Node(tree, {agr});
    QVERIFY(top);
    const QModelIndex topIndex = tree.Model->IndexOf(top);
    QCOMPARE(topIndex.data().toString(), QStringLiteral("Суммируемое поле"));
    // A foreign key has no tick of its own.
    QVERIFY(!(tree.Model->flags(topIndex) & Qt::ItemIsUserCheckable));
    tree.vt->expand(topIndex);
    TFldNode* again = Node(tree, {agr, agr});
    QVERIFY(again);
    const QModelIndex againIndex = tree.Model->IndexOf(again);
    QCOMPARE(againIndex.data().toString(), QStringLiteral("Суммируемое поле (break)"));
    QVERIFY(!tree.Model->hasChildren(againIndex));
    // Through another key the same field opens once more.
    TFld* dep = FldOf(QStringLiteral("FLD"), QStringLiteral("DEP_ID_AGR"));
    TFld* depFld = FldOf(QStringLiteral("DEP"), QStringLiteral("FLD_ID"));
    TFldNode* deep = Node(tree, {dep, depFld, agr});
    QVERIFY(deep);
    QCOMPARE(tree.Model->IndexOf(deep).data().toString(), QStringLiteral("Суммируемое поле"));
    QVERIFY(tree.Model->hasChildren(tree.Model->IndexOf(deep)));
    // No view: no check boxes and nothing to store.
    QVERIFY(!tree.Model->IndexOf(Node(tree, {FldOf(QStringLiteral("FLD"), QStringLiteral("FLD_CAPT"))}))
                 .data(Qt::CheckStateRole)
                 .isValid());
    QVERIFY(!tree.WinToolBar->GetByBtnType(btSave)->Enabled());
  }

  // Follows one view through loading, changing, saving and loading again. It starts with PROD_UNIT
  // and CURR_ID.CURR_CODE ticked and CURR_CAPT not.
  void ticksFollowTheView() {
    Start();
    TWinTreeTbl tree(FHost.get(), FHost.get());
    tree.Init(DB->ObjList->GetObjByTable(QStringLiteral("PROD")));
    const int tblId = TblOf(QStringLiteral("PROD"));
    tree.SetTblId(tblId);
    QVERIFY(tree.WinToolBar->GetByBtnType(btSave)->Enabled());
    TFld* curr = FldOf(QStringLiteral("PROD"), QStringLiteral("CURR_ID"));
    TFld* code = FldOf(QStringLiteral("CURR"), QStringLiteral("CURR_CODE"));
    TFld* currCapt = FldOf(QStringLiteral("CURR"), QStringLiteral("CURR_CAPT"));
    TFld* unit = FldOf(QStringLiteral("PROD"), QStringLiteral("PROD_UNIT"));
    QVERIFY(tree.Model->Ticked(Node(tree, {unit})));
    QVERIFY(tree.Model->Ticked(Node(tree, {curr, code})));
    QVERIFY(!tree.Model->Ticked(Node(tree, {curr, currCapt})));
    // The key has a ticked field below it, so its branch must be open; otherwise the tick would be
    // out of sight.
    QVERIFY(tree.vt->isExpanded(tree.Model->IndexOf(Node(tree, {curr}))));
    // Loading ticks from the view must not count as a change by the user.
    QVERIFY(!tree.Modified());

    // Ticking a field behind the key and unticking a plain one: the key
    // column is stored with the ticked field below it.
    Toggle(tree, Node(tree, {curr, currCapt}));
    Toggle(tree, Node(tree, {unit}));
    QVERIFY(tree.Model->Ticked(Node(tree, {curr, currCapt})));
    QVERIFY(!tree.Model->Ticked(Node(tree, {unit})));
    QVERIFY(tree.Modified());
    tree.WinToolBar->GetByBtnType(btSave)->Btn->click();
    QVERIFY(FFix->Errors.isEmpty());
    QVERIFY(!tree.Modified());
    // CURR_CAPT stands before CURR_CODE although it was ticked later, so the order does not follow
    // the clicks. Six entries are stored but the grid shows five columns: CURR_ID and the
    // CURR_CAPT below it make one.
    QCOMPARE(StoredColumns(tblId), (QStringList{"PROD_CAPT", "PROD_ART", "PROD_PRICE", "CURR_ID", "CURR_ID.CURR_CAPT",
                                                "CURR_ID.CURR_CODE"}));
    // A grid opened on the view afresh shows exactly those columns, the
    // currency by the caption of its link.
    QCOMPARE(GridColumns(tblId), (QStringList{"Название", "Артикул", "Цена", "Валюта цены", "Буквенный код"}));

    // Another view, and back: the ticks are those stored.
    tree.SetTblId(Variant());
    // With a null view id the ticks must be gone, so those seen after the next SetTblId come from
    // the database and are not left over.
    QVERIFY(!tree.Model->Ticked(Node(tree, {curr, currCapt})));
    tree.SetTblId(tblId);
    QVERIFY(tree.Model->Ticked(Node(tree, {curr, currCapt})));
    QVERIFY(!tree.Model->Ticked(Node(tree, {unit})));
  }

  void viewKeepsItsKey() {
    Start();
    TWinTreeTbl tree(FHost.get(), FHost.get());
    TObj* prod = DB->ObjList->GetObjByTable(QStringLiteral("PROD"));
    tree.Init(prod);
    // A new view starts with its key column.
    const int fresh = NewTbl(QStringLiteral("PROD"));
    tree.SetTblId(fresh);
    QVERIFY(tree.Model->Ticked(Node(tree, {prod->PKFld})));
    // Counts the top level. One tick there, together with the check on the key field above, shows
    // that no other plain field starts out ticked.
    int ticked = 0;
    for (const auto& n : tree.Model->Top()->Children) ticked += tree.Model->Ticked(n.get()) ? 1 : 0;
    QCOMPARE(ticked, 1);

    // A view whose every column is unticked keeps its key and still opens.
    const int tblId = TblOf(QStringLiteral("PROD"));
    tree.SetTblId(tblId);
    for (const auto& n : tree.Model->Top()->Children)
      if (tree.Model->Ticked(n.get())) Toggle(tree, n.get());
    // The loop above visits only the top-level nodes, so the tick below CURR_ID has to be taken
    // off separately.
    Toggle(tree, Node(tree, {FldOf(QStringLiteral("PROD"), QStringLiteral("CURR_ID")),
                             FldOf(QStringLiteral("CURR"), QStringLiteral("CURR_CODE"))}));
    QVERIFY(!tree.Model->HasTick(tree.Model->Top()));
    tree.SaveClick();
    // Saving without a tick stores the key column instead of an empty view, and the tree shows
    // that key ticked afterwards.
    QCOMPARE(StoredColumns(tblId), QStringList{"PROD_ID"});
    QVERIFY(tree.Model->Ticked(Node(tree, {prod->PKFld})));
    QCOMPARE(GridColumns(tblId).size(), 1);
  }

  // The trigger refuses one particular column, so a save can fail after part of its work is done.
  // The stored columns must then be the old ones, and the tree stays modified so that the user can
  // try again.
  void failedSaveKeepsTheStoredColumns() {
    Start({QStringLiteral("create exception E_BOOM 'Сбой записи столбца'"),
           QStringLiteral("create trigger T_BOOM for TBLTREE before insert as begin if (new.FLD_ID = (select F.FLD_ID "
                          "from FLD F join OBJ O on O.OBJ_ID = F.OBJ_ID where F.FLD_FIELD = 'PRODGRP_ID' and O.OBJ_TABLE = 'PROD')) "
                          "then exception E_BOOM; end")});
    TWinTreeTbl tree(FHost.get(), FHost.get());
    tree.Init(DB->ObjList->GetObjByTable(QStringLiteral("PROD")));
    const int tblId = TblOf(QStringLiteral("PROD"));
    const QStringList before = StoredColumns(tblId);
    tree.SetTblId(tblId);
    TFld* grp = FldOf(QStringLiteral("PROD"), QStringLiteral("PRODGRP_ID"));
    // Ticking PRODGRP_CAPT also stores the key PRODGRP_ID above it, and that is the row the
    // trigger refuses.
    Toggle(tree, Node(tree, {grp, FldOf(QStringLiteral("PRODGRP"), QStringLiteral("PRODGRP_CAPT"))}));
    tree.WinToolBar->GetByBtnType(btSave)->Btn->click();
    QCOMPARE(FFix->Errors.size(), 1);
    QVERIFY(FFix->Errors.first().contains(QStringLiteral("Сбой записи столбца")));
    QCOMPARE(StoredColumns(tblId), before);
    QVERIFY(tree.Modified());
  }

  // Takes the list through two books: one with three links, reduced to two and then to none, and
  // one that is empty from the start.
  void detailBookTicks() {
    Start();
    TWinDetCheckList list(FHost.get(), FHost.get());
    TObj* deal = DB->ObjList->GetObjByTable(QStringLiteral("DEAL"));
    list.SetObj(deal);
    QStringList shown;
    for (int i = 0; i < list.vt->count(); ++i) shown << list.vt->item(i)->text();
    QCOMPARE(shown, (QStringList{"Продукты сделки", "Платежи", "Отгрузки"}));
    // Without a book: no check boxes, nothing to store.
    QVERIFY(!list.vt->item(0)->data(Qt::CheckStateRole).isValid());
    QVERIFY(!list.WinToolBar->GetByBtnType(btSave)->Enabled());

    // Looked up before the empty book is added, so the lowest id belongs to a book that was
    // already there.
    const int full = BookOf(QStringLiteral("DEAL"));
    const int empty = NewBook(QStringLiteral("DEAL"));
    list.SetDetBookId(full);
    for (int i = 0; i < 3; ++i) QCOMPARE(list.vt->item(i)->checkState(), Qt::Checked);
    // A person unticks the payments with the space bar and stores.
    list.vt->setFocus();
    list.vt->setCurrentRow(1);
    QTest::keyClick(list.vt, Qt::Key_Space);
    QCOMPARE(list.vt->item(1)->checkState(), Qt::Unchecked);
    QVERIFY(list.Modified());
    list.WinToolBar->GetByBtnType(btSave)->Btn->click();
    QVERIFY(FFix->Errors.isEmpty());
    QCOMPARE(DetDep(full).size(), 2);
    // Row 1 of the list and Items(1) are the same link, and its ObjLink id is what DETDEP stores
    // as DEP_ID.
    QVERIFY(!DetDep(full).contains(QString::number(list.Items(1)->ObjLink->Id())));
    // The book with two ticked links, then one with none: no ticks show.
    list.SetDetBookId(empty);
    for (int i = 0; i < 3; ++i) QCOMPARE(list.vt->item(i)->checkState(), Qt::Unchecked);
    list.SaveClick();
    QVERIFY(DetDep(empty).isEmpty());
    // Stored with no ticks, the book keeps no links.
    list.SetDetBookId(full);
    QCOMPARE(list.vt->item(0)->checkState(), Qt::Checked);
    QCOMPARE(list.vt->item(1)->checkState(), Qt::Unchecked);
    // Row 1 is already unticked; pressing space on it again would tick it.
    for (int i : {0, 2}) {
      list.vt->setCurrentRow(i);
      QTest::keyClick(list.vt, Qt::Key_Space);
    }
    list.SaveClick();
    QVERIFY(DetDep(full).isEmpty());
  }
};

// The widgets need a QApplication, which QTEST_MAIN creates. The moc output is included below
// because the class is declared in a source file.
QTEST_MAIN(TestTreeTbl)
#include "tst_treetbl.moc"
