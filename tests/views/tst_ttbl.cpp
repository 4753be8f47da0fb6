/*
 * Checks which view TTbl picks for an object, a user, a text id or a link, and how it turns the
 * stored columns into a tree. initTestCase writes the fixture views as plain SQL rows, and the
 * tests then read them only through the Load methods, whose last argument says whether a missing
 * view raises an error or gives false. The choice also depends on the global DevMode, which tests
 * set before loading.
 */
#include <QTest>

#include "sqlrefs.h"
#include "tfld.h"
#include "tobjlink.h"
#include "ttbl.h"
#include "viewsdb.h"

// Table views of the demo database with fixture views of CLIENT and DEALPROD.
class TestTTbl : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  // Qt Test calls this after each test and each data row, failed ones too, so a row that turns the
  // global DevMode on does not affect the next.
  void cleanup() { DevMode = false; }
  void loadByUser_data();
  void loadByUser();
  void loadBySId_data();
  void loadBySId();
  void notFound();
  void viewOfLink();
  void longCaptions();
  void brokenColumnTree();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

// An empty ASId is stored as null, not as an empty string. ObjIdSql goes in without quotes, as an
// expression inside the values list.
static QString View(int AId, const QString& ACapt, const QString& ASId, bool ADefault, bool ADev, const QString& AObj) {
  return QStringLiteral("insert into TBL (TBL_ID, TBL_CAPT, TBL_SID, TBL_DEFAULT, TBL_DEV, OBJ_ID) "
                        "values (%1, '%2', %3, %4, %5, %6)")
      .arg(AId)
      .arg(ACapt, ASId.isEmpty() ? "null" : "'" + ASId + "'")
      .arg(int(ADefault))
      .arg(int(ADev))
      .arg(ObjIdSql(AObj));
}

// ALft and ARgt place the column in the tree: a parent's range encloses those of its children, and
// a leaf has ARgt = ALft + 1. In view 2010 the root has 1 to 10, DEAL_ID 2 to 7, CLIENT_ID 3 to 6
// and CLIENT_CAPT 4 to 5, each inside the one before.
static QString Column(int AId, int ATbl, int ALft, int ARgt, const QString& ATable, const QString& AField) {
  return QStringLiteral("insert into TBLTREE (TBLTREE_ID, TBL_ID, TBLTREE_LFT, TBLTREE_RGT, FLD_ID) "
                        "values (%1, %2, %3, %4, %5)")
      .arg(AId)
      .arg(ATbl)
      .arg(ALft)
      .arg(ARgt)
      .arg(FldIdSql(ATable, AField));
}

// The ordinary default view comes with the demo database, so its id is looked up. TBL_DEV = 0
// leaves out fixture view 2001, which is also marked as default.
static const char* const ClientDefault =
    "select TBL_ID from TBL where TBL_DEFAULT = 1 and TBL_DEV = 0 and OBJ_ID = (select OBJ_ID from OBJ where OBJ_TABLE = 'CLIENT')";

void TestTTbl::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  FDb->Exec({
      View(2001, "Разработчика", "", true, true, "CLIENT"),
      Column(2001, 2001, 1, 2, "CLIENT", "CLIENT_ID"),
      View(2002, "Выбранная", "Chosen", false, false, "CLIENT"),
      Column(2002, 2002, 1, 4, "CLIENT", "CLIENT_ID"),
      Column(2003, 2002, 2, 3, "CLIENT", "CLIENT_CAPT"),
      View(2003, "Выбранная разработчика", "Chosen", false, true, "CLIENT"),
      Column(2004, 2003, 1, 2, "CLIENT", "CLIENT_ID"),
      "insert into USRTBL (USRTBL_ID, USR_ID, TBL_ID) select 2001, USR_ID, 2002 from USR where USR_LOGIN = 'ivanov'",
      // Two links deep: deal product > deal > client > name.
      View(2010, "Глубокая", "Deep", false, false, "DEALPROD"),
      Column(2010, 2010, 1, 10, "DEALPROD", "DEALPROD_ID"),
      Column(2011, 2010, 2, 7, "DEALPROD", "DEAL_ID"),
      Column(2012, 2010, 3, 6, "DEAL", "CLIENT_ID"),
      Column(2013, 2010, 4, 5, "CLIENT", "CLIENT_CAPT"),
      Column(2014, 2010, 8, 9, "DEALPROD", "DEALPROD_PRICE"),
      View(2020, "Сломанная", "Broken", false, false, "DEALPROD"),
      Column(2020, 2020, 1, 6, "DEALPROD", "DEALPROD_ID"),
      Column(2021, 2020, 2, 3, "DEALPROD", "DEALPROD_PRICE"),
      Column(2022, 2020, 5, 6, "DEALPROD", "DEALPROD_SHIP"),
  });
}

