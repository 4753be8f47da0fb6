/*
 * Loads detail books through TDetBook and checks which book wins for a user, which links it
 * carries and what errors a failed load gives. initTestCase adds three books of DEAL to one
 * database, and the tests then read them through the global DB, each into a fresh TDetBook.
 * DevMode is the state they share: loadByUser sets it per row and cleanup puts it back.
 */
#include <QTest>

#include "sqlrefs.h"
#include "tdetbook.h"
#include "tobj.h"
#include "viewsdb.h"

// Detail books of the demo database with fixture books of DEAL.
class TestTDetBook : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  // Qt Test calls this after each test function and each data row, also when a check failed
  // halfway, so a row with DevMode on cannot affect the next.
  void cleanup() { DevMode = false; }
  void loadByUser_data();
  void loadByUser();
  void loadBySId();
  void notFound();
  void linkOfAnotherObject();

 private:
  std::unique_ptr<TViewsDb> FDb;
};

// An empty ASId is stored as null, not as an empty string. ACapt and ASId go between quotes as
// they are, so they must hold no single quote. ObjIdSql gives an SQL expression, which the server
// resolves to the key.
static QString Book(int AId, const QString& ACapt, const QString& ASId, bool ADefault, bool ADev) {
  return QStringLiteral("insert into DETBOOK (DETBOOK_ID, DETBOOK_CAPT, DETBOOK_SID, DETBOOK_DEFAULT, DETBOOK_DEV, OBJ_ID) "
                        "values (%1, '%2', %3, %4, %5, %6)")
      .arg(AId)
      .arg(ACapt, ASId.isEmpty() ? "null" : "'" + ASId + "'")
      .arg(int(ADefault))
      .arg(int(ADev))
      .arg(ObjIdSql("DEAL"));
}

static QString BookLink(int AId, int ABook, const QString& ATable, const QString& AField) {
  return QStringLiteral("insert into DETDEP (DETDEP_ID, DETBOOK_ID, DEP_ID) values (%1, %2, %3)")
      .arg(AId)
      .arg(ABook)
      .arg(DepIdSql(ATable, AField));
}

// Sorted, so that comparisons do not depend on the order in which the links were loaded.
static QStringList LinkSIds(const TDetBook& ABook) {
  QStringList sids;
  for (TObjLink* l : ABook.ObjLinkList) sids << l->SId();
  sids.sort();
  return sids;
}

void TestTDetBook::initTestCase() {
  FDb = std::make_unique<TViewsDb>();
  // 4001 is the developer default and has no links. 4002 is no default at all, so only the USRDET
  // row of ivanov can bring it up. 4003 mixes a link of DEAL with one of CURRATE; their keys 4002
  // and 4003 make the good one come first.
  FDb->Exec({
      Book(4001, "Разработчика", "", true, true),
      Book(4002, "Выбранный", "Chosen", false, false),
      BookLink(4001, 4002, "DEALPAYM", "DEAL_ID"),
      "insert into USRDET (USRDET_ID, USR_ID, DETBOOK_ID) select 4001, USR_ID, 4002 from USR where USR_LOGIN = 'ivanov'",
      Book(4003, "Чужой", "Foreign", false, false),
      BookLink(4002, 4003, "DEALPROD", "DEAL_ID"),
      BookLink(4003, 4003, "CURRATE", "CURR_ID"),
  });
}

void TestTDetBook::cleanupTestCase() { FDb.reset(); }

