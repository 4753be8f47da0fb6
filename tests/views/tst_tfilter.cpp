/*
 * Reads stored filters back from the database and checks which ones a view gets, how a condition
 * tree is rebuilt and how bad or absent filters are reported. TFilterList collects the filters for
 * a loaded TTbl; TFilter owns a tree of TFilterTree nodes, built from nested-set rows and searched
 * by SId. The fixture rows are inserted once and shared by the tests. DevMode changes what a list
 * holds, so cleanup resets it after each test.
 */
#include <QTest>

#include "nestedset.h"
#include "sqlrefs.h"
#include "tdb.h"
#include "tfilter.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "viewsdb.h"

// Stored filters of the demo database with fixture rows added.
class TestTFilter : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup() { DevMode = false; }
  void listLoad_data();
  void listLoad();
  void treeWithPaths();
  void brokenTreeAndMissingFilter();
  void conditionBuiltInMemory();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

// AOwnerColumn names the one owner column that is filled: TBL_ID, DEP_ID or OBJ_ID. AOwner is an
// SQL expression, not a quoted value. The marker %3 stands twice, so ASId becomes both the caption
// and the SId.
static QString Filter(int AId, const QString& ASId, bool AAlways, bool ADev, const QString& AOwnerColumn,
                      const QString& AOwner) {
  return QStringLiteral("insert into FLTR (FLTR_ID, FLTR_CAPT, FLTR_SID, FLTR_ALWAYS, FLTR_DEV, %1) "
                        "values (%2, '%3', '%3', %4, %5, %6)")
      .arg(AOwnerColumn)
      .arg(AId)
      .arg(ASId)
      .arg(int(AAlways))
      .arg(int(ADev))
      .arg(AOwner);
}

// A node of filter 1100 or 1101.
static QString Node(int AFilter, int AId, int ALft, int ARgt, const QString& AType, const QString& AFld,
                    const QString& ASId, const QString& AExtraColumns = QString(), const QString& AExtra = QString()) {
  // AExtraColumns and AExtra are glued to the ends of the two lists, so both must begin with a
  // comma and name the same columns in the same order, as in ", FLTRTREE_VALUE" with ", '5'". AFld
  // is an SQL expression; an empty AFld or ASId is stored as null. The row's id is written before
  // the filter's, the reverse of the parameters.
  return QStringLiteral("insert into FLTRTREE (FLTRTREE_ID, FLTR_ID, FLTRTREE_LFT, FLTRTREE_RGT, FLTRTRTP_ID, "
                        "FLD_ID, FLTRTREE_SID%1) values (%2, %3, %4, %5, %6, %7, %8%9)")
      .arg(AExtraColumns)
      .arg(AId)
      .arg(AFilter)
      .arg(ALft)
      .arg(ARgt)
      .arg(CodeSql("FLTRTRTP", AType), AFld.isEmpty() ? "null" : AFld, ASId.isEmpty() ? "null" : "'" + ASId + "'",
           AExtra);
}

// A subselect in parentheses, used both as an inserted value and after "TBL_ID =", so it must give
// a single row.
static const char* const PlainView = "(select TBL_ID from TBL where TBL_DEFAULT = 1 and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'FLD'))";
// A view of the same kind that is tied to a link through DEP_ID; that is what lets the link's own
// filters apply to it.
static const char* const LinkView = "(select TBL_ID from TBL where TBL_SID = 'Fld' and DEP_ID is not null)";