void TestTTbl::cleanupTestCase() { FDb.reset(); }

// The user's own choice in USRTBL wins in both modes. Without one, developer mode takes the
// developer default 2001 and normal mode the ordinary default. Expected ids are given as
// statements because some are known only to the database; RDB$DATABASE has a single row and serves
// to select a constant.
void TestTTbl::loadByUser_data() {
  QTest::addColumn<QString>("table");
  QTest::addColumn<QString>("login");
  QTest::addColumn<bool>("dev");
  QTest::addColumn<QString>("expected");  // a statement giving the view's id
  QTest::newRow("default") << "CLIENT" << "telmar" << false << ClientDefault;
  QTest::newRow("developer default in developer mode") << "CLIENT" << "telmar" << true << "select 2001 from RDB$DATABASE";
  QTest::newRow("choice beats default") << "CLIENT" << "ivanov" << false << "select 2002 from RDB$DATABASE";
  QTest::newRow("choice beats developer default") << "CLIENT" << "ivanov" << true << "select 2002 from RDB$DATABASE";
  QTest::newRow("demo choice") << "DEAL" << "petrova" << false
                               << "select TBL_ID from TBL where TBL_SID = 'Short' and OBJ_ID = "
                                  "(select OBJ_ID from OBJ where OBJ_TABLE = 'DEAL')";
}

void TestTTbl::loadByUser() {
  QFETCH(QString, table);
  QFETCH(QString, login);
  QFETCH(bool, dev);
  QFETCH(QString, expected);
  DevMode = dev;
  TObj* obj = DB->ObjList->GetObjByTable(table);
  TTbl tbl;
  QVERIFY(tbl.LoadByUser(obj, nullptr, TViewsDb::UserId(login), true));
  QCOMPARE(tbl.Id(), TViewsDb::IntValue(expected));
  QCOMPARE(tbl.Obj(), obj);
  QCOMPARE(tbl.GetObj(), obj);
  QVERIFY(tbl.TblTree);
  QCOMPARE(tbl.TblTree->Fld(), obj->PKFld);
}

// Views 2002 and 2003 share the text id "Chosen" on the same object, so DevMode alone decides
// between them.
void TestTTbl::loadBySId_data() {
  QTest::addColumn<bool>("dev");
  QTest::addColumn<int>("expected");
  QTest::newRow("ordinary first") << false << 2002;
  QTest::newRow("developer first in developer mode") << true << 2003;
}

void TestTTbl::loadBySId() {
  QFETCH(bool, dev);
  QFETCH(int, expected);
  DevMode = dev;
  TTbl tbl;
  QVERIFY(tbl.LoadBySId(DB->ObjList->GetObjByTable("CLIENT"), nullptr, "Chosen", true));
  QCOMPARE(tbl.Id(), expected);
  QCOMPARE(tbl.SId(), QStringLiteral("Chosen"));
}