void TestTDetBook::loadByUser_data() {
  QTest::addColumn<QString>("login");
  QTest::addColumn<bool>("dev");
  QTest::addColumn<QString>("expected");  // a statement giving the book's id
  QTest::addColumn<QStringList>("links");
  // The default book comes with the demo data, so its id is looked up; the fixture books have
  // fixed ids.
  const QString demoDefault = "select DETBOOK_ID from DETBOOK where DETBOOK_DEFAULT = 1 and DETBOOK_DEV = 0 and OBJ_ID = " +
                              ObjIdSql("DEAL");
  QTest::newRow("default") << "telmar" << false << demoDefault << QStringList{"DealPaym", "DealProd", "DealShip"};
  QTest::newRow("developer default in developer mode") << "telmar" << true << "select 4001 from RDB$DATABASE"
                                                       << QStringList();
  QTest::newRow("choice beats default") << "ivanov" << false << "select 4002 from RDB$DATABASE"
                                        << QStringList{"DealPaym"};
  QTest::newRow("choice beats developer default") << "ivanov" << true << "select 4002 from RDB$DATABASE"
                                                  << QStringList{"DealPaym"};
}

void TestTDetBook::loadByUser() {
  QFETCH(QString, login);
  QFETCH(bool, dev);
  QFETCH(QString, expected);
  QFETCH(QStringList, links);
  // Must precede the load: the two telmar rows differ in nothing else and expect different books.
  DevMode = dev;
  TObj* deal = DB->ObjList->GetObjByTable("DEAL");
  TDetBook book;
  QVERIFY(book.LoadByUser(deal, TViewsDb::UserId(login)));
  QCOMPARE(book.Id(), TViewsDb::IntValue(expected));
  QCOMPARE(book.Obj(), deal);
  QCOMPARE(LinkSIds(book), links);
  // Compares pointers: the parent must be the very object that was passed to the load.
  for (TObjLink* l : book.ObjLinkList) QCOMPARE(l->ParentObj(), deal);
}

void TestTDetBook::loadBySId() {
  TDetBook book;
  QVERIFY(book.LoadBySId(DB->ObjList->GetObjByTable("DEAL"), "Chosen"));
  QCOMPARE(book.Id(), 4002);
  QCOMPARE(book.SId(), QStringLiteral("Chosen"));
}

void TestTDetBook::notFound() {
  // An object no book is made for.
  TObj* bare = DB->ObjList->GetObjById(TViewsDb::IntValue(
      "select first 1 O.OBJ_ID from OBJ O where not exists (select * from DETBOOK D where D.OBJ_ID = O.OBJ_ID)"));
  TDetBook book;
  QVERIFY(!book.LoadByUser(bare, TViewsDb::UserId("telmar")));
  QVERIFY(!book.LoadById(999999));
  QCOMPARE(book.ObjLinkList.Count(), 0);
  // Until here a miss returned false; with RaiseLoad set the same misses throw. LoadById is given
  // no object, so its message cannot name one.
  book.RaiseLoad = true;
  QCOMPARE(ErrorOf([&] { book.LoadByUser(bare, TViewsDb::UserId("telmar")); }),
           QStringLiteral("Для объекта \"%1\" набор деталей не создан.").arg(bare->Capt()));
  QCOMPARE(ErrorOf([&] { book.LoadBySId(bare, "Nothing"); }),
           QStringLiteral("Для объекта \"%1\" набор деталей не создан.").arg(bare->Capt()));
  QCOMPARE(ErrorOf([&] { book.LoadById(999999); }), QStringLiteral("Набор деталей не найден."));
}

void TestTDetBook::linkOfAnotherObject() {
  // The error quotes the DEP key, which is not fixed here. RDB$DATABASE is Firebird's one-row
  // table, used to select a lone expression.
  const int currate = TViewsDb::IntValue("select " + DepIdSql("CURRATE", "CURR_ID") + " from RDB$DATABASE");
  TDetBook book;
  QCOMPARE(ErrorOf([&] { book.LoadById(4003); }),
           QStringLiteral("TDetBook.Load: Для объекта \"Сделка\" в наборе деталей (4003) не найдена деталь с кодом %1.")
               .arg(currate));
  // The link read before the broken one stays (rows come in key order here).
  QCOMPARE(LinkSIds(book), QStringList{"DealProd"});
}

QTEST_GUILESS_MAIN(TestTDetBook)
#include "tst_tdetbook.moc"