void TestTFilter::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  const QString fldObj = ObjIdSql("FLD");
  // Filters 1001 to 1006 cover each kind of owner, plus one developer filter and one that is not
  // always on. In tree 1100 a child's bounds lie within its parent's: Or (4, 9) holds (5, 6) and
  // (7, 8), and root (1, 10) holds them all. In tree 1101 the second row ends at 3, so a sibling
  // would have to start at 4, but the third starts at 5.
  FDb->Exec({
      Filter(1001, "ByView", true, false, "TBL_ID", PlainView),
      Filter(1002, "ByLinkView", true, false, "TBL_ID", LinkView),
      Filter(1003, "ByLink", true, false, "DEP_ID", DepIdSql("FLD", "OBJ_ID")),
      Filter(1004, "ByObj", true, false, "OBJ_ID", fldObj),
      Filter(1005, "ByObjDev", true, true, "OBJ_ID", fldObj),
      Filter(1006, "NotAlways", false, false, "OBJ_ID", fldObj),
      // A condition tree over deal products:
      // And "Root" (Equal "X" on the quantity, not Or (Empty "X" on the price,
      // Containing "Deep" on the client's name through deal and client)).
      Filter(1100, "Tree", false, false, "OBJ_ID", ObjIdSql("DEALPROD")),
      Node(1100, 1100, 1, 10, "And", "", "Root"),
      Node(1100, 1101, 2, 3, "Equal", FldIdSql("DEALPROD", "DEALPROD_SHIP"), "X", ", FLTRTREE_VALUE", ", '5'"),
      Node(1100, 1102, 4, 9, "Or", "", "", ", FLTRTREE_NOT", ", 1"),
      Node(1100, 1103, 5, 6, "Empty", FldIdSql("DEALPROD", "DEALPROD_PRICE"), "X", ", DEP_ID",
           ", " + DepIdSql("DEALPROD", "DEAL_ID")),
      Node(1100, 1104, 7, 8, "Containing", FldIdSql("CLIENT", "CLIENT_CAPT"), "Deep", ", FLTRTREE_HASPATH", ", 1"),
      // The path's second step is inserted first.
      QStringLiteral("insert into FLTRTRPT (FLTRTRPT_ID, FLTRTREE_ID, FLD_ID) values (1202, 1104, %1)")
          .arg(FldIdSql("DEAL", "CLIENT_ID")),
      QStringLiteral("insert into FLTRTRPT (FLTRTRPT_ID, FLTRTREE_ID, FLD_ID) values (1201, 1104, %1)")
          .arg(FldIdSql("DEALPROD", "DEAL_ID")),
      // A broken tree: the third row is neither inside nor after the second.
      Filter(1101, "Broken", false, false, "OBJ_ID", ObjIdSql("DEALPROD")),
      Node(1101, 1110, 1, 8, "And", "", ""),
      Node(1101, 1111, 2, 3, "Empty", FldIdSql("DEALPROD", "DEALPROD_PRICE"), ""),
      Node(1101, 1112, 5, 6, "Empty", FldIdSql("DEALPROD", "DEALPROD_SHIP"), ""),
  });
}

void TestTFilter::cleanupTestCase() { FDb.reset(); }

void TestTFilter::listLoad_data() {
  QTest::addColumn<QString>("view");
  QTest::addColumn<bool>("dev");
  QTest::addColumn<QStringList>("sids");  // sorted
  // Filters of the object reach both views, while those of a view or a link reach just their own.
  // ByObjDev is listed with DevMode off and drops out with it on.
  QTest::newRow("object view") << PlainView << false << QStringList{"ByObj", "ByObjDev", "ByView"};
  QTest::newRow("object view, developer") << PlainView << true << QStringList{"ByObj", "ByView"};
  QTest::newRow("link view") << LinkView << false << QStringList{"ByLink", "ByLinkView", "ByObj", "ByObjDev"};
  QTest::newRow("link view, developer") << LinkView << true << QStringList{"ByLink", "ByLinkView", "ByObj"};
  QTest::newRow("a view without filters")
      << "(select TBL_ID from TBL where TBL_DEFAULT = 1 and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'CLIENT'))"
      << false << QStringList();
}

void TestTFilter::listLoad() {
  QFETCH(QString, view);
  QFETCH(bool, dev);
  QFETCH(QStringList, sids);
  TTbl tbl;
  // The view is a subselect, so it is wrapped in a full statement before IntValue can run it.
  QVERIFY(tbl.LoadById(TViewsDb::IntValue("select first 1 TBL_ID from TBL where TBL_ID = " + view), true));
  // Set after the view is loaded, so that the mode bears on the filter list alone.
  DevMode = dev;
  TFilterList list(true);
  list.Load(tbl);
  QStringList loaded;
  for (TFilter* f : list) {
    loaded << f->SId();
    // The same pointer must come back, which needs the SIds to be unique within a list.
    QVERIFY(list.GetBySId(f->SId()) == f);
  }
  loaded.sort();
  QCOMPARE(loaded, sids);
  QVERIFY(!list.GetBySId(QStringLiteral("NotAlways")));
}