void TestTTbl::notFound() {
  TObj* client = DB->ObjList->GetObjByTable("CLIENT");
  TTbl tbl;
  QVERIFY(!tbl.LoadBySId(client, nullptr, "Nothing", false));
  QCOMPARE(ErrorOf([&] { tbl.LoadBySId(client, nullptr, "Nothing", true); }),
           QStringLiteral("У объекта \"Контрагент\" ещё нет таблицы просмотра. Добавьте её в конфигураторе: "
                          "\"Настройки\" → \"Конфигуратор\", объект \"Контрагент\", вкладка \"Таблицы\", и "
                          "отметьте \"По умолчанию\"."));
  QVERIFY(!tbl.LoadById(999999, false));
  QCOMPARE(ErrorOf([&] { tbl.LoadById(999999, true); }), QStringLiteral("Таблица не найдена."));
  // A detail grid asks without raising for a link that has no view.
  const int linkId = TViewsDb::IntValue(
      "select first 1 D.DEP_ID from DEP D where not exists (select * from TBL T where T.DEP_ID = D.DEP_ID)");
  // The link is found by a query for one without a view, so the test does not depend on a fixed
  // id.
  TObjLink* link = DB->ObjList->GetObjLinkById(linkId);
  QVERIFY(!tbl.LoadByUser(link->ChildFld()->Obj(), link, TViewsDb::UserId("telmar"), false));
}

// A view may belong to a link instead of an object. Obj and ObjId are then empty, and GetObj gives
// the object on the child side of the link, here FLD, whose key is the root column.
void TestTTbl::viewOfLink() {
  TObjLink* link = DB->ObjList->GetObjLinkById(TViewsDb::IntValue(DepIdSql("FLD", "OBJ_ID").prepend("select ").append(" from RDB$DATABASE")));
  TTbl tbl;
  QVERIFY(tbl.LoadBySId(nullptr, link, "Fld", true));
  QCOMPARE(tbl.ObjLink(), link);
  QVERIFY(!tbl.Obj());
  QVERIFY(tbl.ObjId().IsNull());
  QCOMPARE(tbl.ObjLinkId(), Variant(link->Id()));
  QCOMPARE(tbl.GetObj(), DB->ObjList->GetObjByTable("FLD"));
  QCOMPARE(tbl.TblTree->Fld(), tbl.GetObj()->PKFld);
}

void TestTTbl::longCaptions() {
  TTbl tbl;
  QVERIFY(tbl.LoadById(2010, true));
  // This and the pointers below lead into the tree held by TblTree. The load of view 2002 further
  // down replaces that tree, so they are used only before it.
  TTblTree* root = tbl.TblTree.get();
  QCOMPARE(root->TblTreeList.Count(), 2);
  TTblTree* deal = root->TblTreeList[0];
  TTblTree* client = deal->TblTreeList[0];
  TTblTree* name = client->TblTreeList[0];
  TTblTree* price = root->TblTreeList[1];
  QCOMPARE(name->Parent, client);
  QCOMPARE(client->Parent, deal);
  QCOMPARE(deal->Parent, root);
  // The captions on the way down are joined with ">", leaving out the root. The root itself keeps
  // its plain caption.
  QCOMPARE(name->LongCapt, QStringLiteral("Сделка>Контрагент>Название"));
  QCOMPARE(client->LongCapt, QStringLiteral("Сделка>Контрагент"));
  QCOMPARE(price->LongCapt, QStringLiteral("Цена"));
  QCOMPARE(root->LongCapt, root->Fld()->Capt());
  // Loading again replaces the tree.
  QVERIFY(tbl.LoadById(2002, true));
  QCOMPARE(tbl.TblTree->TblTreeList.Count(), 1);
  QCOMPARE(tbl.TblTree->TblTreeList[0]->LongCapt, QStringLiteral("Название"));
}

// View 2020 has a root of 1 to 6 with children 2 to 3 and 5 to 6: number 4 is missing and 6 is
// used twice. The load has to raise an error.
void TestTTbl::brokenColumnTree() {
  TTbl tbl;
  QCOMPARE(ErrorOf([&] { tbl.LoadById(2020, true); }),
           QStringLiteral("Обнаружено нарушение структуры дерева для таблицы \"Сломанная\" (объект: \"Продукт сделки\")."));
  // After the error no half-built tree is left behind.
  QVERIFY(!tbl.TblTree);
}

QTEST_GUILESS_MAIN(TestTTbl)
#include "tst_ttbl.moc"
