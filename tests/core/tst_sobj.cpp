/*
 * Checks TSObj, a record whose items carry a name and a Value, against a small temporary database
 * and against other records. A shared connection, read-committed transaction and select statement
 * are opened once for the class, and the tests rerun that statement. AddAllFld gives a record its
 * items, CopyDataFrom then fills them by name, and FldByField finds them again. A test that
 * executes the shared statement closes it before it ends, so the next one can execute it afresh.
 */
#include <QTest>

#include "errors.h"
#include "ibsql.h"
#include "sobj.h"
#include "testdb.h"

// Row records filled from statements and from each other.
class TestSObj : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase();
  void cleanupTestCase();
  void itemsFromStatement();
  void namesCompareExactly();
  void itemsOnlyOnce();
  void copyFromRecord();
  void namesSharedByRecordsBuiltAlike();

 private:
  // The transaction borrows a raw pointer to the connection, and the statement borrows both.
  // Declaring them in this order makes implicit destruction run the other way, users before what
  // they use.
  std::unique_ptr<TTestDb> FDb;
  std::unique_ptr<TIBDatabase> FConn;
  std::unique_ptr<TIBTransaction> FTr;
  std::unique_ptr<TIBSQL> FQ;
};

void TestSObj::initTestCase() {
  // Row 7 has a value in each column, while row 8 is null in everything but its key. Tests that
  // step with Next() rely on 7 coming first.
  FDb = std::make_unique<TTestDb>(QStringList{
      QStringLiteral("create table OBJ (OBJ_ID integer not null primary key, OBJ_CAPT varchar(50), OBJ_META smallint)"),
      QStringLiteral("insert into OBJ values (7, 'Товары', 1)"), QStringLiteral("insert into OBJ values (8, null, null)")});
  FConn = std::make_unique<TIBDatabase>();
  FConn->DatabaseName = FDb->Path();
  FConn->Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
  FConn->Open();
  FTr = std::make_unique<TIBTransaction>(FConn.get());
  FTr->Params << QStringLiteral("read") << QStringLiteral("read_committed") << QStringLiteral("rec_version");
  FTr->StartTransaction();
  FQ = std::make_unique<TIBSQL>(FConn.get(), FTr.get());
  // The text is set here but not run; each test that needs rows calls ExecQuery itself and so
  // starts at row 7.
  FQ->SetText(QStringLiteral("select * from OBJ order by OBJ_ID"));
}

void TestSObj::cleanupTestCase() {
  // The statement goes first, then the transaction, then the connection, because the later ones
  // were built on the earlier ones. FDb is left to the destructor, when nothing holds the database
  // open any more.
  FQ.reset();
  FTr.reset();
  FConn.reset();
}

void TestSObj::itemsFromStatement() {
  FQ->ExecQuery();
  TSObj rec;
  rec.AddAllFld(*FQ);
  QCOMPARE(rec.Count(), 3);
  QCOMPARE(rec.Item(0)->Field, QStringLiteral("OBJ_ID"));
  // The current row has a caption, so a null here shows that AddAllFld makes the items without
  // taking their values. CopyDataFrom does that as a separate step.
  QVERIFY(rec.Item(1)->Value.IsNull());
  rec.CopyDataFrom(*FQ);
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_ID"))->AsInteger(), 7);
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_CAPT"))->AsString(), QStringLiteral("Товары"));
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_META"))->AsBoolean(), true);
  FQ->Next();
  // The same record is refilled from row 8, which must overwrite the old caption with null and not
  // leave 'Товары' behind.
  rec.CopyDataFrom(*FQ);
  QVERIFY(rec.FldByField(QStringLiteral("OBJ_CAPT"))->Value.IsNull());
  QCOMPARE(rec.FldByField(QStringLiteral("OBJ_CAPT"))->AsString(), QString());
  try {
    rec.FldByField(QStringLiteral("OBJ_META"))->AsBoolean();
    // QFAIL records the failure and returns from the test, so the handler below sees just the
    // exception thrown by the call itself.
    QFAIL("null read as Boolean");
  } catch (const EVariantError& e) {
    QCOMPARE(e.Message(), QStringLiteral("Variant is null"));
  }
  FQ->Close();
}

void TestSObj::namesCompareExactly() {
  TSObj rec;
  rec.Append(QStringLiteral("OBJ_ID"), 1);
  try {
    rec.FldByField(QStringLiteral("obj_id"));
    QFAIL("name matched without case");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.FldByField: Поле \"obj_id\" у объекта не найдено."));
  }
  // A statement column the record lacks stops the copy.
  FQ->ExecQuery();
  // The record has OBJ_ID alone, so the select's other two columns have no item to go to.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, rec.CopyDataFrom(*FQ));
  FQ->Close();
}