void TestTFilter::treeWithPaths() {
  TFilter filter;
  QVERIFY(filter.LoadById(1100));
  QCOMPARE(filter.SId(), QStringLiteral("Tree"));
  TFilterTree* root = filter.FilterTreeRoot.get();
  QVERIFY(root);
  QStringList shape;
  // Walks parents before children and records each node as id, negation, type check and child
  // count. "code" means that the type turns back into the stored type id. Node 1102, negated and
  // with two children, gives "1102:not code:2".
  NestedSetForEach(root, [&](TFilterTree* ANode) {
    shape << QStringLiteral("%1:%2%3:%4")
                 .arg(ANode->Id())
                 .arg(ANode->No() ? "not " : "")
                 .arg(DB->FilterTreeTypeToCode(ANode->FilterTreeType()) == ANode->FilterTreeTypeId() ? "code" : "?")
                 .arg(ANode->FilterTreeList.Count());
    return true;
  });
  QCOMPARE(shape, (QStringList{"1100:code:2", "1101:code:0", "1102:not code:2", "1103:code:0", "1104:code:0"}));
  QCOMPARE(root->FilterTreeType(), fttAnd);
  TFilterTree* orNode = root->FilterTreeList[1];
  QCOMPARE(orNode->FilterTreeType(), fttOr);
  // A node that joins others has no field: the pointer is null and the id is a null Variant, not
  // 0.
  QVERIFY(!orNode->Fld());
  QVERIFY(orNode->FldId().IsNull());

  TFilterTree* equal = root->FilterTreeList[0];
  QCOMPARE(equal->FilterTreeType(), fttEqual);
  QCOMPARE(equal->Fld()->Field(), QStringLiteral("DEALPROD_SHIP"));
  QCOMPARE(equal->Value().AsString(), QStringLiteral("5"));
  // Loading leaves both indexes null; no statement has been built from this tree.
  QVERIFY(equal->ParamIndex.IsNull() && equal->JoinIndex.IsNull());
  QCOMPARE(equal->Path.Count(), 0);

  // This node, 1103, has the SId "X" too. The lookup below must still return 1101, which is met
  // earlier in the walk.
  TFilterTree* empty = orNode->FilterTreeList[0];
  QVERIFY(empty->ObjLink());
  QCOMPARE(empty->ObjLink()->ChildFld()->Field(), QStringLiteral("DEAL_ID"));

  TFilterTree* deep = orNode->FilterTreeList[1];
  QCOMPARE(deep->FilterTreeType(), fttContaining);
  QCOMPARE(deep->Fld()->Obj()->Table(), QStringLiteral("CLIENT"));
  // The condition is on CLIENT while the filter is over DEALPROD, so the path leads from
  // DEALPROD.DEAL_ID to DEAL.CLIENT_ID. Step 1201 comes out first although 1202 was inserted
  // before it.
  QCOMPARE(deep->Path.Count(), 2);
  QCOMPARE(deep->Path[0]->Obj()->Table() + "." + deep->Path[0]->Field(), QStringLiteral("DEALPROD.DEAL_ID"));
  QCOMPARE(deep->Path[1]->Obj()->Table() + "." + deep->Path[1]->Field(), QStringLiteral("DEAL.CLIENT_ID"));

  // By SId: the first in pre-order; exact, case-sensitive.
  QCOMPARE(filter.GetFilterTreeBySId("X"), equal);
  QCOMPARE(filter.GetFilterTreeBySId("Deep"), deep);
  QCOMPARE(filter.GetFilterTreeBySId("Root"), root);
  QVERIFY(!filter.GetFilterTreeBySId("deep"));
  QVERIFY(!filter.GetFilterTreeBySId("None"));

  // Destroys the root that the filter owns, so root must not be used from here on, nor the node
  // pointers reached through it.
  filter.Clear();
  QVERIFY(!filter.FilterTreeRoot);
  QVERIFY(!filter.GetFilterTreeBySId("X"));
  // Loading again replaces the tree.
  QVERIFY(filter.LoadById(1100));
  QVERIFY(filter.LoadById(1100));
  // Two children and not four: a second load does not append to the first tree.
  QCOMPARE(filter.FilterTreeRoot->FilterTreeList.Count(), 2);
}

void TestTFilter::brokenTreeAndMissingFilter() {
  TFilter broken;
  QCOMPARE(ErrorOf([&] { broken.LoadById(1101); }), QStringLiteral("Дерево фильтра испорчено."));
  // The part built so far stays.
  QVERIFY(broken.FilterTreeRoot);
  // Row 1111 was attached before row 1112 was refused, so the root has one child. A caller that
  // catches this error still holds a partial tree.
  QCOMPARE(broken.FilterTreeRoot->FilterTreeList.Count(), 1);

  TFilter missing;
  QVERIFY(!missing.LoadById(999999));
  // The same miss that returned false now throws.
  missing.RaiseLoad = true;
  QCOMPARE(ErrorOf([&] { missing.LoadById(999999); }), QStringLiteral("Фильтр не найден."));
}

void TestTFilter::conditionBuiltInMemory() {
  TObj* obj = DB->ObjList->GetObjByTable(QStringLiteral("DEALPROD"));
  TFilter filter;
  // The filter takes ownership of the root, and node only borrows it.
  filter.FilterTreeRoot = std::make_unique<TFilterTree>();
  TFilterTree* node = filter.FilterTreeRoot.get();
  // Sets the type and its stored id together, as the checks below show; SetFld does the same for
  // the field and FldId.
  node->SetFilterTreeType(fttEqual);
  node->SetFld(obj->PKFld);
  node->SetValue(7);
  node->SetSId(QStringLiteral("Key"));
  QCOMPARE(node->FilterTreeType(), fttEqual);
  QCOMPARE(node->FilterTreeTypeId(), DB->FilterTreeTypeToCode(fttEqual));
  QCOMPARE(node->FldId(), Variant(obj->PKFld->Id()));
  QVERIFY(!node->No());
  QCOMPARE(filter.GetFilterTreeBySId("Key"), node);
  // Null is a valid argument and clears the field id as well.
  node->SetFld(nullptr);
  QVERIFY(node->FldId().IsNull());
}

QTEST_GUILESS_MAIN(TestTFilter)
#include "tst_tfilter.moc"