void TestSObj::itemsOnlyOnce() {
  FQ->ExecQuery();
  TSObj rec;
  rec.AddAllFld(*FQ);
  try {
    rec.AddAllFld(*FQ);
    QFAIL("items made twice");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.AddAllFld: Ошибка программиста - в объекте не должно быть полей."));
  }
  FQ->Close();
}

void TestSObj::copyFromRecord() {
  TSObj a, b;
  a.Append(QStringLiteral("X"), 1);
  a.Append(QStringLiteral("Y"), "два");
  // Y comes before X here, the reverse of record a, so a copy by position would swap the values. Z
  // has no counterpart in a and must keep its 9.
  b.Append(QStringLiteral("Y"));
  b.Append(QStringLiteral("X"));
  b.Append(QStringLiteral("Z"), 9);
  b.CopyDataFrom(a);
  QCOMPARE(b.FldByField(QStringLiteral("X"))->Value, Variant(1));
  QCOMPARE(b.FldByField(QStringLiteral("Y"))->AsString(), QStringLiteral("два"));
  QCOMPARE(b.FldByField(QStringLiteral("Z"))->Value, Variant(9));
  a.Append(QStringLiteral("W"), 5);
  try {
    b.CopyDataFrom(a);
    QFAIL("item W accepted");
  } catch (const ExceptionPos& e) {
    QCOMPARE(e.Message(), QStringLiteral("TSObj.FldByField: Поле \"W\" у объекта не найдено."));
  }
}

// Records built alike share their names; a record built otherwise, or from
// the statement prepared again with other columns, has its own, and names
// outlive the statement they came from.
void TestSObj::namesSharedByRecordsBuiltAlike() {
  TIBSQL q(FConn.get(), FTr.get());
  // OBJ_ID is selected twice, giving items 0 and 2 the same name. "order by 1" sorts on the first
  // column, so row 7 comes before row 8.
  q.SetText(QStringLiteral("select OBJ_ID, OBJ_CAPT, OBJ_ID from OBJ order by 1"));
  TSObj a, b, c;
  q.ExecQuery();
  a.AddAllFld(q);
  a.CopyDataFrom(q);
  a.Append(QStringLiteral("X_V"), 1);
  q.Next();
  b.AddAllFld(q);
  b.CopyDataFrom(q);
  b.Append(QStringLiteral("Y_V"), 2);
  q.Close();
  // The addresses are compared, not the texts: both items must refer to one and the same name
  // string.
  QCOMPARE(&a.Item(1)->Field, &b.Item(1)->Field);
  // The first of two columns of one name is the one found.
  QCOMPARE(a.FldByField(QStringLiteral("OBJ_ID")), a.Item(0));
  QCOMPARE(b.FldByField(QStringLiteral("OBJ_ID"))->Value, Variant(8));
  QCOMPARE(b.FldByField(QStringLiteral("Y_V"))->Value, Variant(2));
  // Up to here the records had the same names, then each got its own fourth one. Extending one
  // must not make its name visible in the other.
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, a.FldByField(QStringLiteral("Y_V")));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, b.FldByField(QStringLiteral("X_V")));

  // X_V is now column 1, while record a holds it as item 3, and OBJ_ID is gone as a name. A lookup
  // left over from the earlier columns would give wrong answers for c.
  q.SetText(QStringLiteral("select OBJ_META, OBJ_CAPT as X_V, OBJ_ID as Z from OBJ order by OBJ_ID"));
  q.ExecQuery();
  c.AddAllFld(q);
  c.CopyDataFrom(q);
  q.Close();
  QCOMPARE(c.Item(0)->Field, QStringLiteral("OBJ_META"));
  QCOMPARE(c.FldByField(QStringLiteral("X_V"))->AsString(), QStringLiteral("Товары"));
  QCOMPARE(c.FldByField(QStringLiteral("Z"))->Value, Variant(7));
  QVERIFY_THROWS_EXCEPTION(ExceptionPos, c.FldByField(QStringLiteral("OBJ_ID")));
  // Record a must still have its four names although q now has different columns.
  QCOMPARE(a.Item(2)->Field, QStringLiteral("OBJ_ID"));
  QCOMPARE(a.Item(3)->Field, QStringLiteral("X_V"));
  QCOMPARE(a.FldByField(QStringLiteral("X_V"))->Value, Variant(1));
}

QTEST_GUILESS_MAIN(TestSObj)
#include "tst_sobj.moc"
